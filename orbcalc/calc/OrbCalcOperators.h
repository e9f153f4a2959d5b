// The calculator's operator table, applied two ways: to Variants (the plain
// way, CalcOperation's) and to packed values (the evaluation's fast way),
// which gives the same value or error without building a Variant for two
// numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orbcalc/calc/OrbCalcStacks.h"
#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/platform/Variants.h"

namespace orb::calc {

// The kinds that IdentifyName gives a name.
enum TKindOfName : TNameKind { nkOperation = 1, nkConstant = 2, nkMethod = 3, nkVariable = 4, nkBuiltIn = 5 };

// One row per operator form: the name, its operand count and its value.
// R is the right (or only) operand, element 0 of the parameter array, and
// L the left one, element 1.
struct TOperatorRow {
    std::string_view Name;
    int Count;
    Variant (*Apply)(const Variant& R, const Variant& L);
    // The same for operands the evaluation owns, whose left one it may take
    // apart; none where that gains nothing.
    Variant (*Take)(const Variant& R, Variant& L) = nullptr;
    // The same for two numbers, for the rows whose value of two doubles is
    // a double: the evaluation's stacks hold numbers as they are, and need
    // no Variant for them. Doubles is always finite (it raises the error of
    // a result that is not); Integers: false where the integers' result is
    // that of the two as doubles.
    double (*Doubles)(double R, double L) = nullptr;
    bool (*Integers)(int32_t R, int32_t L, int32_t& Result) = nullptr;
};

constexpr int kOperatorCount = 16;
// The rows in the order CalcOperation tests them.
extern const TOperatorRow kOperatorRows[kOperatorCount];

// The row of an operator with Count operands, found as CalcOperation finds
// it; -1 when there is none.
int OperatorRowOf(const std::string& Name, int Count);
// The value of a constant: true, false and null; empty for any other.
Variant ConstantValue(const std::string& Name);

// The plain way: a row applied to its parameter array. Own: the array is
// the evaluation's own, whose left operand the row may take apart (a string
// + extends it in place); nullptr when it is anyone else's, only read.
Variant ApplyRow(const TOperatorRow& Row, const Variant& PrmList, Variant* Own);

// The fast way: a row applied to packed operands of any kinds but two
// doubles. Numbers need no Variant: two integers combine as integers where
// the row says so, any other two as doubles (the domain of a double and an
// integer); every other kind goes the plain way.
TPackedValue ApplyMixed(const TOperatorRow& Row, TPackedValue R, TPackedValue L, TSideValues& Side);

// A row applied to its packed operands (L is ignored by a row of one
// operand), with the value or error that ApplyRow gives. Two doubles, the
// common case of repeated evaluation, are combined here and now.
inline TPackedValue ApplyOperator(const TOperatorRow& Row, TPackedValue R, TPackedValue L, TSideValues& Side) {
    if (R.IsDouble() && L.IsDouble() && Row.Doubles) return TPackedValue::OfFinite(Row.Doubles(R.Double(), L.Double()));
    return ApplyMixed(Row, R, L, Side);
}

}  // namespace orb::calc
