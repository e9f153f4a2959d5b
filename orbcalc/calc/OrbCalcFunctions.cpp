#include "orbcalc/calc/OrbCalcFunctions.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "orbcalc/platform/SysUtils.h"

namespace orb::calc {

namespace {

// Argument I as a floating value, converted as abs converts its argument.
double FloatArg(const Variant& PrmList, int I) { return PrmList[I].AsDouble(); }

// A whole number as an integer when it fits in 32 bits, else floating (as
// the value arithmetic reports it: not a number is an invalid operation,
// an infinity an overflow).
Variant WholeResult(double X) {
    if (X >= std::numeric_limits<int32_t>::min() && X <= std::numeric_limits<int32_t>::max())
        return static_cast<int32_t>(X);
    return VarFiniteDouble(X);
}

// The functions of one number whose value is a double, unchecked: where
// Apply raises an error, their value is not finite.
double Abs(double X) { return std::fabs(X); }
double Sqrt(double X) { return std::sqrt(X); }
double Exp(double X) { return std::exp(X); }
double Ln(double X) { return std::log(X); }
double Log10(double X) { return std::log10(X); }
double Sin(double X) { return std::sin(X); }
double Cos(double X) { return std::cos(X); }
double Tan(double X) { return std::tan(X); }
double ArcSin(double X) { return std::asin(X); }
double ArcCos(double X) { return std::acos(X); }
double ArcTan(double X) { return std::atan(X); }
// Divided first, so that deg(pi) is 180 and rad(180) is pi exactly.
double Deg(double X) { return X / std::numbers::pi * 180; }
double Rad(double X) { return X / 180 * std::numbers::pi; }

// The same, checked as the value arithmetic reports it: not a number is an
// invalid operation, an infinity an overflow.
template <double (*F)(double)>
double Finite(double X) {
    return VarFiniteDouble(F(X));
}
// The logarithm of zero is the floating unit's division by zero (its pole,
// as of 1/0), not the overflow that its infinite value would otherwise be.
template <double (*Log)(double)>
double Logarithm(double X) {
    if (X == 0) VarRaiseDivisionByZero(1.0);
    return VarFiniteDouble(Log(X));
}

template <double (*F)(double)>
Variant OfNumber(const Variant& PrmList, int) {
    return F(FloatArg(PrmList, 0));
}

// The argument that VarCompare puts first (Sign -1: the smallest, 1: the
// largest), as it was given; the first of equal ones.
Variant Extreme(const Variant& PrmList, int PrmCount, int Sign) {
    Variant best = PrmList[0];
    for (int i = 1; i < PrmCount; ++i)
        if (VarCompare(PrmList[i], best) * Sign > 0) best = PrmList[i];
    return best;
}

[[noreturn]] void InvalidOperation() { VarRaiseNotFinite(std::numeric_limits<double>::quiet_NaN()); }
[[noreturn]] void Overflow() { VarRaiseNotFinite(std::numeric_limits<double>::infinity()); }

// The exact remainder of A / B with the sign of A; an integer for two
// integers (where the smallest one by -1 leaves 0, not a fault).
Variant Remainder(const Variant& A, const Variant& B) {
    if (A.IsInteger() && B.IsInteger()) {
        const int32_t a = A.AsInteger(), b = B.AsInteger();
        if (b == 0) VarRaiseDivisionByZero(1.0);
        return b == -1 ? int32_t{0} : int32_t{a % b};
    }
    const double a = A.AsDouble(), b = B.AsDouble();
    // Zero by zero too is a division by zero here, not an invalid operation.
    if (b == 0) VarRaiseDivisionByZero(1.0);
    return VarFiniteDouble(std::fmod(a, b) + 0.0);  // + 0.0: no negative zero
}

// N! for a whole N from 0 to 170 (171! is beyond a double).
Variant Factorial(double N) {
    if (!(N >= 0) || N != std::floor(N)) InvalidOperation();
    if (N > 170) Overflow();
    long double product = 1;
    for (int i = 2; i <= static_cast<int>(N); ++i) product *= i;
    return WholeResult(static_cast<double>(product));
}

Variant Sum(const Variant& PrmList, int PrmCount) {
    Variant total = int32_t{0};
    for (int i = 0; i < PrmCount; ++i) total = VarAdd(total, PrmList[i]);
    return total;
}

constexpr TBuiltInFunction kBuiltIns[] = {
    {"sum", "sum(X1, X2 ... Xn)", 0, kAnyCount, Sum},
    {"abs", "abs(X)", 1, 1, OfNumber<Abs>, Abs, Abs},
    {"sqrt", "sqrt(X)", 1, 1, OfNumber<Finite<Sqrt>>, Finite<Sqrt>, Sqrt},
    {"exp", "exp(X)", 1, 1, OfNumber<Finite<Exp>>, Finite<Exp>, Exp},
    {"ln", "ln(X)", 1, 1, OfNumber<Logarithm<Ln>>, Logarithm<Ln>, Ln},
    {"log10", "log10(X)", 1, 1, OfNumber<Logarithm<Log10>>, Logarithm<Log10>, Log10},
    {"sin", "sin(X)", 1, 1, OfNumber<Finite<Sin>>, Finite<Sin>, Sin},
    {"cos", "cos(X)", 1, 1, OfNumber<Finite<Cos>>, Finite<Cos>, Cos},
    {"tan", "tan(X)", 1, 1, OfNumber<Finite<Tan>>, Finite<Tan>, Tan},
    {"arcsin", "arcsin(X)", 1, 1, OfNumber<Finite<ArcSin>>, Finite<ArcSin>, ArcSin},
    {"arccos", "arccos(X)", 1, 1, OfNumber<Finite<ArcCos>>, Finite<ArcCos>, ArcCos},
    {"arctan", "arctan(X)", 1, 1, OfNumber<Finite<ArcTan>>, Finite<ArcTan>, ArcTan},
    // Half away from zero: round(2.5) is 3, round(-2.5) is -3.
    {"round", "round(X)", 1, 1, [](const Variant& P, int) { return WholeResult(std::round(FloatArg(P, 0))); }},
    {"trunc", "trunc(X)", 1, 1, [](const Variant& P, int) { return WholeResult(std::trunc(FloatArg(P, 0))); }},
    {"min", "min(X1, X2 ... Xn)", 1, kAnyCount, [](const Variant& P, int N) { return Extreme(P, N, -1); }},
    {"max", "max(X1, X2 ... Xn)", 1, kAnyCount, [](const Variant& P, int N) { return Extreme(P, N, 1); }},
    {"floor", "floor(X)", 1, 1, [](const Variant& P, int) { return WholeResult(std::floor(FloatArg(P, 0))); }},
    {"ceil", "ceil(X)", 1, 1, [](const Variant& P, int) { return WholeResult(std::ceil(FloatArg(P, 0))); }},
    {"mod", "mod(A, B)", 2, 2, [](const Variant& P, int) { return Remainder(P[0], P[1]); }},
    {"fact", "fact(N)", 1, 1, [](const Variant& P, int) { return Factorial(FloatArg(P, 0)); }},
    {"deg", "deg(X)", 1, 1, OfNumber<Finite<Deg>>, Finite<Deg>, Deg},
    {"rad", "rad(X)", 1, 1, OfNumber<Finite<Rad>>, Finite<Rad>, Rad},
    {"pi", "pi", 0, 0, [](const Variant&, int) -> Variant { return std::numbers::pi; }},
    {"e", "e", 0, 0, [](const Variant&, int) -> Variant { return std::numbers::e; }},
};

std::string Arguments(int64_t N) { return std::to_string(N) + (N == 1 ? " argument" : " arguments"); }

}  // namespace

std::span<const TBuiltInFunction> BuiltInFunctions() { return kBuiltIns; }

const TBuiltInFunction* FindBuiltIn(std::string_view Name) {
    for (const TBuiltInFunction& f : kBuiltIns)
        if (SameText(Name, f.Name)) return &f;
    return nullptr;
}

std::string ArgumentCountMessage(const std::string& Name, int64_t Min, int64_t Max, int Given) {
    std::string takes;
    if (Max == 0) takes = "no arguments";
    else if (Max == kAnyCount) takes = "at least " + Arguments(Min);
    else takes = Arguments(Min);
    return Name + " takes " + takes + ", not " + IntToStr(Given);
}

}  // namespace orb::calc
