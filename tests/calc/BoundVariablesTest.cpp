// Variables bound to memory (DefineVariable) and the calculator's own
// built-ins (MathFunctions): how names are found, and that the number
// programs of compiled expressions give what the plain route gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/calc/OrbUserFunctions.h"
#include "tests/calc/PlainRouteCalc.h"
#include "tests/support/ShowValue.h"

namespace {

using namespace orb;
using test::Show;

// The variables of the tables, bound to every calculator of a test.
struct TBoundValues {
    double a = 3, b = 4, c = 5, z = 0, big = 1e300, n = std::numeric_limits<double>::quiet_NaN();
    void Bind(TOrbCalcExpression& Calc) {
        for (const auto& [name, address] :
             {std::pair<const char*, double*>{"a", &a}, {"b", &b}, {"c", &c}, {"z", &z}, {"big", &big}, {"n", &n}})
            Calc.DefineVariable(name, address);
        Calc.MathFunctions = true;
    }
};

std::string Evaluated(TOrbCalcExpression& Calc, const std::string& Text) {
    return Show([&] { return Calc.Evaluate(Calc.Compile(Text)); });
}

// Number programs, the step loop and the plain route agree on values,
// kinds and errors; the expected column pins the common cases.
TEST(BoundVariablesTest, NumberProgramsGiveWhatThePlainRouteGives) {
    TBoundValues values;
    TOrbCalcExpression fast(nullptr);
    test::TPlainRouteCalc plain(nullptr);
    values.Bind(fast);
    values.Bind(plain);
    const struct {
        const char* Text;
        const char* Expected;  // nullptr: only compared
    } cases[] = {
        {"a+b*c", "dbl:23"},
        {"(a+b)*(c-a)/2", "dbl:7"},
        {"a*a+b*b-c", "dbl:20"},
        {"a/2+b/4+c/8+1", "dbl:4.125"},
        {"sqrt(a*a+b*b)", "dbl:5"},
        {"sin(a)*cos(b)+c", nullptr},
        {"2*3", "int:6"},
        {"2*3*a", "dbl:18"},
        {"a*2*3", "dbl:18"},
        {"-a", "dbl:-3"},
        {"-2*a", "dbl:-6"},
        {"a - -b", "dbl:7"},
        {"7/2+a", "dbl:6.5"},
        {"a/z", "!Floating point division by zero"},
        {"z/z", "!Invalid floating point operation"},
        {"big*big", "!Floating point overflow"},
        {"n+1", "!Invalid floating point operation"},
        {"n", nullptr},
        {"sqrt(-a)", "!Invalid floating point operation"},
        {"ln(z)", "!Floating point division by zero"},
        {"abs(-a)", "dbl:3"},
        {"exp(big)", "!Floating point overflow"},
        {"pi*a", nullptr},
        {"round(a)+b", "dbl:7"},
        {"round(a)+round(b)", "int:7"},
        {"fact(3)*a", "dbl:18"},
        {"a = 3", "bool:true"},
        {"a + 'x'", nullptr},
        {"2^a", "dbl:8"},
        {"sqrt(a, b)", "!Calc Operand Error: sqrt takes 1 argument, not 2"},
        {"a(1)", "!Calc Operand Error: a takes no arguments, not 1"},
        {"A*B", "dbl:12"},
        {"a*(b*(c*(a*(b*(c*(a*(b*(c*(a*(b*(c*(a*(b*(c*(a*(b*(c*(a*(b*(c*(a*(b*(c*(a*(b*(c*(a*(b*(c*(a*(b*c)))))))))))))"
         "))))))))))))))))))))",
         nullptr},
    };
    for (const auto& test : cases) {
        const std::string evaluated = Evaluated(fast, test.Text);
        EXPECT_EQ(evaluated, Evaluated(plain, test.Text)) << test.Text;
        EXPECT_EQ(Show([&] { return fast.Calculate(test.Text); }), evaluated) << test.Text;
        if (test.Expected) {
            EXPECT_TRUE(evaluated.starts_with(test.Expected)) << test.Text << ": " << evaluated;
        }
    }
}

// A compiled expression reads the variables at each evaluation, from the
// address it found when it was compiled.
TEST(BoundVariablesTest, EvaluationReadsTheAddressFoundAtCompile) {
    TOrbCalcExpression calc(nullptr);
    double x = 2, y = 10;
    calc.DefineVariable("x", &x);
    const TOrbCompiledExpression compiled = calc.Compile("x*x+1");
    EXPECT_EQ(Show([&] { return calc.Evaluate(compiled); }), "dbl:5");
    x = 3;
    EXPECT_EQ(Show([&] { return calc.Evaluate(compiled); }), "dbl:10");
    calc.DefineVariable("X", &y);  // the same name: moved
    EXPECT_EQ(Show([&] { return calc.Evaluate(compiled); }), "dbl:10");
    EXPECT_EQ(Show([&] { return calc.Calculate("x"); }), "dbl:10");
    calc.UndefineVariable("x");
    EXPECT_EQ(Show([&] { return calc.Calculate("x"); }), "!Error: Unknown method or variable \"x\" ! (1:0)");
    EXPECT_EQ(calc.VariableAddress("x"), nullptr);
    EXPECT_THROW(calc.DefineVariable("w", nullptr), EOrbCalculateException);
}

// Operators and constants come first, then the variables (the owner is not
// asked for them), then the owner, then the built-ins.
TEST(BoundVariablesTest, NamesAreIdentifiedInOrder) {
    TOrbCalcExpression calc(nullptr);
    double x = 2, t = 7;
    std::string asked;
    calc.DefineVariable("x", &x);
    calc.DefineVariable("true", &t);
    calc.OnMethodIdentification = [&](const std::string& Name) {
        asked += Name + " ";
        return Name == "sqrt";
    };
    calc.OnCalcOperand = [](const std::string&, const Variant&, int) { return Variant(int32_t{42}); };
    EXPECT_EQ(Show([&] { return calc.Calculate("x + 1"); }), "dbl:3");
    EXPECT_EQ(Show([&] { return calc.Calculate("true"); }), "bool:true");
    EXPECT_EQ(Show([&] { return calc.Calculate("sqrt(4)"); }), "int:42");
    EXPECT_EQ(Show([&] { return calc.Calculate("abs(-4)"); }),
              "!Error: Operation expected (1:3)");  // MathFunctions is off: abs is no name
    calc.MathFunctions = true;
    EXPECT_EQ(Show([&] { return calc.Calculate("abs(-4)"); }), "dbl:4");
    EXPECT_EQ(asked.find("x "), std::string::npos) << asked;
}

// The user functions answer from the same table, and a definition wins.
TEST(BoundVariablesTest, UserFunctionsShareTheBuiltIns) {
    TOrbCalcExpression calc(nullptr);
    TOrbUserFunctions functions(nullptr);
    functions.Connect(&calc);
    EXPECT_EQ(Show([&] { return calc.Calculate("sqrt(9)+deg(pi)"); }), "dbl:183");
    functions.Definitions.Add("sqrt= 7");
    EXPECT_EQ(Show([&] { return calc.Calculate("sqrt"); }), "int:7");
    calc.MathFunctions = true;
    EXPECT_EQ(Show([&] { return calc.Calculate("sqrt"); }), "int:7");
}

}  // namespace

namespace {

// A one-shot Calculate of numbers, bound variables and built-ins is
// calculated as it is read, and compiled it runs as a number program; the
// plain route converts and evaluates the prefix form. Both give the same
// values, errors and logged lines, on fixed texts and on random ones, in
// both readings.
TEST(BoundVariablesTest, CalculatingAtOnceGivesWhatThePlainRouteGives) {
    const char* const texts[] = {
        "-2^2",    "2^-1",      "2^3^2",    "-(1)",       "1--2",      "--1",          "2*-3",        "(1+2",
        "1+2)",    "1,2",       "sqrt(4",   "sqrt()",     "sqrt(1,2)", "1 // c",       "1 2",         "1e5",
        ".5",      "a b",       "pi",       "pi(1)",      "1/0",       "2147483647+1", "-2147483648", "99999999999",
        "1.5.3",   "a(1)",      "sqrt(a)",  "-sqrt(a)^2", "2*(3+4)*5", "((a))",        "a+",          "",
        " 1 + 2 ", "1\r\n+2",   "1\n+ 2\n", "sqrt(-1)",   "2^0.5",     "a^b^2",        "x + 1",       "1 then 2",
        "7/2",     "7 / (2-2)", "1e400",    "2e",         "a*b*c/a/b", "max(a, b)",    "e*1",         "1.",
    };
    const char* const tokens[] = {"a", "b",     "2",    "3.5", "0", "+",  "-", "*",   "/", "^",   "(",
                                  ")", "sqrt(", "sin(", ",",   " ", "pi", "7", "a*b", "z", "big", "-a"};
    for (const bool everyday : {false, true}) {
        TBoundValues values;
        TOrbCalcExpression fast(nullptr);
        test::TPlainRouteCalc plain(nullptr);
        values.Bind(fast);
        values.Bind(plain);
        if (everyday) fast.Reading = plain.Reading = TReadingOptions::Everyday();
        const auto check = [&](const std::string& Text) {
            fast.Messages.Clear();
            plain.Messages.Clear();
            EXPECT_EQ(Show([&] { return fast.Calculate(Text); }), Show([&] { return plain.Calculate(Text); }))
                << Text << (everyday ? " (everyday)" : "");
            EXPECT_EQ(fast.Messages.Text(), plain.Messages.Text()) << Text;
            // Compiled, the texts of doubles take the number programs.
            EXPECT_EQ(Evaluated(fast, Text), Evaluated(plain, Text)) << Text;
        };
        for (const char* text : texts) check(text);
        uint32_t seed = 12345;
        for (int i = 0; i < 4000; ++i) {
            std::string text;
            const int length = 1 + static_cast<int>(seed % 9);
            for (int t = 0; t < length; ++t) {
                seed = seed * 1664525 + 1013904223;
                text += tokens[(seed >> 16) % std::size(tokens)];
            }
            check(text);
        }
    }
}

}  // namespace

namespace {

// A long text calculated as it is read meets the same checkpoints as on the
// plain route: OnProgress is told as often, and a cancellation stops it.
TEST(BoundVariablesTest, CalculatingAtOnceMeetsTheCheckpoints) {
    std::string text = "1";
    for (int i = 0; i < 20000; ++i) text += i % 2 ? "+2" : "*3";
    TOrbCalcExpression fast(nullptr);
    test::TPlainRouteCalc plain(nullptr);
    int told[2] = {0, 0};
    fast.OnProgress = [&](TObject*) { ++told[0]; };
    plain.OnProgress = [&](TObject*) { ++told[1]; };
    EXPECT_EQ(Show([&] { return fast.Calculate(text); }), Show([&] { return plain.Calculate(text); }));
    EXPECT_EQ(told[0], told[1]);
    EXPECT_GT(told[0], 1);
    fast.OnProgress = [&](TObject*) {
        if (++told[0] > 3) fast.Cancel();
    };
    EXPECT_EQ(Show([&] { return fast.Calculate(text); }), "!Calculation cancelled");
}

}  // namespace
