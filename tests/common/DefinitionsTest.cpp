// Functions defined where one calculates: which inputs are definitions,
// which are refused and why, how a body is checked, and the line written
// into the functions.
#include "common/Definitions.h"

#include <gtest/gtest.h>

#include "common/ProgramReading.h"
#include "orbcalc/calc/OrbUserFunctions.h"

namespace orb {
namespace {

// A calculator of the everyday reading in UTF-8, with user functions that
// answer ans, as the programs have it.
class Definitions : public ::testing::Test {
protected:
    Definitions() {
        UseReading(Calc, TReadingOptions::Everyday());
        Functions.Connect(&Calc);
        Functions.AnswersAns = true;
    }

    // What defining Text gives: the lines after it, or the error's message.
    std::string Define(const std::string& Text) {
        try {
            Calc.Messages.Clear();
            TDefinition found;
            if (!DefineIfDefinition(Calc, Functions.Definitions, Text, found)) return "(calculated)";
            return Functions.Definitions.Text();
        } catch (const EAbort&) {
            return Calc.Messages.Count() ? Calc.Messages[0] : "(silent)";
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    TCodePageScope CodePage{65001};
    TOrbCalcExpression Calc{nullptr};
    TOrbUserFunctions Functions{nullptr};
};

TEST_F(Definitions, DefinesWhatIsTypedAsAWholeAndCalculatesTheRest) {
    const struct {
        const char* Text;
        const char* Lines;
    } cases[] = {
        {"tax(x) := x * 1.2", "tax(x)= x * 1.2\r\n"},
        {"  hyp( x ,y ):=sqrt(x*x + y*y)\r\n", "hyp(x, y)= sqrt(x*x + y*y)\r\n"},
        {"k := 1024", "k= 1024\r\n"},
        {"now() := 7", "now= 7\r\n"},
        {"größe(a) := a * 2", "größe(a)= a * 2\r\n"},
        {"sqrt(x) := x", "sqrt(x)= x\r\n"},    // a built-in's name: the user's wins
        {"f := y * 2", "f= y * 2\r\n"},        // names unknown now may be known later
        {"f := 'a := b'", "f= 'a := b'\r\n"},  // := inside the body's string
        // No := outside strings and comments: calculated.
        {"1 + 2", "(calculated)"},
        {"'x := 1'", "(calculated)"},
        {"1 // x := 1", "(calculated)"},
        {"x = 1", "(calculated)"},
        {"'open := 1", "(calculated)"},  // the calculation tells of the string
    };
    for (const auto& c : cases) {
        Functions.Definitions.Clear();
        EXPECT_EQ(Define(c.Text), c.Lines) << c.Text;
    }
}

TEST_F(Definitions, RefusesWhatCannotBeDefinedAndDefinesNothing) {
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"2 := 3", "Cannot define \"2\": it is not a name"},
        {"'s' := 3", "Cannot define \"'s'\": it is not a name"},
        {":= 4", "Cannot define \"\": a definition is name := body, or name(a, b) := body"},
        {"f(1) := 2", "Cannot define \"f\": the argument \"1\" is not a name"},
        {"f(a,) := 1", "Cannot define \"f(a,)\": a definition is name := body, or name(a, b) := body"},
        {"f(a b) := 1", "Cannot define \"f(a b)\": a definition is name := body, or name(a, b) := body"},
        {"f(a := 1", "Cannot define \"f(a\": a definition is name := body, or name(a, b) := body"},
        {"f x := 1", "Cannot define \"f x\": a definition is name := body, or name(a, b) := body"},
        {"f(a, A) := 1", "Cannot define \"f\": the argument \"A\" is named twice"},
        {"and := 1", "Cannot define \"and\": it is an operator, keyword or constant of the calculator"},
        {"NOT := 1", "Cannot define \"NOT\": it is an operator, keyword or constant of the calculator"},
        {"true := 1", "Cannot define \"true\": it is an operator, keyword or constant of the calculator"},
        {"f(begin) := 1",
         "Cannot define \"f\": the argument \"begin\" is an operator, keyword or constant of the calculator"},
        {"ans := 1", "Cannot define \"ans\": it is the name of the last result"},
        {"Ans(x) := x", "Cannot define \"Ans\": it is the name of the last result"},
        {"f(ans) := 1", "Cannot define \"f\": the argument \"ans\" is the name of the last result"},
        {"var1 := 2", "Cannot define \"var1\": it is how a body names an argument by its number"},
        {"f(var2) := 2", "Cannot define \"f\": the argument \"var2\" is how a body names an argument by its number"},
        {"f := ", "Cannot define \"f\": its body is empty"},
        {"f(x) := x *\n2", "Cannot define \"f\": its body spans several lines; a function is kept on one line"},
        {"f(x) := ans + x",
         "Cannot define \"f\": its body uses ans, the last result, which changes with every "
         "calculation"},
        // The body's own errors, placed in the text as typed.
        {"f(x) := x+", "Error: Operand expected (1:10)"},
        {"größe(a) := (a", "Error: Closing bracket expected (1:14)"},
    };
    for (const auto& c : cases) {
        Functions.Definitions.SetText("keep= 1");
        EXPECT_EQ(Define(c.Text), c.Message) << c.Text;
        EXPECT_EQ(Functions.Definitions.Text(), "keep= 1\r\n") << c.Text;
    }
}

// A line of the same name is replaced where it stands (names compared as
// names are); a new name goes last. Names like var1 stay usable as words.
TEST_F(Definitions, ReplacesTheLineOfTheSameNameElseAppends) {
    Functions.Definitions.SetText("a= 1\r\nTAX= 2\r\nb(x)= x");
    EXPECT_EQ(Define("tax(x) := x * 1.2"), "a= 1\r\ntax(x)= x * 1.2\r\nb(x)= x\r\n");
    EXPECT_EQ(Define("B := 3"), "a= 1\r\ntax(x)= x * 1.2\r\nB= 3\r\n");
    EXPECT_EQ(Define("c := tax(10) + B"), "a= 1\r\ntax(x)= x * 1.2\r\nB= 3\r\nc= tax(10) + B\r\n");
    EXPECT_EQ(Define("variable := 1"), "a= 1\r\ntax(x)= x * 1.2\r\nB= 3\r\nc= tax(10) + B\r\nvariable= 1\r\n");
}

}  // namespace
}  // namespace orb
