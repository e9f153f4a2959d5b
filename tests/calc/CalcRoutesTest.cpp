// The calculator's fast ways against its plain route, and which descendants
// take which.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <typeinfo>

#include "orbcalc/calc/OrbCalcEx.h"
#include "tests/calc/PlainRouteCalc.h"
#include "tests/support/ShowValue.h"

namespace orb {
namespace {

using test::Show;

// Owner variables of every kind the fast ways hold packed or beside.
const std::map<std::string, Variant>& Values() {
    static const std::map<std::string, Variant> values = {
        {"i", 7},
        {"z", 0},
        {"imax", std::numeric_limits<int32_t>::max()},
        {"imin", std::numeric_limits<int32_t>::min()},
        {"d", 2.5},
        {"dz", 0.0},
        {"big", 1e308},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"boxed", std::bit_cast<double>(uint64_t{0xFFF9000000000001})},
        {"s", "12"},
        {"w", "ab"},
        {"t", true},
        {"f", false},
        {"n", Variant::Null()},
    };
    return values;
}

void KnowValues(TOrbCalcExpression& Calc) {
    Calc.OnMethodIdentification = [](const std::string& Name) { return Values().count(Name) != 0; };
    Calc.OnCalcOperand = [](const std::string& Name, const Variant&, int) { return Values().at(Name); };
}

// The value or error of Text calculated and evaluated after compiling.
std::string BothWays(TOrbCalcExpression& Calc, const std::string& Text) {
    return Show([&] { return Calc.Calculate(Text); }) + " | " + Show([&] { return Calc.Evaluate(Calc.Compile(Text)); });
}

// Every operator form on every pair of kinds, as variables and beside
// literals, gives the same value or error text by the fast ways as by the
// Variant operations of the plain route.
TEST(CalcRoutesTest, FastWaysGiveWhatThePlainRouteGives) {
    TOrbCalcExpression fast(nullptr);
    test::TPlainRouteCalc plain(nullptr);
    KnowValues(fast);
    KnowValues(plain);
    const char* const binary[] = {"+", "-", "*", "/", "^", "=", ">", "<", ">=", "<=", "<>", "and", "or", "xor"};
    const char* const literals[] = {"3", "0", "1.5", "'7'", "'x'", "true", "null"};
    const auto check = [&](const std::string& Text) { EXPECT_EQ(BothWays(fast, Text), BothWays(plain, Text)) << Text; };
    for (const auto& [left, l] : Values()) {
        check("-" + left);
        check("not " + left);
        for (const char* op : binary) {
            for (const auto& [right, r] : Values()) check(left + " " + op + " " + right);
            for (const char* literal : literals) {
                check(left + " " + op + " " + literal);
                check(std::string(literal) + " " + op + " " + left);
            }
        }
    }
    for (const char* text : {"i*i*i*i*i*i*i*i*i*i*i*i", "(d+i)*(i-d)/(z+dz)", "w+w+w+s", "-imin", "imin-1", "imax*imax",
                             "(1+2)*3-4/5", "2^0.5", "'a'+1"})
        check(text);
}

// Overrides CalcError only; Opted opts in to the direct ways, Plain does not.
template <bool Opted>
class TOwnErrorCalc : public TOrbCalcExpression {
public:
    using TOrbCalcExpression::TOrbCalcExpression;
    [[noreturn]] void CalcError(const std::string& Msg, const std::string&, int Position) override {
        throw ECalcExprException("Own: " + Msg + " at " + std::to_string(Position));
    }

protected:
    const std::type_info& DirectStepsClass() const override {
        return Opted ? typeid(TOwnErrorCalc) : TOrbCalcExpression::DirectStepsClass();
    }
};

// A descendant with its own CalcError gets the same values and errors
// whether it opts in to the direct ways or not.
TEST(CalcRoutesTest, ADescendantWithItsOwnErrorsMayOptIn) {
    TOwnErrorCalc<true> opted(nullptr);
    TOwnErrorCalc<false> plain(nullptr);
    KnowValues(opted);
    KnowValues(plain);
    const char* const texts[] = {"1+2*3", "i*d-s/2", "w+'c'",   "x",      "1 + 2 then", "1/0",
                                 "nan*1", "i + q",   "t and f", "imax+1", "-(d)",       "n = n"};
    for (const char* text : texts) EXPECT_EQ(BothWays(opted, text), BothWays(plain, text)) << text;
    EXPECT_EQ(Show([&] { return opted.Calculate("1 + x"); }), "!Own: Unknown method or variable \"x\" ! at 8");
}

// Counts the names CalcOperation is asked for.
class TCountingCalc : public TOrbCalcExpression {
public:
    using TOrbCalcExpression::TOrbCalcExpression;
    Variant CalcOperation(const std::string& Name, const Variant& PrmList, int PrmCount, TNameKind Kind) override {
        Names += Name + " ";
        return TOrbCalcExpression::CalcOperation(Name, PrmList, PrmCount, Kind);
    }
    std::string Names;
};

// Opted in although it replaces CalcOperation: the direct ways then pass it
// by for operators and variables, which shows that the opt-in opens them.
class TOptedCountingCalc : public TCountingCalc {
public:
    using TCountingCalc::TCountingCalc;

protected:
    const std::type_info& DirectStepsClass() const override { return typeid(TOptedCountingCalc); }
};

// A descendant of an opted-in class that does not opt in itself.
class TCountingAgainCalc : public TOptedCountingCalc {
public:
    using TOptedCountingCalc::TOptedCountingCalc;
};

// A descendant that replaces CalcOperation is asked for every name, unless
// its own class opted in: the opt-in is not inherited.
TEST(CalcRoutesTest, OnlyTheOptedClassTakesTheDirectWays) {
    TCountingCalc counting(nullptr);
    TOptedCountingCalc opted(nullptr);
    TCountingAgainCalc again(nullptr);
    const auto names = [](TCountingCalc& Calc, const std::function<Variant()>& Compute) {
        KnowValues(Calc);
        Calc.Names.clear();
        return Show(Compute) + " | " + Calc.Names;
    };
    for (TCountingCalc* calc : {static_cast<TCountingCalc*>(&counting), static_cast<TCountingCalc*>(&again)}) {
        EXPECT_EQ(names(*calc, [&] { return calc->Calculate("i*2+true"); }), "int:13 | true i * + ");
        EXPECT_EQ(names(*calc, [&] { return calc->Evaluate(calc->Compile("i*2+true")); }), "int:13 | true i * + ");
    }
    EXPECT_EQ(names(opted, [&] { return opted.Calculate("i*2+true"); }), "int:13 | true i ");
    EXPECT_EQ(names(opted, [&] { return opted.Evaluate(opted.Compile("i*2+true")); }), "int:13 | true ");
}

}  // namespace
}  // namespace orb
