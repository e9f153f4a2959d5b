#include "orbcalc/calc/OrbUserFunctions.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <functional>
#include <vector>

#include "orbcalc/platform/SysUtils.h"
#include "tests/support/ShowValue.h"

using namespace orb;

namespace {

// A calculator connected to user-defined functions, as the window holds them.
class UserFunctionsTest : public ::testing::Test {
protected:
    UserFunctionsTest() {
        Functions.Connect(&Parser);
        Functions.OnMessage = [this](const std::string& Msg) { Shown.push_back(Msg); };
    }

    void Define(const std::vector<std::string>& Lines) {
        Functions.Definitions.Clear();
        for (const std::string& line : Lines) Functions.Definitions.Add(line);
    }

    // The exception's message, or "" when the text calculates.
    std::string ErrorOf(const std::string& Text) {
        try {
            Parser.Calculate(Text);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    void ExpectStateRestored() {
        EXPECT_TRUE(Functions.CurrentParams.IsEmpty());
        EXPECT_EQ(Functions.CallTrail, "");
    }

    TOrbCalcExpression Parser{nullptr};
    TOrbUserFunctions Functions{nullptr};
    std::vector<std::string> Shown;
};

const std::vector<std::string> kLibrary = {
    "div= var1 / var2", "sq= var1*var1", "h= sq(var1)+sq(var2)", "k= sq(var2)", "outer= inner(var1 + 1)",
    "inner= var1 * 10", "three= 3",      "not a definition",     "empty=",      "z= var0",
    "w= var1x",
};

TEST_F(UserFunctionsTest, CalculatesDefinitionsAndBuiltIns) {
    const struct {
        const char* Text;
        Variant Expected;
    } cases[] = {
        {"div(5, 3)", 5.0 / 3.0},
        {"div(6, 3)", 2.0},
        {"DIV(1, 4)", 0.25},
        {"h(3, 4)", int32_t{25}},
        {"k(1, 5)", int32_t{25}},   // var2 of k's own call
        {"outer(1)", int32_t{20}},  // the argument var1 + 1 is the caller's
        {"three() + three", int32_t{6}},
        {"sum()", int32_t{0}},
        {"sum(1, 2, 3)", int32_t{6}},
        {"sum(1, 2.5)", 3.5},
        {"abs(-3)", 3.0},
        {"sum(div(1, 2), abs(-0.5))", 1.0},
    };
    Define(kLibrary);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const Variant value = Parser.Calculate(c.Text);
        ASSERT_EQ(value.VarType(), c.Expected.VarType());
        if (value.IsDouble()) EXPECT_DOUBLE_EQ(value.AsDouble(), c.Expected.AsDouble());
        else EXPECT_EQ(value.AsString(), c.Expected.AsString());
        ExpectStateRestored();
    }
}

TEST_F(UserFunctionsTest, ErrorsEndTheCalculationAndRestoreTheState) {
    const struct {
        const char* Text;
        std::string Message;  // the start of the message
    } cases[] = {
        {"div(1)", "Error: Unknown method or variable \"var2\" !"},
        {"var1", "Error: Unknown method or variable \"var1\" !"},
        {"z(1)", "Error: Unknown method or variable \"var0\" !"},
        {"empty + 1", "Error: Unknown method or variable \"empty\" !"},
        {"w(1)", "'1x' is not a valid integer value"},
        {"sum('a')", "Invalid variant type conversion"},
        {"abs('x')", "Invalid variant type conversion"},
        {"h(1, div(1, 0))", "Floating point division by zero"},
        {"sq(div(1))", "Error: Unknown method or variable \"var2\" !"},
    };
    Define(kLibrary);
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf(c.Text).substr(0, c.Message.size()), c.Message) << c.Text;
        ExpectStateRestored();
    }
    EXPECT_TRUE(Shown.empty());
}

// The built-in mathematics: values, the arithmetic's errors outside a
// function's domain, and wrong numbers of arguments.
TEST_F(UserFunctionsTest, BuiltInFunctions) {
    const struct {
        const char* Text;
        const char* Shown;  // as orb::test::Show gives it
    } cases[] = {
        {"sqrt(16)", "dbl:4"},
        {"SQRT('2.25')", "dbl:1.5"},
        {"sqrt(-1)", "!Invalid floating point operation"},
        {"sqrt('x')", "!Invalid variant type conversion"},
        {"exp(0)", "dbl:1"},
        {"exp(1000)", "!Floating point overflow"},
        {"ln(1)", "dbl:0"},
        {"ln(0)", "!Floating point division by zero"},
        {"ln(-1)", "!Invalid floating point operation"},
        {"log10(1000)", "dbl:3"},
        {"log10(0)", "!Floating point division by zero"},
        {"sin(0) + cos(0)", "dbl:1"},
        {"tan(0)", "dbl:0"},
        {"arcsin(1) * 2 = pi", "bool:true"},
        {"arccos(1)", "dbl:0"},
        {"arcsin(2)", "!Invalid floating point operation"},
        {"arccos(-1.5)", "!Invalid floating point operation"},
        {"arctan(1) * 4 = pi()", "bool:true"},
        {"round(2.5)", "int:3"},
        {"round(-2.5)", "int:-3"},
        {"round(2.4999)", "int:2"},
        {"round(2 ^ 40)", "dbl:1099511627776"},
        {"trunc(-7.9)", "int:-7"},
        {"trunc(3000000000.7)", "dbl:3000000000"},
        {"trunc(true)", "int:-1"},
        {"min(3, 1.5, 2)", "dbl:1.5"},
        {"max(3, 1.5, 2)", "int:3"},
        {"max('10', 9)", "str:10"},  // compared as numbers, returned as given
        {"min(7)", "int:7"},
        {"max(null, 1)", "int:1"},
        {"pi", "dbl:3.14159265358979"},
        {"sqrt()", "!Calc Operand Error: sqrt takes 1 argument, not 0"},
        {"Round(1, 2)", "!Calc Operand Error: Round takes 1 argument, not 2"},
        {"min()", "!Calc Operand Error: min takes at least 1 argument, not 0"},
        {"pi(1)", "!Calc Operand Error: pi takes no arguments, not 1"},
        {"abs(1, 2)", "!Calc Operand Error: abs takes 1 argument, not 2"},
        {"abs(-3, 99, 7)", "!Calc Operand Error: abs takes 1 argument, not 3"},
        {"abs()", "!Calc Operand Error: abs takes 1 argument, not 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orb::test::Show([&] { return Parser.Calculate(c.Text); }), c.Shown) << c.Text;
        ExpectStateRestored();
    }
}

TEST_F(UserFunctionsTest, ADefinitionWinsOverABuiltIn) {
    Define({"sqrt= var1 * 2", "PI= 3", "f= sqrt(var1) + pi"});
    EXPECT_EQ(Parser.Calculate("sqrt(8)").AsInteger(), 16);
    EXPECT_EQ(Parser.Calculate("f(1)").AsInteger(), 5);
    EXPECT_EQ(Parser.Calculate("ln(1)").AsDouble(), 0.0);
    EXPECT_EQ(TOrbUserFunctions::BuiltInNames().size(), 17u);
    EXPECT_EQ(TOrbUserFunctions::BuiltInNames().back(), "pi");
}

TEST_F(UserFunctionsTest, LookupFollowsTheNameValueRules) {
    Define({"Twice= var1 * 2", "twice= var1 * 3", "sum= 42", "pad = 1", "abs="});
    EXPECT_EQ(Parser.Calculate("twice(5)").AsInteger(), 10);   // the first line wins, case ignored
    EXPECT_EQ(Parser.Calculate("sum(1, 2)").AsInteger(), 42);  // a definition overrides sum
    EXPECT_EQ(Parser.Calculate("abs(-1)").AsDouble(), 1.0);    // an empty body defines nothing
    EXPECT_EQ(ErrorOf("pad").substr(0, 39), "Error: Unknown method or variable \"pad\"");  // untrimmed name
}

// Under UTF-8 names of any script are found ignoring case by simple case
// folding: the capital sharp s folds to ß, the Kelvin sign to k; "SS" is
// not ß (only the full folding would make it so).
TEST_F(UserFunctionsTest, Utf8NamesAreFoundByCaseFolding) {
    TCodePageScope utf8(65001);
    Define({"Größe= var1 * 2", "ΣΑΣ= 3", "\u212Aelvin= var1 + 273", "f= σας + größe(1)", "ω= Ω(var1)"});
    const struct {
        const char* Text;
        int32_t Expected;
    } cases[] = {{"größe(2)", 4}, {"GRÖẞE(2)", 4}, {"σας * 2", 6}, {"kelvin(0)", 273}, {"f", 5}, {"ſqrt(9)", 3}};
    for (const auto& c : cases) EXPECT_EQ(Parser.Calculate(c.Text).AsInteger(), c.Expected) << c.Text;
    // No method of that name; the column counts characters.
    EXPECT_EQ(ErrorOf("GRÖSSE(2)"), "Error: Operation expected (1:6)");
    Shown.clear();
    EXPECT_NE(ErrorOf("ω(1)"), "");
    EXPECT_EQ(Shown, std::vector<std::string>{"You cannot use recursion! (Ω)"});
    ExpectStateRestored();
}

// A method the calculator's user answers, asked for by a name in another case.
TEST(Utf8Calculation, AnOperandIsFoundByItsFoldedName) {
    TCodePageScope utf8(65001);
    TOrbCalcExpression calc(nullptr);
    calc.OnMethodIdentification = [](const std::string& Name) { return SameText(Name, "GRÖẞE"); };
    calc.OnCalcOperand = [](const std::string& Name, const Variant&, int) {
        return SameText(Name, "GRÖẞE") ? Variant(21) : Variant();
    };
    EXPECT_EQ(calc.Calculate("größe * 2").AsInteger(), 42);
}

TEST_F(UserFunctionsTest, RecursionIsRefusedWithItsMessage) {
    const struct {
        std::vector<std::string> Lines;
        const char* Text;
        const char* Shown;
        const char* Named;
    } cases[] = {
        {{"f= g(var1)", "g= f(var1)"}, "f(1)", "You cannot use recursion! (f)", "f"},
        {{"f= F(var1) + 1"}, "f(1)", "You cannot use recursion! (F)", "F"},
        {{"f= f"}, "1 + f", "You cannot use recursion! (f)", "f"},
        {{"a= b(1) + c(1)", "b= 1", "c= a(2)"}, "a(0)", "You cannot use recursion! (a)", "a"},
    };
    for (const auto& c : cases) {
        Define(c.Lines);
        Shown.clear();
        EXPECT_EQ(ErrorOf(c.Text),
                  std::string("Calc Operand Error: It's impossible to calc operand or method or variable \"") +
                      c.Named + "\"")
            << c.Text;
        EXPECT_EQ(Shown, std::vector<std::string>{c.Shown}) << c.Text;
        ExpectStateRestored();
    }
    // Calling the same function twice side by side is no recursion.
    Define({"sq= var1*var1", "two= sq(var1) + sq(var1 + 1)"});
    EXPECT_EQ(Parser.Calculate("two(2)").AsInteger(), 13);
    EXPECT_EQ(Shown.size(), 1u);
}

// g0= First, g1= g0()+1 ... : the body of each calls the one before it, so
// calling the last nests Count + 1 calculations.
std::vector<std::string> Chain(int Count, const std::string& First = "1") {
    std::vector<std::string> lines = {"g0= " + First};
    for (int i = 1; i < Count; ++i) lines.push_back("g" + std::to_string(i) + "= g" + std::to_string(i - 1) + "()+1");
    return lines;
}

// abs(abs(...abs(1)...)): the deepest nesting the conversion allows.
std::string DeepestConversion() {
    const int levels = TOrbParser::MaxConvertDepth - 1;
    std::string text;
    for (int i = 0; i < levels; ++i) text += "abs(";
    return text + "1" + std::string(levels, ')');
}

// Runs Work on a thread of its own with a stack of Size bytes.
void RunOnStack(size_t Size, const std::function<void()>& Work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, Size);
    pthread_t thread;
    auto run = [](void* Arg) -> void* {
        (*static_cast<const std::function<void()>*>(Arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&Work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// A thread's default stack. The sanitized build's frames are several times
// as large, so there the same chains are given a larger one: what is tested
// is the count of levels (a smaller stack ends a chain early, with the same
// nesting error, by the stack's own room).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kChainStack = 32u << 20;
#else
constexpr size_t kChainStack = 8u << 20;
#endif

// The deepest chain the limit allows, its innermost body nested as deeply
// as the conversion allows, fits a thread's stack; one more level, or a far
// longer chain, gives the error and leaves nothing behind.
TEST_F(UserFunctionsTest, ChainsNestUpToTheLimit) {
    const int deepest = TOrbCalcExpression::MaxCalcDepth - 1;  // plus the outermost calculation
    const std::string nested = "Calculations nested too deeply";
    const struct {
        int Count;
        std::string First;
        std::string Expected;
    } cases[] = {
        {1000, "1", "1000"},
        {deepest, "1", std::to_string(deepest)},
        {deepest, DeepestConversion(), std::to_string(deepest)},
        {deepest + 1, "1", nested},
        {20000, "1", nested},
    };
    RunOnStack(kChainStack, [&] {
        for (const auto& c : cases) {
            Define(Chain(c.Count, c.First));
            const std::string call = "g" + std::to_string(c.Count - 1) + "()";
            const std::string error = ErrorOf(call);
            EXPECT_EQ(error.empty() ? Parser.Calculate(call).AsString() : error, c.Expected) << c.Count;
            ExpectStateRestored();
        }
        EXPECT_EQ(Parser.Calculate("g5() * 2").AsInteger(), 12);
    });
}

// A cancellation deep inside a chain unwinds every call and leaves the
// arguments and the trail as they were.
TEST_F(UserFunctionsTest, CancellationInsideBodiesRestoresTheState) {
    Define(Chain(50));
    Functions.Definitions.Add("outer= g49() + var1");
    Parser.OnProgress = [this](TObject*) {
        if (Functions.CallTrail.rfind("(g10)", 0) == 0) Parser.Cancel();
    };
    EXPECT_EQ(ErrorOf("outer(7)"), "Calculation cancelled");
    ExpectStateRestored();
    Parser.OnProgress = nullptr;
    EXPECT_EQ(Parser.Calculate("outer(7)").AsInteger(), 57);
}

TEST_F(UserFunctionsTest, RefusalWithoutAListenerStillFails) {
    Functions.OnMessage = nullptr;
    Define({"f= f(var1)"});
    EXPECT_NE(ErrorOf("f(1)").find("\"f\""), std::string::npos);
    ExpectStateRestored();
}

// The arguments and the chain of calls form a stack while bodies run. (The
// right operand of an operator is calculated before the left one.)
class ProbedFunctions : public TOrbUserFunctions {
public:
    using TOrbUserFunctions::TOrbUserFunctions;
    bool ParserMethodIdentification(const std::string& AName) override {
        return AName == "probe" || TOrbUserFunctions::ParserMethodIdentification(AName);
    }
    Variant ParserCalcOperand(const std::string& AName, const Variant& PrmList, int PrmCount) override {
        if (AName != "probe") return TOrbUserFunctions::ParserCalcOperand(AName, PrmList, PrmCount);
        Trails.push_back(CallTrail + " " + (CurrentParams.IsEmpty() ? "-" : CurrentParams[0].AsString()));
        return int32_t{0};
    }
    std::vector<std::string> Trails;
};

TEST(UserFunctionsState, CallsStackTheirArgumentsAndNames) {
    TOrbCalcExpression parser(nullptr);
    ProbedFunctions functions(nullptr);
    functions.Connect(&parser);
    functions.Definitions.Add("Outer= probe() + Inner(var1 * 2) + probe()");
    functions.Definitions.Add("inner= probe()");
    parser.Calculate("probe() + OUTER(3)");
    EXPECT_EQ(functions.Trails, (std::vector<std::string>{"(OUTER) 3", "(Inner)(OUTER) 6", "(OUTER) 3", " -"}));
    EXPECT_TRUE(functions.CurrentParams.IsEmpty());
    EXPECT_EQ(functions.CallTrail, "");
}

TEST(UserFunctionsState, ParseErrorsOfABodyAreLogged) {
    TOrbCalcExpression parser(nullptr);
    TOrbUserFunctions functions(nullptr);
    functions.Connect(&parser);
    functions.Definitions.Add("bad= 1+");
    EXPECT_THROW(parser.Calculate("bad()"), EParseException);
    ASSERT_EQ(parser.Messages.Count(), 1);
    EXPECT_EQ(parser.Messages[0].substr(0, 24), "Error: Operand expected ");
    EXPECT_EQ(functions.CallTrail, "");
}

TEST(UserFunctionsConnect, EitherSideMayGoFirst) {
    {
        TOrbCalcExpression parser(nullptr);
        {
            TOrbUserFunctions functions(nullptr);
            functions.Connect(&parser);
            functions.Definitions.Add("one= 1");
            EXPECT_EQ(parser.Calculate("one()").AsInteger(), 1);
        }
        EXPECT_FALSE(parser.OnMethodIdentification);
        EXPECT_FALSE(parser.OnCalcOperand);
    }
    TComponent owner(nullptr);
    auto* functions = new TOrbUserFunctions(&owner);
    auto* parser = new TOrbCalcExpression(&owner);
    functions->Connect(parser);
    delete parser;
    EXPECT_EQ(functions->Parser(), nullptr);
}

}  // namespace
