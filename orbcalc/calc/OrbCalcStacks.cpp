/*
 * Converts Variants to and from 8-byte packed values, keeps the evaluation's name table, and
 * empties the stacks between evaluations. A value that cannot be packed is moved onto Side, and
 * its packed value records its position there. Side entries therefore follow the order of the
 * value stack, so TakeValue pops Side right after taking a side value. EntryOf looks a name up by
 * a scan, then by its hash index, and adds it when new.
 */
#include "orbcalc/calc/OrbCalcStacks.h"

#include <algorithm>

#include "orbcalc/calc/OrbCalcOperators.h"

namespace orb::calc {

TPackedValue TPackedValue::OnSide(Variant&& Value, TSideValues& Side) {
    // The index is Side's size before the push, so each new side value sits on top of Side.
    const uint32_t index = static_cast<uint32_t>(Side.size());
    Side.push_back(std::move(Value));
    return TPackedValue(Box(kSide, index));
}

bool TPackedValue::Packs(const Variant& Value, TPackedValue& Packed) {
    switch (Value.VarType()) {
        case Variant::Kind::Empty: Packed = TPackedValue(Box(kEmpty, 0)); return true;
        case Variant::Kind::Null: Packed = TPackedValue(Box(kNull, 0)); return true;
        case Variant::Kind::Integer:
            // The low 32 bits are stored as they are, and Integer() casts them back, so -1 is
            // stored as 0xFFFFFFFF and read back as -1.
            Packed = TPackedValue(Box(kInteger, static_cast<uint32_t>(Value.AsInteger())));
            return true;
        case Variant::Kind::Boolean: Packed = TPackedValue(Box(kBoolean, Value.AsBoolean() ? 1 : 0)); return true;
        case Variant::Kind::Double: {
            const uint64_t bits = std::bit_cast<uint64_t>(*Value.DoubleIf());
            Packed = TPackedValue(bits);
            // A double whose high 16 bits equal kBoxed would read as a tagged value, so false here
            // sends it to Side instead.
            return (bits >> 48) != kBoxed;
        }
        default: return false;
    }
}

TPackedValue TPackedValue::OfOther(Variant&& Value, TSideValues& Side) {
    TPackedValue packed;
    if (Packs(Value, packed)) return packed;
    return OnSide(std::move(Value), Side);
}

Variant TPackedValue::TakeOther(TSideValues& Side) const {
    switch (Tag()) {
        case kNull: return Variant::Null();
        case kInteger: return Variant(Integer());
        case kBoolean: return Variant((FBits & 1) != 0);
        case kSide: return std::move(Side[SideIndex()]);
        case kEmpty: return Variant();
        // Tag() of a double is all ones, which matches no tag, so it lands here.
        default: return Variant(Double());
    }
}

uint32_t TEvalStacks::EntryOf(const std::string& Name, int Count, TNameKind Kind) {
    const size_t scanned = std::min(Names.size(), kScannedNames);
    for (size_t i = 0; i < scanned; ++i) {
        if (Names[i].Is(Name, Count, Kind)) return static_cast<uint32_t>(i);
    }
    // NameIndex only holds entries from kScannedNames on, so with fewer names the scan has already
    // covered them all.
    if (Names.size() > kScannedNames) {
        const auto found = NameIndex.find(TNameKey{Name, Count, Kind});
        if (found != NameIndex.end()) return found->second;
    }
    const uint32_t entry = static_cast<uint32_t>(Names.size());
    Names.push_back(TNameEntry{Name, Count, Kind, Kind == nkOperation ? OperatorRowOf(Name, Count) : -1});
    // If the index insert throws, the entry is popped so that Names and NameIndex still agree.
    try {
        if (entry >= kScannedNames) NameIndex.emplace(TNameKey{Name, Count, Kind}, entry);
    } catch (...) {
        Names.pop_back();
        throw;
    }
    return entry;
}

Variant TEvalStacks::TakeValue() {
    const TPackedValue packed = Values.back();
    Values.pop_back();
    Variant value = packed.Take(Side);
    if (packed.IsOnSide()) Side.pop_back();
    return value;
}

void TEvalStacks::Clear() noexcept {
    // Clearing a deque gives back all its blocks but one.
    if (Interpreted) {
        Pending.clear();
        Values.clear();
        if (Names.size() > kKeptNames) {
            // The swap releases the vector's storage. NameIndex maps to positions in Names, so it
            // is cleared with it.
            std::vector<TNameEntry>().swap(Names);
            NameIndex.clear();
        }
        Interpreted = false;
    }
    Side.clear();
    if (ParamsHeld) {
        // The operands of the last name applied go; the array stays, unless
        // a handler kept a copy of it (emptying it would then allocate).
        try {
            VarArrayReset(Params, 0, -1);
        } catch (...) {
            Params = Variant();
        }
        ParamsHeld = false;
    }
    if (Flat.size() > kKeptFlat) std::vector<TPackedValue>().swap(Flat);
}

}  // namespace orb::calc
