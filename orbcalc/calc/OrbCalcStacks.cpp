#include "orbcalc/calc/OrbCalcStacks.h"

namespace orb {

TPackedValue TPackedValue::OnSide(Variant&& Value, TSideValues& Side) {
    const uint32_t index = static_cast<uint32_t>(Side.size());
    Side.push_back(std::move(Value));
    return TPackedValue(Box(kSide, index));
}

bool TPackedValue::Packs(const Variant& Value, TPackedValue& Packed) {
    switch (Value.VarType()) {
        case Variant::Kind::Empty: Packed = TPackedValue(Box(kEmpty, 0)); return true;
        case Variant::Kind::Null: Packed = TPackedValue(Box(kNull, 0)); return true;
        case Variant::Kind::Integer:
            Packed = TPackedValue(Box(kInteger, static_cast<uint32_t>(Value.AsInteger())));
            return true;
        case Variant::Kind::Boolean: Packed = TPackedValue(Box(kBoolean, Value.AsBoolean() ? 1 : 0)); return true;
        case Variant::Kind::Double: {
            const uint64_t bits = std::bit_cast<uint64_t>(*Value.DoubleIf());
            Packed = TPackedValue(bits);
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
        default: return Variant(Double());
    }
}

}  // namespace orb
