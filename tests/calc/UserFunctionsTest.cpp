#include "orbcalc/calc/OrbUserFunctions.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
    "div= var1 / var2", "sq= var1*var1",    "h= sq(var1)+sq(var2)", "k= sq(var2)", "outer= inner(var1 + 1)",
    "inner= var1 * 10", "three= 3",         "not a definition",     "empty=",      "z= var0",
    "w= var1x",         "q= 'var3' + var1",
};

TEST_F(UserFunctionsTest, CalculatesDefinitionsAndBuiltIns) {
    const struct {
        const char* Text;
        Variant Expected;
    } cases[] = {
        {"div(5, 3)", 5.0 / 3.0},
        {"div(6, 3)", 2.0},
        {"div(6, 3, 99)", 2.0},  // more arguments than its varN are ignored
        {"DIV(1, 4)", 0.25},
        {"h(3, 4)", int32_t{25}},
        {"k(1, 5)", int32_t{25}},   // var2 of k's own call
        {"outer(1)", int32_t{20}},  // the argument var1 + 1 is the caller's
        {"three() + three", int32_t{6}},
        {"q('x')", std::string("var3x")},  // a varN in a string is not counted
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
        {"div(1)", "Calc Operand Error: div takes 2 arguments, not 1"},
        {"var1", "Error: Unknown method or variable \"var1\" !"},
        {"z(1)", "Error: Unknown method or variable \"var0\" !"},
        {"empty + 1", "Error: Unknown method or variable \"empty\" !"},
        {"w(1)", "Error: Unknown method or variable \"var1x\" !"},  // only var and digits is an argument
        {"sum('a')", "Invalid variant type conversion"},
        {"abs('x')", "Invalid variant type conversion"},
        {"h(1, div(1, 0))", "Floating point division by zero"},
        {"sq(div(1))", "Calc Operand Error: div takes 2 arguments, not 1"},
        {"k(1)", "Calc Operand Error: k takes 2 arguments, not 1"},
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
        {"floor(-2.5)", "int:-3"},
        {"ceil(-2.5)", "int:-2"},
        {"ceil('2.1')", "int:3"},
        {"floor(10^10 + 0.5)", "dbl:10000000000"},
        {"mod(-7, 3)", "int:-1"},
        {"mod(7, -3)", "int:1"},
        {"mod(7.5, 2)", "dbl:1.5"},
        {"mod(-6.5, 0.5)", "dbl:0"},  // no negative zero
        {"mod(-2147483647-1, -1)", "int:0"},
        {"mod(5, 0)", "!Floating point division by zero"},
        {"mod(0, 0)", "!Floating point division by zero"},
        {"mod(0.5, 0.0)", "!Floating point division by zero"},
        {"mod(1, 'x')", "!Invalid variant type conversion"},
        {"fact(0)", "int:1"},
        {"fact(10/2)", "int:120"},
        {"fact(12)", "int:479001600"},
        {"fact(13)", "dbl:6227020800"},
        {"round(fact(170) / 10^300)", "int:7257416"},
        {"fact(171)", "!Floating point overflow"},
        {"fact(10^300)", "!Floating point overflow"},
        {"fact(-1)", "!Invalid floating point operation"},
        {"fact(2.5)", "!Invalid floating point operation"},
        {"deg(pi) = 180", "bool:true"},
        {"rad(180) = pi", "bool:true"},
        {"deg(10^308)", "!Floating point overflow"},
        {"e", "dbl:2.71828182845905"},
        {"mod(1)", "!Calc Operand Error: mod takes 2 arguments, not 1"},
        {"e(1)", "!Calc Operand Error: e takes no arguments, not 1"},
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

// Definitions with named arguments: inside the body those names (which
// shadow functions of the same names) and varN are the arguments, and a
// call must give as many as the names.
TEST_F(UserFunctionsTest, NamedArguments) {
    Define({"hyp(x, y)= sqrt(x*x + y*y)", "twice( n )= n * 2", "mixed(a, b)= a - var2", "shadow(sqrt)= sqrt(9) * 2",
            "Upper(Xx)= xX + 1", "shadow2(pi)= pi * 2", "zero()= 5", "outer(x)= twice(x + 1) + x", "leak(x)= inner()",
            "inner= x", "variance(a)= a * a", "h= variance(3) + var1", "calls(x)= h(x)"});
    const struct {
        const char* Text;
        const char* Shown;
    } cases[] = {
        {"hyp(3, 4)", "dbl:5"},
        {"twice(4)", "int:8"},
        {"mixed(5, 2)", "int:3"},
        {"shadow(3)", "!Calc Operand Error: sqrt takes no arguments, not 1"},  // the argument, not the function
        {"upper(1)", "int:2"},
        {"shadow2(3)", "int:6"},
        {"zero() + zero", "int:10"},
        {"outer(3)", "int:11"},  // twice's own n; the argument x + 1 is outer's
        {"calls(1)", "int:10"},  // variance is a function, not an argument
        {"hyp(1, 2, 3)", "!Calc Operand Error: hyp takes 2 arguments, not 3"},
        {"HYP(1)", "!Calc Operand Error: HYP takes 2 arguments, not 1"},
        {"twice(1, 2)", "!Calc Operand Error: twice takes 1 argument, not 2"},
        {"zero(1)", "!Calc Operand Error: zero takes no arguments, not 1"},
        {"leak(1)", "!Error: Unknown method or variable \"x\" !"},  // an argument is its body's only
        {"x", "!Error: Unknown method or variable \"x\" !"},
    };
    for (const auto& c : cases) {
        const std::string shown = orb::test::Show([&] { return Parser.Calculate(c.Text); });
        // An error as far as it is given (its place in the text follows).
        EXPECT_EQ(c.Shown[0] == '!' ? shown.substr(0, strlen(c.Shown)) : shown, c.Shown) << c.Text;
        ExpectStateRestored();
    }
}

TEST(UserFunctionsLines, SplitDefinitionLine) {
    const struct {
        const char* Line;
        bool Defines;
        std::string Name;
        std::vector<std::string> Params;
        std::string Body;
    } cases[] = {
        {"hyp(x, y)= sqrt(x)", true, "hyp", {"x", "y"}, " sqrt(x)"},
        {" pad =1", true, "pad", {}, "1"},
        {"f()= 1", true, "f", {}, " 1"},
        {"f( )= 1", true, "f", {}, " 1"},
        {"g= h(1)= 2", true, "g", {}, " h(1)= 2"},
        {"k(_a1,b2 ) = a", true, "k", {"_a1", "b2"}, " a"},
        {"f= ", true, "f", {}, " "},
        {"f=", false, "", {}, ""},
        {"f(x)=", false, "", {}, ""},
        {"no equals", false, "", {}, ""},
        {"= 1", false, "", {}, ""},
        {"(x)= 1", false, "", {}, ""},
        {"f(x= 1", false, "", {}, ""},
        {"f(1)= 2", false, "", {}, ""},
        {"f(x, x)= 1", false, "", {}, ""},
        {"f(x, X)= 1", false, "", {}, ""},
        {"f(x,)= 1", false, "", {}, ""},
        {"f(a b)= 1", false, "", {}, ""},
        {"f((x))= 1", false, "", {}, ""},
        {"f(x) y= 1", false, "", {}, ""},
        {"f(var1)= 1", false, "", {}, ""},  // would clash with the first argument by number
    };
    for (const auto& c : cases) {
        std::string name = "-", body = "-";
        std::vector<std::string> params = {"-"};
        ASSERT_EQ(TOrbUserFunctions::SplitDefinitionLine(c.Line, name, params, body), c.Defines) << c.Line;
        if (!c.Defines) {
            EXPECT_EQ(name + body + params[0], "---") << c.Line;
            continue;
        }
        EXPECT_EQ(name, c.Name) << c.Line;
        EXPECT_EQ(params, c.Params) << c.Line;
        EXPECT_EQ(body, c.Body) << c.Line;
    }
}

// ans is the owner's value only when asked for, and a definition wins.
TEST_F(UserFunctionsTest, AnsAnswersTheOwnersValue) {
    Define({"plus(x)= ans + x"});
    EXPECT_EQ(ErrorOf("ans").substr(0, 41), "Error: Unknown method or variable \"ans\" !");
    Functions.AnswersAns = true;
    EXPECT_EQ(orb::test::Show([&] { return Parser.Calculate("ans"); }), "int:0");
    Functions.Ans = 2.5;
    EXPECT_EQ(orb::test::Show([&] { return Parser.Calculate("ANS * 2 + plus(1)"); }), "dbl:8.5");
    EXPECT_EQ(ErrorOf("ans(1)"), "Calc Operand Error: ans takes no arguments, not 1");
    Define({"Ans= 7"});
    EXPECT_EQ(Parser.Calculate("ans").AsInteger(), 7);
}

TEST_F(UserFunctionsTest, ADefinitionWinsOverABuiltIn) {
    Define({"sqrt= var1 * 2", "PI= 3", "f= sqrt(var1) + pi", "mod(a, b)= a + b", "E= 10"});
    EXPECT_EQ(Parser.Calculate("sqrt(8)").AsInteger(), 16);
    EXPECT_EQ(Parser.Calculate("f(1)").AsInteger(), 5);
    EXPECT_EQ(Parser.Calculate("ln(1)").AsDouble(), 0.0);
    EXPECT_EQ(Parser.Calculate("mod(7, 3) + e").AsInteger(), 20);
}

// Every built-in is listed as it is called, and answers to that name.
TEST_F(UserFunctionsTest, BuiltInNamesAreCallable) {
    const std::vector<std::string> calls = TOrbUserFunctions::BuiltInNames();
    for (const char* call :
         {"sum(X1, X2 ... Xn)", "abs(X)", "floor(X)", "ceil(X)", "mod(A, B)", "fact(N)", "deg(X)", "rad(X)", "pi", "e"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    for (const std::string& call : calls)
        EXPECT_TRUE(Functions.ParserMethodIdentification(call.substr(0, call.find('(')))) << call;
}

TEST_F(UserFunctionsTest, LookupFollowsTheNameValueRules) {
    Define({"Twice= var1 * 2", "twice= var1 * 3", "sum= 42", " pad = 1", "abs=", "g(x= 1", "g= 2", "n=", "n= 3"});
    EXPECT_EQ(Parser.Calculate("twice(5)").AsInteger(), 10);   // the first line wins, case ignored
    EXPECT_EQ(Parser.Calculate("sum(1, 2)").AsInteger(), 42);  // a definition overrides sum
    EXPECT_EQ(Parser.Calculate("abs(-1)").AsDouble(), 1.0);    // an empty body defines nothing
    EXPECT_EQ(Parser.Calculate("pad").AsInteger(), 1);         // the name is trimmed
    // A line that defines nothing leaves the name to a later line.
    EXPECT_EQ(Parser.Calculate("g + n").AsInteger(), 5);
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
