// The values of the evaluation's stacks, packed into 8 bytes each: a long
// chain of additions keeps one operand per addition on the stack while it is
// read, and at 8 bytes (not a Variant's 40) a stack of millions of them stays
// small and fast to move.
#pragma once

#include <bit>
#include <cstdint>
#include <deque>
#include <utility>

#include "orbcalc/platform/Variants.h"

namespace orb {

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

}  // namespace orb
