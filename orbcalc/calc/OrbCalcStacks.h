// The stacks of one evaluation, and the values on them packed into 8 bytes
// each: a long chain of additions keeps one operand per addition on the
// stack while it is read, and at 8 bytes (not a Variant's 40) a stack of
// millions of them stays small and fast to move.
#pragma once

#include <bit>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/platform/Variants.h"

namespace orb::calc {

// Variants that do not fit into a packed value, in the order their packed
// values went onto the value stack. Values leave the value stack from the
// top, so the side values of those leaving are always the side stack's top.
using TSideValues = std::deque<Variant>;

// A Variant in 8 bytes. A double is held as its own bits. An integer, a
// boolean, null and empty are held in the payload of one range of NaNs that
// arithmetic never produces (sign and quiet bit set, bit 48 set); a string,
// an array, or a double whose own bits fall in that range lives in the side
// stack, and the packed value holds its index there. Every Variant, NaN
// payloads included, comes back exactly as it went in.
class TPackedValue {
public:
    // Empty.
    constexpr TPackedValue() = default;

    // A double in its own bits where they allow it; Side is used otherwise.
    static TPackedValue OfDouble(double Value, TSideValues& Side) {
        const uint64_t bits = std::bit_cast<uint64_t>(Value);
        if ((bits >> 48) != kBoxed) return TPackedValue(bits);
        return OnSide(Variant(Value), Side);
    }
    // A double known to be finite, such as the result of the arithmetic,
    // which raises an error rather than give a NaN: no finite double has
    // the bits of a boxed value.
    static TPackedValue OfFinite(double Value) { return TPackedValue(std::bit_cast<uint64_t>(Value)); }
    static TPackedValue OfInteger(int32_t Value) { return TPackedValue(Box(kInteger, static_cast<uint32_t>(Value))); }
    // Any Variant; strings and arrays are moved onto Side.
    static TPackedValue Of(Variant&& Value, TSideValues& Side) {
        if (const double* value = Value.DoubleIf()) return OfDouble(*value, Side);
        return OfOther(std::move(Value), Side);
    }
    // Packs Value into Packed when it needs no side stack; false otherwise.
    static bool Packs(const Variant& Value, TPackedValue& Packed);
    // The raw bits, for packed values kept outside the stacks (a compiled
    // literal).
    static TPackedValue FromBits(uint64_t Bits) { return TPackedValue(Bits); }
    uint64_t Bits() const { return FBits; }

    bool IsDouble() const { return (FBits >> 48) != kBoxed; }
    double Double() const { return std::bit_cast<double>(FBits); }
    bool IsInteger() const { return Tag() == kInteger; }
    int32_t Integer() const { return static_cast<int32_t>(static_cast<uint32_t>(FBits)); }
    bool IsOnSide() const { return Tag() == kSide; }
    // Its index in the side stack; only valid when IsOnSide().
    size_t SideIndex() const { return static_cast<uint32_t>(FBits); }

    // The Variant it holds; a side value is moved out of Side, whose entry
    // the caller then drops (see TrimSide).
    Variant Take(TSideValues& Side) const { return IsDouble() ? Variant(Double()) : TakeOther(Side); }

private:
    // The high 16 bits of the boxed values, then a tag in bits 32..35 and
    // the payload in the low 32 bits.
    static constexpr uint64_t kBoxed = 0xFFF9;
    static constexpr uint64_t kEmpty = 0, kNull = 1, kInteger = 2, kBoolean = 3, kSide = 4;
    static constexpr uint64_t Box(uint64_t Tag, uint32_t Payload) { return kBoxed << 48 | Tag << 32 | Payload; }
    static TPackedValue OnSide(Variant&& Value, TSideValues& Side);
    static TPackedValue OfOther(Variant&& Value, TSideValues& Side);
    Variant TakeOther(TSideValues& Side) const;
    constexpr explicit TPackedValue(uint64_t Bits) : FBits(Bits) {}
    uint64_t Tag() const { return IsDouble() ? ~uint64_t{0} : (FBits >> 32) & 0xF; }

    uint64_t FBits = Box(kEmpty, 0);
};
static_assert(sizeof(TPackedValue) == 8);

// Drops the side values of the packed values from First on, which have just
// been taken off the value stack: the side stack keeps those below.
template <typename TIterator>
void TrimSide(TIterator First, TIterator Last, TSideValues& Side) {
    for (; First != Last; ++First) {
        if (First->IsOnSide()) {
            Side.resize(First->SideIndex());
            return;
        }
    }
}

// A name waiting for operands: its entry in the stacks' name table and
// where its operands begin on the value stack. 8 bytes, as a chain of
// additions of a long text holds one per addition while it is read.
struct TPendingName {
    uint32_t Entry = 0;
    uint32_t Base = 0;
};

// The state of one evaluation. The interpreted one (CalcOperand) keeps
// names waiting for operands and their operands on deques: a chain of
// additions of a long text holds one of each per addition, and a deque
// grows a block at a time where a vector would copy all it holds into
// twice the room. The compiled one knows its depth beforehand and works on
// one flat array of that size.
struct TEvalStacks {
    // A name as written, with its kind, its operand count and an operator's
    // row; a form repeats few names, so each is kept once. The row follows
    // from the name and the count alone, so the entries stay valid from one
    // evaluation to the next, and a short calculation finds its names there.
    struct TNameEntry {
        std::string Name;
        int Count = 0;
        TNameKind Kind = 0;
        int Row = -1;
        bool Is(const std::string& AName, int ACount, TNameKind AKind) const {
            return Count == ACount && Kind == AKind && Name == AName;
        }
    };
    struct TNameKey {
        std::string Name;
        int Count;
        TNameKind Kind;
        bool operator==(const TNameKey&) const = default;
    };
    struct TNameKeyHash {
        size_t operator()(const TNameKey& Key) const {
            return std::hash<std::string>()(Key.Name) ^ (static_cast<size_t>(Key.Count) << 8 | Key.Kind);
        }
    };
    // Names up to this many are found by a scan, the rest by the index.
    static constexpr size_t kScannedNames = 8;
    // Names kept for the next evaluation at most.
    static constexpr size_t kKeptNames = 4096;
    // Values the flat stack keeps for the next evaluation at most (2 MB).
    static constexpr size_t kKeptFlat = size_t{1} << 18;

    std::deque<TPendingName> Pending;
    std::deque<TPackedValue> Values;
    std::vector<TPackedValue> Flat;
    TSideValues Side;
    std::vector<TNameEntry> Names;
    std::unordered_map<TNameKey, uint32_t, TNameKeyHash> NameIndex;
    // Scratch of one evaluation, here rather than in the frames that
    // nested calculations keep on the stack: the word being read and the
    // parameter array of the name being applied.
    std::string Word;
    Variant Params;
    // Whether Params holds strings or arrays of a name applied since the
    // last Reset, which then empties the array but keeps its storage; the
    // next evaluation fills it again without an allocation. Numbers hold no
    // memory: they stay until the array is filled again.
    bool ParamsHeld = false;
    // Whether the interpreted evaluation used them: Reset then clears its
    // stacks.
    bool Interpreted = false;

    // The entry of a name, added when it is new.
    uint32_t EntryOf(const std::string& Name, int Count, TNameKind Kind);
    // Whether the innermost waiting name has all its operands.
    bool TopComplete() const {
        if (Pending.empty()) return false;
        const TPendingName& top = Pending.back();
        return Values.size() - top.Base >= static_cast<size_t>(Names[top.Entry].Count);
    }
    // Takes the top value off the value stack.
    Variant TakeValue();
    // Moves the values from First to Last into Params, an array of Count
    // elements, and drops their side values.
    template <typename TIterator>
    void GatherParams(int Count, TIterator First, TIterator Last) {
        VarArrayReset(Params, 0, Count - 1);
        for (TIterator value = First; value != Last; ++value) {
            ParamsHeld = ParamsHeld || value->IsOnSide();
            VarArrayAppend(Params, value->Take(Side));
        }
        TrimSide(First, Last, Side);
    }
    // Empties the stacks; keeps their storage unless it grew very large.
    // Inline, so that what a short compiled evaluation leaves (nothing to
    // clear) costs a few tests only.
    void Reset() noexcept {
        if (Interpreted || !Side.empty() || ParamsHeld || Flat.size() > kKeptFlat) Clear();
    }
    void Clear() noexcept;
};

}  // namespace orb::calc
