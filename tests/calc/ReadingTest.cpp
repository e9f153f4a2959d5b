// Calculations in the classic reading and in the everyday one (numbers with
// exponents, a leading point and beyond 32 bits; tabs and line feeds; powers
// from the right and above a leading minus), by every route.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/platform/ScopeGuard.h"
#include "tests/calc/PlainRouteCalc.h"
#include "tests/support/ShowValue.h"

namespace orb {
namespace {

using test::Show;

// The value or error of Text by the four routes (the fast ways and the
// plain route, each calculated and compiled), which must agree.
std::string Outcome(const TReadingOptions& Reading, const std::string& Text) {
    // One calculator takes the fast ways and the other is sent by the plain route, so each text is
    // checked by both.
    TOrbCalcExpression fast(nullptr);
    test::TPlainRouteCalc plain(nullptr);
    // Both get the same reading options; otherwise the four outcomes could not be compared.
    fast.Reading = plain.Reading = Reading;
    // The fast Calculate result is the reference. The other three routes must equal it, errors
    // included (an error is shown with a leading '!'). Only this one value is returned for a table
    // to check.
    const std::string outcome = Show([&] { return fast.Calculate(Text); });
    // Compile sits inside the lambda, so a parse error raised while compiling is shown like one
    // raised by Calculate.
    EXPECT_EQ(Show([&] { return fast.Evaluate(fast.Compile(Text)); }), outcome) << Text;
    EXPECT_EQ(Show([&] { return plain.Calculate(Text); }), outcome) << Text;
    EXPECT_EQ(Show([&] { return plain.Evaluate(plain.Compile(Text)); }), outcome) << Text;
    return outcome;
}

// Expected Show output for one text, once with default options and once with a single everyday
// option turned on.
struct TReadingCase {
    const char* Text;
    const char* Classic;
    const char* Everyday;
};

// For example, "1e6" by default reads 1 and then stops at "e6" with "Operation expected (1:1)";
// with Numbers it is the double 1000000. "2147483648" is just past the 32-bit range, so only
// Numbers turns it into a double; 2147483647 stays an int either way.
TEST(ReadingCalc, Numbers) {
    const TReadingCase cases[] = {
        {"1e6", "!Error: Operation expected (1:1)", "dbl:1000000"},
        {"1.5E-3", "!Error: Operation expected (1:3)", "dbl:0.0015"},
        {"2E+10", "!Error: Operation expected (1:1)", "dbl:20000000000"},
        {"1E20", "!Error: Operation expected (1:1)", "dbl:1E20"},
        {"2e", "!Error: Operation expected (1:1)", "!Error: Operation expected (1:1)"},
        {"2e+1", "!Error: Operation expected (1:1)", "dbl:20"},
        {"2e+", "!Error: Operation expected (1:1)", "!Error: Operation expected (1:1)"},
        {".5", "!Error: Operation expected (1:1)", "dbl:0.5"},
        {"2*.5", "!Error: Operation expected (1:3)", "dbl:1"},
        {"3000000000", "!'3000000000' is not a valid integer value", "dbl:3000000000"},
        {"2147483648", "!'2147483648' is not a valid integer value", "dbl:2147483648"},
        {"2147483647", "int:2147483647", "int:2147483647"},
        {"-2147483648", "!'2147483648' is not a valid integer value", "dbl:-2147483648"},
        {"1e400", "!Error: Operation expected (1:1)", "!'1e400' is not a valid floating point value"},
        {"1e-400", "!Error: Operation expected (1:1)", "dbl:0"},
        {"1.2.3", "!'1.2.3' is not a valid floating point value", "!'1.2.3' is not a valid floating point value"},
        {"1.", "dbl:1", "dbl:1"},
    };
    // Each text runs with all options off, then with only Numbers on. This keeps the cases apart
    // from powers and line feeds.
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome({}, c.Text), c.Classic) << c.Text;
        EXPECT_EQ(Outcome({.Numbers = true}, c.Text), c.Everyday) << c.Text;
    }
}

// Read with a point whatever the user's decimal separator, and exactly: the
// nearest double, as strtod gives it.
TEST(ReadingCalc, FloatWordsReadWithAPointToTheNearestDouble) {
    // The process-wide decimal separator is saved and restored when the test ends, so later tests
    // see it unchanged.
    const char separator = DecimalSeparator();
    const TScopeExit restore([separator] { SetDecimalSeparator(separator); });
    TOrbCalcExpression calc(nullptr);
    calc.Reading.Numbers = true;
    // The words always use a point. Their values must come out the same whether the separator is
    // '.' or ','.
    for (const char mark : {'.', ','}) {
        SetDecimalSeparator(mark);
        // Equality is exact, not approximate, and it covers the smallest subnormal (4.9e-324) and
        // the largest double.
        for (const char* word : {"0.1", "0.30000000000000004", "2.2250738585072011e-308", "1.7976931348623157e308",
                                 "123456789.123456789e-5", "4.9e-324"})
            EXPECT_EQ(calc.Calculate(word).AsDouble(), std::strtod(word, nullptr)) << word << " with " << mark;
    }
}

// For example, "2^3^2" is (2^3)^2 = 64 by default but 2^(3^2) = 512 with Powers. "-3^2" is (-3)^2
// = 9 by default but -(3^2) = -9.
TEST(ReadingCalc, Powers) {
    const TReadingCase cases[] = {
        {"-3^2", "dbl:9", "dbl:-9"},
        {"(-3)^2", "dbl:9", "dbl:9"},
        {"2^3^2", "dbl:64", "dbl:512"},
        {"-2^2^3", "dbl:64", "dbl:-256"},
        {"2^-1", "dbl:0.5", "dbl:0.5"},
        {"2^-1^2", "dbl:0.25", "dbl:0.5"},
        {"-2^-2", "dbl:0.25", "dbl:-0.25"},
        {"1 - -2^2 * 3", "dbl:-11", "dbl:13"},
        {"10 - 2^2^0 + 1", "dbl:10", "dbl:9"},
        {"not 1^0 = 1", "bool:true", "bool:false"},
        {"-(2)^2", "dbl:4", "dbl:-4"},
        {"2^", "!Error: Operand expected (1:2)", "!Error: Operand expected (1:2)"},
        {"-2^", "!Error: Operand expected (1:3)", "!Error: Operand expected (1:3)"},
        {"-2^^2", "!Error: Operand expected (1:3)", "!Error: Operand expected (1:3)"},
    };
    // Errors for an incomplete power are the same in both readings, including the column.
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome({}, c.Text), c.Classic) << c.Text;
        EXPECT_EQ(Outcome({.Powers = true}, c.Text), c.Everyday) << c.Text;
    }
}

TEST(ReadingCalc, TabsAndLineFeeds) {
    const TReadingCase cases[] = {
        {"1 +\t2", "!Error: Operation expected (1:4)", "int:3"},
        {"1 + 2\t\r\n", "!Error: Operation expected (1:5)", "int:3"},
        {"1 +\n(2", "!Error: Closing bracket expected (1:2)", "!Error: Closing bracket expected (2:2)"},
        {"1 +\r\n(2", "!Error: Closing bracket expected (2:2)", "!Error: Closing bracket expected (2:2)"},
        {"1 +\n2 )", "!Error: Operand or end of source expected! (1:0)",
         "!Error: Operand or end of source expected! (2:0)"},
    };
    // Only LineFeeds is turned on, leaving numbers and powers as they are by default.
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome({}, c.Text), c.Classic) << c.Text;
        EXPECT_EQ(Outcome({.LineFeeds = true}, c.Text), c.Everyday) << c.Text;
    }
}

}  // namespace
}  // namespace orb
