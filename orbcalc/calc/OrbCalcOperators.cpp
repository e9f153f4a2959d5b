#include "orbcalc/calc/OrbCalcOperators.h"

#include <iterator>

namespace orb::calc {

extern const TOperatorRow kOperatorRows[kOperatorCount] = {
    {"-", 1, [](const Variant& x, const Variant&) { return VarNeg(x); }},
    {"not", 1, [](const Variant& x, const Variant&) { return VarNot(x); }},
    // Joining strings extends the left one in place: a chain of n joins
    // then costs linear time instead of a copy of the growing text per step.
    {"+", 2, [](const Variant& r, const Variant& l) { return VarAdd(l, r); },
     [](const Variant& r, Variant& l) { return VarAdd(std::move(l), r); },
     [](double r, double l) { return VarAddDoubles(l, r); },
     [](int32_t r, int32_t l, int32_t& result) { return VarAddIntegers(l, r, result); }},
    {"-", 2, [](const Variant& r, const Variant& l) { return VarSub(l, r); }, nullptr,
     [](double r, double l) { return VarSubDoubles(l, r); },
     [](int32_t r, int32_t l, int32_t& result) { return VarSubIntegers(l, r, result); }},
    {"*", 2, [](const Variant& r, const Variant& l) { return VarMul(l, r); }, nullptr,
     [](double r, double l) { return VarMulDoubles(l, r); },
     [](int32_t r, int32_t l, int32_t& result) { return VarMulIntegers(l, r, result); }},
    {"/", 2, [](const Variant& r, const Variant& l) { return VarDiv(l, r); }, nullptr,
     [](double r, double l) { return VarDivDoubles(l, r); }},
    {"^", 2, [](const Variant& r, const Variant& l) { return VarPower(l, r); }},
    {"=", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) == 0); }},
    {">", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) > 0); }},
    {"<", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) < 0); }},
    {">=", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) >= 0); }},
    {"<=", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) <= 0); }},
    {"<>", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) != 0); }},
    {"and", 2, [](const Variant& r, const Variant& l) { return VarAnd(l, r); }},
    {"or", 2, [](const Variant& r, const Variant& l) { return VarOr(l, r); }},
    {"xor", 2, [](const Variant& r, const Variant& l) { return VarXor(l, r); }},
};

int OperatorRowOf(const std::string& Name, int Count) {
    // Under UTF-8 a name may match one of another length (the folding of
    // the Kelvin sign is k), so the cheap test of the length holds only
    // in a single-byte code page.
    const bool anyLength = ActiveCodePage().Utf8;
    for (int i = 0; i < kOperatorCount; ++i) {
        const TOperatorRow& row = kOperatorRows[i];
        if (row.Count == Count && (anyLength || row.Name.size() == Name.size()) && TOrbParser::SameWord(Name, row.Name))
            return i;
    }
    return -1;
}

Variant ConstantValue(const std::string& Name) {
    if (TOrbParser::SameWord(Name, "true")) return true;
    if (TOrbParser::SameWord(Name, "false")) return false;
    if (TOrbParser::SameWord(Name, "null")) return Variant::Null();
    return Variant();
}

Variant ApplyRow(const TOperatorRow& Row, const Variant& PrmList, Variant* Own) {
    if (Row.Take && Own) return Row.Take(PrmList[0], (*Own)[1]);
    return Row.Apply(PrmList[0], Row.Count == 2 ? PrmList[1] : PrmList[0]);
}

namespace {

// Packed operands taken back into Variants and combined the plain way: the
// way of every kind but numbers. The operands are the evaluation's own, so
// a string + extends the left one in place.
TPackedValue ApplyVariants(const TOperatorRow& Row, TPackedValue R, TPackedValue L, TSideValues& Side) {
    const size_t mark = R.IsOnSide() ? R.SideIndex() : (Row.Count == 2 && L.IsOnSide() ? L.SideIndex() : Side.size());
    Variant r = R.Take(Side);
    Variant l = Row.Count == 2 ? L.Take(Side) : Variant();
    Side.resize(mark);
    Variant result = Row.Take ? Row.Take(r, l) : Row.Apply(r, Row.Count == 2 ? l : r);
    return TPackedValue::Of(std::move(result), Side);
}

}  // namespace

TPackedValue ApplyMixed(const TOperatorRow& Row, TPackedValue R, TPackedValue L, TSideValues& Side) {
    if (Row.Doubles && (R.IsDouble() || R.IsInteger()) && (L.IsDouble() || L.IsInteger())) {
        int32_t result = 0;
        if (R.IsInteger() && L.IsInteger() && Row.Integers && Row.Integers(R.Integer(), L.Integer(), result))
            return TPackedValue::OfInteger(result);
        const auto number = [](TPackedValue V) { return V.IsDouble() ? V.Double() : static_cast<double>(V.Integer()); };
        return TPackedValue::OfFinite(Row.Doubles(number(R), number(L)));
    }
    return ApplyVariants(Row, R, L, Side);
}

}  // namespace orb::calc
