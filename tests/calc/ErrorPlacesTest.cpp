// Evaluation errors placed at the word of the user's text that caused them:
// the fields always, the message's (line:column) with ErrorsInText.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/calc/OrbUserFunctions.h"
#include "tests/calc/PlainRouteCalc.h"

namespace orb {
namespace {

// The error as "message @line:column,position+length[ in function]".
std::string Placed(const std::function<void()>& Run) {
    try {
        Run();
    } catch (const Exception& e) {
        std::string text = e.Message + " @" + std::to_string(e.SourceLine) + ":" + std::to_string(e.SourceColumn) +
                           "," + std::to_string(e.SourcePosition) + "+" + std::to_string(e.SourceLength);
        if (!e.SourceFunction.empty()) text += " in " + e.SourceFunction;
        return text;
    }
    return "no error";
}

// A calculator with user functions, a variable x (1), a variable nv
// without a value, and boom, whose handler raises.
class PlacesTest : public ::testing::TestWithParam<bool> {
protected:
    PlacesTest()
        : owned(GetParam() ? std::make_unique<test::TPlainRouteCalc>(nullptr)
                           : std::make_unique<TOrbCalcExpression>(nullptr)),
          calc(*owned) {
        functions.Connect(&calc);
        for (const char* line : {"g=var1 +", "f=2 * h(var1)", "h=var1 + abcdef", "d=var1 / 0"})
            functions.Definitions.Add(line);
        const auto identify = calc.OnMethodIdentification;
        const auto operand = calc.OnCalcOperand;
        calc.OnMethodIdentification = [identify](const std::string& Name) {
            return Name == "x" || Name == "nv" || Name == "boom" || identify(Name);
        };
        calc.OnCalcOperand = [operand](const std::string& Name, const Variant& PrmList, int PrmCount) -> Variant {
            if (Name == "x") return 1;
            if (Name == "nv") return Variant();
            if (Name == "boom") throw EConvertError("boom failed");
            return operand(Name, PrmList, PrmCount);
        };
    }

    // The error of Text calculated, and of Text compiled and evaluated; the
    // two must agree.
    std::string Both(const std::string& Text) {
        const std::string calculated = Placed([&] { calc.Calculate(Text); });
        const std::string evaluated = Placed([&] { calc.Evaluate(calc.Compile(Text)); });
        EXPECT_EQ(calculated, evaluated) << Text;
        return calculated;
    }

    std::unique_ptr<TOrbCalcExpression> owned;
    TOrbCalcExpression& calc;
    TOrbUserFunctions functions{nullptr};
};

struct TPlaceCase {
    const char* Text;
    const char* Classic;   // reading off
    const char* Everyday;  // ErrorsInText and LineFeeds
};

const TPlaceCase kPlaceCases[] = {
    {"1 + abcdef", "Error: Unknown method or variable \"abcdef\" ! (1:11) @1:4,5+6",
     "Error: Unknown method or variable \"abcdef\" ! (1:4) @1:4,5+6"},
    {"2 *\n  foo", "Error: Unknown method or variable \"foo\" ! (1:8) @1:2,7+3",
     "Error: Unknown method or variable \"foo\" ! (2:2) @2:2,7+3"},
    // The owner's and the operations' errors show no place: only the fields.
    {"2 * boom", "boom failed @1:4,5+4", "boom failed @1:4,5+4"},
    {"7 / (x - 1)", "Floating point division by zero @1:2,3+1", "Floating point division by zero @1:2,3+1"},
    {"1 + 2 * (3 - 'x' / 2) + 4", "Invalid variant type conversion @1:17,18+1",
     "Invalid variant type conversion @1:17,18+1"},
    {"-'a' + 1", "Invalid variant type conversion @1:0,1+1", "Invalid variant type conversion @1:0,1+1"},
    {"1 + 2147483648", "'2147483648' is not a valid integer value @1:4,5+10",
     "'2147483648' is not a valid integer value @1:4,5+10"},
    // A variable taken into its operator's step, and the operator itself.
    {"nv * 2", "Calc Operand Error: It's impossible to calc operand or method or variable \"nv\" @1:0,1+2",
     "Calc Operand Error: It's impossible to calc operand or method or variable \"nv\" @1:0,1+2"},
    {"x / 0 + 1", "Floating point division by zero @1:2,3+1", "Floating point division by zero @1:2,3+1"},
    {"1 + sqrt(1, 2)", "Calc Operand Error: sqrt takes 1 argument, not 2 @1:4,5+4",
     "Calc Operand Error: sqrt takes 1 argument, not 2 @1:4,5+4"},
    // Errors in functions' bodies: at the outermost call, the innermost
    // function named.
    {"1 + g(1)", "Error: Operand expected (1:6) @1:4,5+1 in g", "Error: Operand expected (1:4) in g @1:4,5+1 in g"},
    {"1 + f(3)", "Error: Unknown method or variable \"abcdef\" ! (1:11) @1:4,5+1 in h",
     "Error: Unknown method or variable \"abcdef\" ! (1:4) in h @1:4,5+1 in h"},
    {"sum(1, d(2))", "Floating point division by zero @1:7,8+1 in d", "Floating point division by zero @1:7,8+1 in d"},
};

TEST_P(PlacesTest, ErrorsArePlacedAtTheirWords) {
    for (const TPlaceCase& c : kPlaceCases) {
        calc.Reading = TReadingOptions{};
        EXPECT_EQ(Both(c.Text), c.Classic) << c.Text;
        calc.Reading.ErrorsInText = calc.Reading.LineFeeds = true;
        EXPECT_EQ(Both(c.Text), c.Everyday) << c.Text;
    }
}

// A name unknown to all, called as a function: with ErrorsInText the
// unknown name at the name, not a missing operation at the bracket.
TEST_P(PlacesTest, AnUnknownNameCalledIsUnknown) {
    EXPECT_EQ(Both("foo(100)"), "Error: Operation expected (1:3) @0:0,0+0");
    EXPECT_EQ(calc.Messages[calc.Messages.Count() - 1], "Error: Operation expected (1:3)");
    calc.Reading.ErrorsInText = true;
    EXPECT_EQ(Both("foo(100)"), "Error: Unknown method or variable \"foo\" ! (1:0) @1:0,1+3");
    EXPECT_THROW(calc.Calculate("2 * foo(1, 2)"), ECalcExprException);
}

// A body's parse error is logged as it is raised; the log then tells it as
// the message does, and a new calculation's placing logs nothing more.
TEST_P(PlacesTest, TheLogTellsABodysErrorAsTheMessageDoes) {
    calc.Reading.ErrorsInText = true;
    calc.Messages.Clear();
    EXPECT_EQ(Placed([&] { calc.Calculate("g(1)"); }), "Error: Operand expected (1:0) in g @1:0,1+1 in g");
    ASSERT_EQ(calc.Messages.Count(), 1);
    EXPECT_EQ(calc.Messages[0], "Error: Operand expected (1:0) in g");
}

// A compiled error met while reading the form is placed once, at Compile,
// and every evaluation raises it as placed.
TEST_P(PlacesTest, ACompiledFaultIsPlacedOnce) {
    calc.Reading.ErrorsInText = true;
    const TOrbCompiledExpression compiled = calc.Compile("1 +\r\n zz");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Placed([&] { calc.Evaluate(compiled); }),
                  "Error: Unknown method or variable \"zz\" ! (2:1) @2:1,7+2");
    // An outer calculation that re-places the error where it called the
    // evaluation changes its own copy, not the program's fault.
    const auto operand = calc.OnCalcOperand;
    calc.OnCalcOperand = [&, operand](const std::string& Name, const Variant& PrmList, int PrmCount) -> Variant {
        return Name == "boom" ? calc.Evaluate(compiled) : operand(Name, PrmList, PrmCount);
    };
    EXPECT_EQ(Placed([&] { calc.Calculate("1 + boom"); }),
              "Error: Unknown method or variable \"zz\" ! (1:4) @1:4,5+4");
    EXPECT_EQ(Placed([&] { calc.Evaluate(compiled); }), "Error: Unknown method or variable \"zz\" ! (2:1) @2:1,7+2");
}

// Cancellation and the nesting limit are no word's fault: unplaced, their
// messages as ever.
TEST_P(PlacesTest, WholeCalculationErrorsStayUnplaced) {
    calc.Reading.ErrorsInText = true;
    calc.Cancel();
    EXPECT_EQ(Placed([&] { calc.Calculate("1 + f(2)"); }), "Calculation cancelled @0:0,0+0");
    functions.Definitions.Clear();
    for (int i = 0; i < TOrbCalcExpression::MaxCalcDepth + 2; ++i)
        functions.Definitions.Add("n" + std::to_string(i) + "=n" + std::to_string(i + 1) + "(1)");
    const std::string error = Placed([&] { calc.Calculate("n0(1)"); });
    EXPECT_EQ(error.substr(0, error.find(" @")), "Calculations nested too deeply");
    EXPECT_EQ(error.substr(error.find(" @"), 9), " @0:0,0+0");
}

INSTANTIATE_TEST_SUITE_P(Routes, PlacesTest, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Plain" : "Direct"; });

}  // namespace
}  // namespace orb
