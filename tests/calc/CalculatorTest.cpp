#include "orbcalc/calc/OrbCalcEx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/calc/PlainRouteCalc.h"
#include "tests/support/ShowValue.h"

namespace orb {
namespace {

using test::Show;

class CalcTest : public ::testing::Test {
protected:
    // Plain: the calculator goes by the plain route instead of its fast ways.
    explicit CalcTest(bool Plain = false)
        : owned(Plain ? std::make_unique<test::TPlainRouteCalc>(nullptr)
                      : std::make_unique<TOrbCalcExpression>(nullptr)),
          calc(*owned) {}
    void SetUp() override {
        saved = DecimalSeparator();
        SetDecimalSeparator('.');
    }
    void TearDown() override { SetDecimalSeparator(saved); }

    std::string Prefix(const std::string& Form) {
        return Show([&] { return calc.CalculatePrefix(Form); });
    }

    // f, g and h are methods; f answers with the sum of its arguments' count
    // and the list of what it was given.
    void KnowMethods() {
        calc.OnMethodIdentification = [](const std::string& Name) {
            return Name == "f" || Name == "F" || Name == "g" || Name == "h";
        };
    }

    std::unique_ptr<TOrbCalcExpression> owned;
    TOrbCalcExpression& calc;
    char saved = '.';
};

// The tables run both ways, so that the fast arithmetic is checked against
// the Variant operations of the plain route, values and error texts alike.
class CalcRouteTest : public CalcTest, public ::testing::WithParamInterface<bool> {
protected:
    CalcRouteTest() : CalcTest(GetParam()) {}
};

std::string RouteName(const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Plain" : "Fast"; }
INSTANTIATE_TEST_SUITE_P(Routes, CalcRouteTest, ::testing::Values(false, true), RouteName);

// The operator rows and the value rules as the calculator applies them;
// each row gives the expression as typed and its prefix form.
struct ValueCase {
    const char* Infix;
    const char* PrefixForm;
    const char* Expected;
};

const ValueCase kValueCases[] = {
    {"1+2*3", "+ , 2 * , 2 3 2 1 ", "int:7"},
    {"(1+2)*3", "* , 2 3 + , 2 2 1 ", "int:9"},
    {"1+2*3+4", "+ , 2 4 + , 2 * , 2 3 2 1 ", "int:11"},
    {"7/2", "/ , 2 2 7 ", "dbl:3.5"},
    {"6/3", "/ , 2 3 6 ", "dbl:2"},
    {"2147483647+1", "+ , 2 1 2147483647 ", "dbl:2147483648"},
    {"65536*65536", "* , 2 65536 65536 ", "dbl:4294967296"},
    {"'1'+2", "+ , 2 2 '1' ", "dbl:3"},
    {"2+'1'", "+ , 2 '1' 2 ", "dbl:3"},
    {"'a'+'b'", "+ , 2 'b' 'a' ", "str:ab"},
    {"'a'-'b'", "- , 2 'b' 'a' ", "!Invalid variant type conversion"},
    {"'3' and '5'", "and , 2 '5' '3' ", "int:1"},
    {"5 and 3", "and , 2 3 5 ", "int:1"},
    {"5 or 3", "or , 2 3 5 ", "int:7"},
    {"5 xor 3", "xor , 2 3 5 ", "int:6"},
    {"true and false", "and , 2 false , 0 true , 0 ", "bool:false"},
    {"true xor true", "xor , 2 true , 0 true , 0 ", "bool:false"},
    {"true+1", "+ , 2 1 true , 0 ", "int:0"},
    {"true+true", "+ , 2 true , 0 true , 0 ", "dbl:-2"},
    {"true = -1", "= , 2 - , 1 1 true , 0 ", "bool:true"},
    {"not 5", "not , 1 5 ", "int:-6"},
    {"-true", "- , 1 true , 0 ", "int:1"},
    {"'a' < 'b'", "< , 2 'b' 'a' ", "bool:true"},
    {"'B' < 'a'", "< , 2 'a' 'B' ", "bool:true"},
    {"'ab' > 'a'", "> , 2 'a' 'ab' ", "bool:true"},
    {"'10' < '9'", "< , 2 '9' '10' ", "bool:true"},
    {"10 < '9'", "< , 2 '9' 10 ", "bool:false"},
    {"2 >= 2", ">= , 2 2 2 ", "bool:true"},
    {"3 <= 2", "<= , 2 2 3 ", "bool:false"},
    {"1 <> 1.0", "<> , 2 1.0 1 ", "bool:false"},
    {"null = null", "= , 2 null , 0 null , 0 ", "bool:true"},
    {"null < 1", "< , 2 1 null , 0 ", "bool:true"},
    {"null = 0", "= , 2 0 null , 0 ", "bool:false"},
    {"'a' > null", "> , 2 null , 0 'a' ", "bool:true"},
    {"null + 1", "+ , 2 1 null , 0 ", "null"},
    {"1/0", "/ , 2 0 1 ", "!Floating point division by zero"},
    {"0/0", "/ , 2 0 0 ", "!Invalid floating point operation"},
    {"TRUE or FALSE", "or , 2 FALSE , 0 TRUE , 0 ", "bool:true"},
    {"not true or false", "or , 2 false , 0 not , 1 true , 0 ", "bool:false"},
    {"1 < 2 = true", "= , 2 true , 0 < , 2 2 1 ", "bool:true"},
    {"-(1+2)", "- , 1 + , 2 2 1 ", "int:-3"},
    // The smallest integer negated leaves the range, as a subtraction does.
    {"-(-2147483647-1)", "- , 1 - , 2 1 - , 1 2147483647 ", "dbl:2147483648"},
    {"1.5*2", "* , 2 2 1.5 ", "dbl:3"},
    // A number may end in its point at the end of a text.
    {"1.", "1.0 ", "dbl:1"},
    {"2*1.", "* , 2 1.0 2 ", "dbl:2"},
    {"2*1.5.", "* , 2 1.5.0 2 ", "!'1.5.0' is not a valid floating point value"},
    {"true(5)", "true , 1 5 ", "bool:true"},
    {"null", "null , 0 ", "null"},
    {"'it''s'", "'it''s' ", "str:it's"},
    {"1 not 2", "not , 2 2 1 ", "!Calc Operand Error: It's impossible to calc operand or method or variable \"not\""},
    // powers
    {"2^10", "^ , 2 10 2 ", "dbl:1024"},
    {"2^3 = 8", "= , 2 8 ^ , 2 3 2 ", "bool:true"},
    {"2^3^2", "^ , 2 2 ^ , 2 3 2 ", "dbl:64"},
    {"-2^2", "^ , 2 2 - , 1 2 ", "dbl:4"},
    {"(-2)^3", "^ , 2 3 - , 1 2 ", "dbl:-8"},
    {"(-8)^3", "^ , 2 3 - , 1 8 ", "dbl:-512"},
    {"0^2", "^ , 2 2 0 ", "dbl:0"},
    {"0^0", "^ , 2 0 0 ", "dbl:1"},
    {"0^-1", "^ , 2 - , 1 1 0 ", "!Floating point division by zero"},
    {"(-2)^0.5", "^ , 2 0.5 - , 1 2 ", "!Invalid floating point operation"},
    {"2^0.5", "^ , 2 0.5 2 ", "dbl:1.4142135623731"},
    {"10^400", "^ , 2 400 10 ", "!Floating point overflow"},
    {"2^null", "^ , 2 null , 0 2 ", "!Invalid variant type conversion"},
};

TEST_P(CalcRouteTest, PrefixFormsEvaluate) {
    for (const ValueCase& c : kValueCases) {
        EXPECT_EQ(Prefix(c.PrefixForm), c.Expected) << c.Infix << "  as  " << c.PrefixForm;
    }
}

TEST_F(CalcTest, OnlyTheFirstTermIsRead) {
    int position = 1;
    const std::string form = "+ , 2 2 1 x y ";
    EXPECT_EQ(calc.CalcOperand(form, position).AsInteger(), 3);
    EXPECT_EQ(position, 10);  // just after the term
    EXPECT_EQ(Prefix("1 2 "), "int:1");
    position = 3;
    EXPECT_TRUE(calc.CalcOperand("   ", position).IsEmpty());
    EXPECT_EQ(position, 3);  // nothing read, nothing moved
}

TEST_P(CalcRouteTest, PrefixErrorsArePositionedInTheForm) {
    KnowMethods();
    const char* const noValue = "!Calc Operand Error: It's impossible to calc operand or method or variable ";
    struct Case {
        const char* Form;
        std::string Expected;
    };
    const Case cases[] = {
        {"x ", "!Error: Unknown method or variable \"x\" ! (1:0)"},
        {"+ , 2 x 1 ", "!Error: Unknown method or variable \"x\" ! (1:6)"},
        {"+ , 2 1 x ", "!Error: Unknown method or variable \"x\" ! (1:8)"},
        {"true , x ", "!Error: Param count expected but \"x\" ! (1:7)"},
        {"true , ", "!Error: Param count expected but \"\" ! (1:6)"},
        {"- , 1 \t ", "!Error: Impossible term \"\t\" for calculate string! (1:6)"},
        {"\xA0 ", "!Error: Impossible term \"\xA0\" for calculate string! (1:0)"},
        {"not , 2 1 2 ", std::string(noValue) + "\"not\""},
        {"f , 1 2 ", std::string(noValue) + "\"f\""},  // no OnCalcOperand
        {"pi , 0 ", "!Error: Unknown method or variable \"pi\" ! (1:1)"},
        {"2147483648 ", "!'2147483648' is not a valid integer value"},
        {"1.2.3 ", "!'1.2.3' is not a valid floating point value"},
        {"+ , 2 1 ", "!Invalid variant operation"},  // the left operand is missing
        {"'open ", "!Error: End of string not found. (1:6)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Prefix(c.Form), c.Expected) << c.Form;
    calc.AddConstant("pi");
    EXPECT_EQ(Prefix("pi , 0 "), std::string(noValue) + "\"pi\"");  // a constant without a value
}

TEST_F(CalcTest, FloatWordsUseThePointUnderEveryLocale) {
    SetDecimalSeparator(',');
    EXPECT_EQ(Prefix("1.5 "), "dbl:1,5");
    EXPECT_EQ(Prefix("1.2.3 "), "!'1,2,3' is not a valid floating point value");
}

TEST_P(CalcRouteTest, MethodsGetTheirArgumentsInWrittenOrder) {
    KnowMethods();
    std::vector<std::string> calls;
    calc.OnCalcOperand = [&](const std::string& Name, const Variant& PrmList, int PrmCount) {
        std::string call = Name + "[" + std::to_string(PrmList.ArrayLowBound()) + ".." +
                           std::to_string(PrmList.ArrayHighBound()) + "]";
        for (int i = 0; i < PrmCount; ++i) call += " " + PrmList[i].AsString();
        calls.push_back(call);
        return Variant(PrmCount);
    };
    // F(g(1), 2, h) and a name that has no comma after it at all.
    EXPECT_EQ(Prefix("F , 3 g , 1 1 2 h , 0 "), "int:3");
    EXPECT_EQ(Prefix("h "), "int:0");
    const std::vector<std::string> expected = {"g[0..0] 1", "h[0..-1]", "F[0..2] 1 2 0", "h[0..-1]"};
    EXPECT_EQ(calls, expected);
}

TEST_P(CalcRouteTest, AFormThatEndsEarlyLeavesOperandsEmpty) {
    KnowMethods();
    int seenHigh = 0;
    bool restEmpty = true;
    calc.OnCalcOperand = [&](const std::string&, const Variant& PrmList, int PrmCount) {
        seenHigh = PrmList.ArrayHighBound();
        for (int i = 1; i < 5 && i < PrmCount; ++i) restEmpty = restEmpty && PrmList[i].IsEmpty();
        return Variant(PrmList[0]);
    };
    // A count far beyond the words of the form costs nothing.
    EXPECT_EQ(Prefix("f , 2000000000 7 "), "int:7");
    EXPECT_EQ(seenHigh, 1999999999);
    EXPECT_TRUE(restEmpty);
    EXPECT_EQ(Prefix("true , 2000000000 "), "bool:true");
    EXPECT_EQ(Prefix("+ , 2 f , 3 1 "), "!Invalid variant operation");
}

// Whether two values are the same to the bit: kind, a double's bits (NaN
// payloads included), a string's text, an array's bounds and elements.
bool Identical(const Variant& A, const Variant& B) {
    if (A.VarType() != B.VarType()) return false;
    switch (A.VarType()) {
        case Variant::Kind::Empty:
        case Variant::Kind::Null: return true;
        case Variant::Kind::Double:
            return std::bit_cast<uint64_t>(A.AsDouble()) == std::bit_cast<uint64_t>(B.AsDouble());
        case Variant::Kind::Array:
            if (A.ArrayLowBound() != B.ArrayLowBound() || A.ArrayHighBound() != B.ArrayHighBound()) return false;
            for (int i = A.ArrayLowBound(); i <= A.ArrayHighBound(); ++i)
                if (!Identical(A[i], B[i])) return false;
            return true;
        default: return A.AsString() == B.AsString();
    }
}

// Every value an owner can give passes the evaluation's stacks unchanged,
// interpreted or compiled, as a result and as an argument; NaNs keep their
// payloads, those whose bits the stacks use for other kinds too. The
// operators give what the Variant operations give.
TEST_P(CalcRouteTest, EveryValuePassesTheStacksExactly) {
    const auto bits = [](uint64_t Bits) { return Variant(std::bit_cast<double>(Bits)); };
    Variant array = VarArrayCreate(1, 2);
    array[1] = "x";
    array[2] = bits(0xFFF9000000000002);
    const Variant values[] = {
        Variant::Null(),
        0,
        -1,
        std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int32_t>::max(),
        true,
        false,
        0.0,
        -0.0,
        1.5,
        1e300,
        std::numeric_limits<double>::infinity(),
        bits(0x7FF8000000000000),
        bits(0xFFF8000000000000),
        bits(0xFFF9000000000000),
        bits(0xFFF9000412345678),
        bits(0xFFF9FFFFFFFFFFFF),
        bits(0x7FF0000000000001),
        "",
        "ab",
        std::string(100, 's'),
        array,
    };
    Variant current;
    calc.OnMethodIdentification = [](const std::string& Name) { return Name == "v" || Name == "same"; };
    calc.OnCalcOperand = [&](const std::string& Name, const Variant& PrmList, int) {
        return Name == "v" ? current : Variant(PrmList[0]);
    };
    const std::function<Variant(const std::string&)> calculate = [&](const std::string& Text) {
        return calc.Calculate(Text);
    };
    const std::function<Variant(const std::string&)> evaluate = [&](const std::string& Text) {
        return calc.Evaluate(calc.Compile(Text));
    };
    struct Operation {
        const char* Text;
        Variant (*Expected)(const Variant& V);
    };
    const Operation operations[] = {
        {"v + 1", [](const Variant& V) { return VarAdd(V, 1); }},
        {"2.5 * v", [](const Variant& V) { return VarMul(2.5, V); }},
        {"v / v", [](const Variant& V) { return VarDiv(V, V); }},
        {"-v", [](const Variant& V) { return VarNeg(V); }},
        {"v = 1", [](const Variant& V) { return Variant(VarCompare(V, 1) == 0); }},
    };
    for (const Variant& value : values) {
        current = value;
        for (const auto& compute : {calculate, evaluate}) {
            SCOPED_TRACE(Show([&] { return value; }));
            EXPECT_TRUE(Identical(compute("v"), value));
            EXPECT_TRUE(Identical(compute("same(v, 2)"), value));
            EXPECT_TRUE(Identical(compute("same(same(v, 2), 'x' + 'y')"), value));
            for (const Operation& o : operations)
                EXPECT_EQ(Show([&] { return compute(o.Text); }), Show([&] { return o.Expected(value); })) << o.Text;
        }
    }
}

TEST_P(CalcRouteTest, DeepFormsEvaluateWithoutNativeRecursion) {
    const int n = 200000;
    std::string chain;
    for (int i = 0; i < n; ++i) chain += "+ , 2 1 ";  // 1+1+...+1, left-associated
    chain += "1 ";
    EXPECT_EQ(Prefix(chain), "int:" + std::to_string(n + 1));
    std::string negations;
    for (int i = 0; i < n; ++i) negations += "- , 1 ";
    EXPECT_EQ(Prefix(negations + "5 "), "int:5");
    // The right-hand nesting too: 1-(1-(1-...)), an even number of times.
    std::string right;
    for (int i = 0; i < n; ++i) right += "- , 2 ";
    for (int i = 0; i <= n; ++i) right += "1 ";
    EXPECT_EQ(Prefix(right), "int:1");
}

// A descendant that replaces CalcOperation sees every name once.
class CountingCalc : public TOrbCalcExpression {
public:
    using TOrbCalcExpression::TOrbCalcExpression;
    Variant CalcOperation(const std::string& Name, const Variant& PrmList, int PrmCount, TNameKind Kind) override {
        Names += Name + "/" + std::to_string(PrmCount) + " ";
        if (Name == "+" && PrmCount == 2) return Variant(10);
        return TOrbCalcExpression::CalcOperation(Name, PrmList, PrmCount, Kind);
    }
    std::string Names;
};

TEST_F(CalcTest, DescendantsReplaceOperations) {
    CountingCalc counting(nullptr);
    EXPECT_EQ(counting.CalculatePrefix("* , 2 + , 2 2 1 true , 0 ").AsInteger(), -10);
    EXPECT_EQ(counting.Names, "+/2 true/0 */2 ");
}

// The evaluation joins strings in place in the array it lent; a descendant
// that keeps a copy of the operands still sees them as they were.
class CopyingCalc : public TOrbCalcExpression {
public:
    using TOrbCalcExpression::TOrbCalcExpression;
    Variant CalcOperation(const std::string& Name, const Variant& PrmList, int PrmCount, TNameKind Kind) override {
        const Variant kept = PrmList;
        Variant result = TOrbCalcExpression::CalcOperation(Name, PrmList, PrmCount, Kind);
        if (PrmCount == 2) Seen += kept[1].AsString() + "|";
        return result;
    }
    std::string Seen;
};

TEST_F(CalcTest, JoiningInPlaceLeavesCopiesAlone) {
    CopyingCalc copying(nullptr);
    EXPECT_EQ(Show([&] { return copying.Calculate("'a'+'b'+'c'+'d'"); }), "str:abcd");
    EXPECT_EQ(copying.Seen, "a|ab|abc|");
    std::string join = "'x'";
    for (int i = 0; i < 1000; ++i) join += "+'y'";
    EXPECT_EQ(Show([&] { return calc.Calculate(join); }), "str:x" + std::string(1000, 'y'));
}

TEST_F(CalcTest, HandlersMayCalculateAgain) {
    KnowMethods();
    int depth = 0;
    calc.OnCalcOperand = [&](const std::string& Name, const Variant& PrmList, int) -> Variant {
        if (Name != "f") return Variant();
        // f(x) = x * 2 computed by a nested calculation on the same component
        ++depth;
        const Variant inner = calc.CalculatePrefix("* , 2 2 " + PrmList[0].AsString() + " ");
        --depth;
        return inner;
    };
    EXPECT_EQ(Prefix("+ , 2 f , 1 f , 1 3 1 "), "int:13");
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(Prefix("+ , 2 g , 0 1 "),
              "!Calc Operand Error: It's impossible to calc operand or method or variable \"g\"");
}

TEST_F(CalcTest, ErrorsFormTheirMessages) {
    try {
        calc.CalcError("Boom!", "ab\r\ncd", 6);
        FAIL();
    } catch (const ECalcExprException& e) {
        EXPECT_STREQ(e.what(), "Error: Boom! (2:0)");
    }
    try {
        calc.OperandError("nothing");
        FAIL();
    } catch (const ECalcOperandException& e) {
        EXPECT_STREQ(e.what(), "Calc Operand Error: nothing");
    }
    // Ordinary exceptions of the calculator family, not silent ones.
    static_assert(std::is_base_of_v<EOrbCalculateException, ECalcExprException>);
    static_assert(std::is_base_of_v<EOrbCalculateException, ECalcOperandException>);
    static_assert(!std::is_base_of_v<EAbort, EOrbCalculateException>);
    EXPECT_EQ(calc.Messages.Count(), 0);
}

}  // namespace
}  // namespace orb

namespace orb {
namespace {

// ---- whole calculations, from the text as typed ----

std::string CalcShow(TOrbCalcExpression& Calc, const std::string& Text) {
    return Show([&] { return Calc.Calculate(Text); });
}

TEST_P(CalcRouteTest, ExpressionsCalculate) {
    for (const ValueCase& c : kValueCases) EXPECT_EQ(CalcShow(calc, c.Infix), c.Expected) << c.Infix;
}

struct TextCase {
    const char* Text;
    const char* Expected;
};
// Texts as typed, with their value or error.
const TextCase kWholeTextCases[] = {
    {"x", "!Error: Unknown method or variable \"x\" ! (1:0)"},
    {"1+x", "!Error: Unknown method or variable \"x\" ! (1:6)"},
    {"x+1", "!Error: Unknown method or variable \"x\" ! (1:8)"},
    {"1)", "!Error: Operand or end of source expected! (1:0)"},
    {"1 + 2 then", "!Error: Operand or end of source expected! (1:4)"},
    {"1 // note", "!Error: Operand or end of source expected! (1:0)"},
    {"2,5", "!Error: Operand or end of source expected! (1:0)"},
    {"1\r\n+ 22 )", "!Error: Operand or end of source expected! (2:3)"},
    {"1+2  \r\n\r\n ", "int:3"},
    {"1+\r\n2", "int:3"},
    {"'a'", "str:a"},
    {"2147483648", "!'2147483648' is not a valid integer value"},
    {"1.2.3", "!'1.2.3' is not a valid floating point value"},
    {"1 not 2", "!Calc Operand Error: It's impossible to calc operand or method or variable \"not\""},
    {"\t", "!Error: Impossible term \"\t\" for calculate string! (1:0)"},
};

TEST_P(CalcRouteTest, WholeTextMustBeOneExpression) {
    for (const TextCase& c : kWholeTextCases) EXPECT_EQ(CalcShow(calc, c.Text), c.Expected) << c.Text;
    EXPECT_EQ(calc.Messages.Count(), 0) << "calculator errors are not logged";
}

TEST_P(CalcRouteTest, ParseErrorsAreLoggedAndSilent) {
    struct Case {
        const char* Text;
        const char* Logged;
    };
    const Case cases[] = {
        {"", "Error: Operand expected (1:0)"},
        {"1+", "Error: Operand expected (1:2)"},
        {"(1+2", "Error: Closing bracket expected (1:4)"},
        {"1 2", "Error: Operation expected (1:1)"},
    };
    for (const Case& c : cases) {
        calc.Messages.Clear();
        EXPECT_THROW(calc.Calculate(c.Text), EParseException) << c.Text;
        ASSERT_EQ(calc.Messages.Count(), 1) << c.Text;
        EXPECT_EQ(calc.Messages[0], c.Logged);
    }
}

TEST_F(CalcTest, LocaleSeparatorDoesNotChangeTheDecimalPoint) {
    SetDecimalSeparator(',');
    EXPECT_EQ(CalcShow(calc, "1.5"), "dbl:1,5");
    EXPECT_EQ(CalcShow(calc, "7/2"), "dbl:3,5");
}

TEST_F(CalcTest, OwnerIsAskedOnceInEachStage) {
    std::vector<std::string> asked;
    calc.OnMethodIdentification = [&](const std::string& Name) {
        asked.push_back(Name);
        return Name == "f";
    };
    EXPECT_EQ(CalcShow(calc, "f(1)"),
              "!Calc Operand Error: It's impossible to calc operand or method or variable \"f\"");
    EXPECT_EQ(asked, (std::vector<std::string>{"f", "f"}));
    EXPECT_EQ(CalcShow(calc, "TRUE or FALSE"), "bool:true");  // constants never reach the owner
    EXPECT_EQ(asked.size(), 2u);
}

// An owner with functions written as expressions over var1, var2 ..., each
// calculated by the same component while the calling expression waits.
class FunctionOwner {
public:
    explicit FunctionOwner(TOrbCalcExpression& Calc) : calc(Calc) {
        calc.OnMethodIdentification = [this](const std::string& Name) {
            if (Name.rfind("var", 0) == 0 && !params.IsEmpty())
                return std::stoi(Name.substr(3)) - 1 <= params.ArrayHighBound();
            return bodies.count(Name) > 0;
        };
        calc.OnCalcOperand = [this](const std::string& Name, const Variant& PrmList, int) -> Variant {
            if (Name.rfind("var", 0) == 0) return params[std::stoi(Name.substr(3)) - 1];
            const Variant saved = params;
            params = PrmList;
            try {
                const Variant result = calc.Calculate(bodies.at(Name));
                params = saved;
                return result;
            } catch (...) {
                params = saved;
                throw;
            }
        };
    }
    std::map<std::string, std::string> bodies;
    TOrbCalcExpression& calc;
    Variant params;
};

TEST_P(CalcRouteTest, HandlersCalculateFunctionBodiesReentrantly) {
    FunctionOwner owner(calc);
    owner.bodies = {{"div", "var1 / var2"}, {"sq", "var1*var1"}, {"h", "sq(var1)+sq(var2)"}, {"bad", "1+"}};
    EXPECT_EQ(CalcShow(calc, "div(6, 3)"), "dbl:2");
    EXPECT_EQ(CalcShow(calc, "h(3, 4) * 2"), "int:50");
    // Positions of errors in a body are those of the body's prefix form.
    EXPECT_EQ(CalcShow(calc, "div(1)"), "!Error: Unknown method or variable \"var2\" ! (1:9)");
    EXPECT_EQ(CalcShow(calc, "1 + bad(1)"), "!Error: Operand expected (1:2)");
    EXPECT_EQ(calc.Messages[calc.Messages.Count() - 1], "Error: Operand expected (1:2)");
    EXPECT_TRUE(owner.params.IsEmpty());
    EXPECT_EQ(CalcShow(calc, "sq(sq(2)) - 1"), "int:15");  // nothing left behind by the failures
}

// The message and, as fields, the numbers it shows: "line:column@position",
// or "none" for an error without a position.
template <class E>
std::string Placed(const E& Error) {
    const std::string place = Error.HasPosition() ? std::to_string(Error.Line) + ":" + std::to_string(Error.Column) +
                                                        "@" + std::to_string(Error.Position)
                                                  : "none@" + std::to_string(Error.Position);
    return std::string(Error.what()) + " | " + place;
}

std::string PlacedError(TOrbCalcExpression& Calc, const std::string& Text) {
    try {
        Calc.Calculate(Text);
    } catch (const EParseException& e) {
        return Placed(e);
    } catch (const ECalcExprException& e) {
        return Placed(e);
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "no error";
}

TEST_P(CalcRouteTest, PositionedErrorsCarryTheirPlace) {
    FunctionOwner owner(calc);
    owner.bodies = {{"bad", "1 +\r\n (2"}, {"odd", "var1 + y"}, {"deep", "deep()"}};
    struct Case {
        const char* Text;
        const char* Expected;
    };
    const Case cases[] = {
        // the conversion's errors, positioned in the text
        {"1+", "Error: Operand expected (1:2) | 1:2@3"},
        {"1 +\r\n(2 ", "Error: Closing bracket expected (2:2) | 2:2@8"},
        {"'open", "Error: End of string not found. (1:5) | 1:5@6"},
        // the evaluation's errors, positioned one character back
        {"x", "Error: Unknown method or variable \"x\" ! (1:0) | 1:0@1"},
        {"1 + 2 then", "Error: Operand or end of source expected! (1:4) | 1:4@5"},
        {"1\r\n+ 22 )", "Error: Operand or end of source expected! (2:3) | 2:3@7"},
        // inside a function body: the body's numbers
        {"1 + bad(1)", "Error: Closing bracket expected (2:3) | 2:3@9"},
        {"odd(1)", "Error: Unknown method or variable \"y\" ! (1:6) | 1:6@7"},
        // no position at all
        {"deep()", "Calculations nested too deeply | none@0"},
    };
    for (const Case& c : cases) EXPECT_EQ(PlacedError(calc, c.Text), c.Expected) << c.Text;
}

TEST_P(CalcRouteTest, LongExpressionsCalculate) {
    const int n = 100000;
    std::string sum = "1";
    for (int i = 1; i < n; ++i) sum += "+1";
    EXPECT_EQ(CalcShow(calc, sum), "int:" + std::to_string(n));
    std::string mixed = "1";
    for (int i = 1; i < n; ++i) mixed += i % 2 ? "*1" : "-1";
    EXPECT_EQ(CalcShow(calc, mixed), "int:" + std::to_string(1 - (n - 1) / 2));
    KnowMethods();
    calc.OnCalcOperand = [](const std::string&, const Variant& PrmList, int PrmCount) {
        return Variant(PrmList[PrmCount - 1].AsInteger() + PrmCount);
    };
    std::string call = "f(1";
    for (int i = 2; i <= n; ++i) call += "," + std::to_string(i);
    EXPECT_EQ(CalcShow(calc, call + ")"), "int:" + std::to_string(2 * n));
}

// A cancellation stops the running calculation at its next checkpoint, also
// from inside a nested one, and is gone once the outermost one has ended.
TEST_F(CalcTest, CancelStopsTheRunningCalculationOnly) {
    std::string sum = "1";
    for (int i = 1; i < 20000; ++i) sum += "+1";
    int progress = 0;
    calc.OnProgress = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &calc);
        if (++progress >= 3) calc.Cancel();
    };
    EXPECT_EQ(CalcShow(calc, sum), "!Calculation cancelled");
    EXPECT_GE(progress, 3);
    EXPECT_FALSE(calc.CancelRequested());
    EXPECT_EQ(CalcShow(calc, sum), "!Calculation cancelled");  // cancelled at its first checkpoint
    calc.OnProgress = nullptr;
    EXPECT_EQ(CalcShow(calc, sum), "int:20000");

    KnowMethods();
    calc.OnCalcOperand = [&](const std::string&, const Variant&, int) {
        calc.Cancel();
        return calc.Calculate("2+2");  // the nested calculation stops at its start
    };
    EXPECT_EQ(CalcShow(calc, "1 + f(1)"), "!Calculation cancelled");
    EXPECT_FALSE(calc.CancelRequested());
    calc.Cancel();  // made while none runs: the next one stops
    EXPECT_EQ(CalcShow(calc, "1"), "!Calculation cancelled");
    EXPECT_EQ(CalcShow(calc, "1"), "int:1");
}

// A handler that starts a calculation again and again, by any entry, is
// stopped at the limit: the innermost one raises the error and every level
// unwinds.
TEST_F(CalcTest, NestingIsBoundedWhateverTheEntry) {
    KnowMethods();
    const std::function<Variant()> entries[] = {
        [&] { return calc.Calculate("1 + f()"); },
        [&] { return calc.CalculatePrefix("+ , 2 f , 0 1 "); },
        [&] {
            int position = 1;
            return calc.CalcOperand("f , 0 ", position);
        },
    };
    for (const auto& entry : entries) {
        int depth = 0, deepest = 0;
        calc.OnCalcOperand = [&](const std::string&, const Variant&, int) {
            ++depth;
            deepest = std::max(deepest, depth);
            const Variant value = entry();
            --depth;
            return value;
        };
        EXPECT_EQ(Show(entry), "!Calculations nested too deeply");
        EXPECT_EQ(deepest, TOrbCalcExpression::MaxCalcDepth);  // one call per level below the outermost
        EXPECT_EQ(depth, deepest);                             // unwound by the error, not by returns
    }
    calc.OnCalcOperand = nullptr;
    EXPECT_EQ(CalcShow(calc, "2+2"), "int:4");
}

// Whatever the text, a calculation ends with a value or an error of the
// library; never a crash, a hang or an escape of another kind.
TEST_F(CalcTest, BadInputEndsWithAValueOrAnError) {
    KnowMethods();
    calc.OnCalcOperand = [](const std::string&, const Variant&, int PrmCount) { return Variant(PrmCount); };
    const auto check = [&](const std::string& Text) {
        try {
            calc.Calculate(Text);
        } catch (const Exception&) {}
    };
    for (int c = 0; c < 256; ++c) {
        const std::string one(1, static_cast<char>(c));
        check(one);
        check("1+" + one);
        check("f(" + one + ")");
        check(one + "1");
    }
    check(std::string(100000, '('));
    check(std::string(100000, ')'));
    check("f(" + std::string(1000000, ',') + ")");
    check(std::string(1000000, ','));
    check("f(1" + std::string(1000000, ',') + "1)");
    std::string big;
    while (big.size() < 10'000'000) big += "12+f(3,'x')*(4-5)/6^ ";
    check(big);
    check(std::string(10'000'000, '-'));
    check(std::string(10'000'000, '9'));
    check("'" + std::string(10'000'000, 'a'));
}

}  // namespace
}  // namespace orb

namespace orb {
namespace {

// ---- compiled expressions: Evaluate(Compile(t)) against Calculate(t) ----

// A calculator whose owner knows f (the count of its arguments), g (no
// value) and h (a string), and notes every call in order.
class CompiledTest : public CalcTest {
protected:
    explicit CompiledTest(bool Plain = false) : CalcTest(Plain) {
        calc.OnMethodIdentification = [](const std::string& Name) { return Name == "f" || Name == "g" || Name == "h"; };
        calc.OnCalcOperand = [this](const std::string& Name, const Variant& PrmList, int PrmCount) -> Variant {
            std::string call = Name + "(";
            for (int i = 0; i < PrmCount; ++i) call += (i ? "," : "") + Show([&] { return PrmList[i]; });
            calls += call + ") ";
            if (Name == "f") return PrmCount;
            if (Name == "h") return "h";
            return Variant();
        };
    }

    // The value or error, the lines logged and the owner's calls.
    std::string Outcome(const std::function<Variant()>& Compute) {
        calc.Messages.Clear();
        calls.clear();
        std::string outcome = Show(Compute) + " | ";
        for (int i = 0; i < calc.Messages.Count(); ++i) outcome += calc.Messages[i] + "; ";
        return outcome + "| " + calls;
    }

    void ExpectSameAsCalculate(const std::string& Text) {
        const std::string calculated = Outcome([&] { return calc.Calculate(Text); });
        const std::string evaluated = Outcome([&] { return calc.Evaluate(calc.Compile(Text)); });
        EXPECT_EQ(evaluated, calculated) << Text;
    }

    std::string calls;
};

class CompiledRouteTest : public CompiledTest, public ::testing::WithParamInterface<bool> {
protected:
    CompiledRouteTest() : CompiledTest(GetParam()) {}
};
INSTANTIATE_TEST_SUITE_P(Routes, CompiledRouteTest, ::testing::Values(false, true), RouteName);

TEST_P(CompiledRouteTest, EveryCaseEvaluatesAsItCalculates) {
    for (const ValueCase& c : kValueCases) ExpectSameAsCalculate(c.Infix);
    for (const TextCase& c : kWholeTextCases) ExpectSameAsCalculate(c.Text);
    const char* const more[] = {
        "",
        "1+",
        "(1+2",
        "1 2",
        "'open",
        "f(1, g(2), 3) + h",
        "f(1/0, x)",
        "f(2147483648, 1/0)",
        "1/0 + x",
        "x + 1/0",
        "h + f(h, 'a' + 'b', null)",
        "f(f(f()))",
        "g(1) + f(2)",
        "f(2) + g(1)",
        "-f(1, 2) ^ 2",
    };
    for (const char* text : more) ExpectSameAsCalculate(text);
}

// Random texts, most of them malformed: the same outcome either way.
TEST_P(CompiledRouteTest, RandomTextsEvaluateAsTheyCalculate) {
    const char* const words[] = {"1",  "2",  "0",   "2147483648", "1.5", "'a'", "'1'", "true", "null", "f",
                                 "g",  "h",  "x",   "+",          "-",   "*",   "/",   "^",    "=",    "<",
                                 ">=", "<>", "and", "or",         "not", "(",   ")",   ",",    "f(",   "g("};
    std::mt19937 random(20261214);
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        const int length = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) text += std::string(words[random() % std::size(words)]) + " ";
        ExpectSameAsCalculate(text);
    }
}

// The owner's values of every kind against the arithmetic, which combines
// two doubles in the step loop itself and everything else by the rows:
// overflow, division by zero and NaNs (one with the bits of a packed value)
// give the same value or error as Calculate.
TEST_P(CompiledRouteTest, ArithmeticOfEveryKindEvaluatesAsItCalculates) {
    const std::map<std::string, Variant> values = {
        {"d", 1.5},
        {"big", 1e308},
        {"z", 0.0},
        {"i", 7},
        {"m", 2147483647},
        {"s", "2"},
        {"n", Variant::Null()},
        {"t", true},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"boxed", std::bit_cast<double>(uint64_t{0xFFF9000000000001})},
    };
    calc.OnMethodIdentification = [&](const std::string& Name) { return values.count(Name) != 0; };
    calc.OnCalcOperand = [&](const std::string& Name, const Variant&, int) -> Variant {
        calls += Name + " ";
        return values.at(Name);
    };
    for (const auto& [left, l] : values) {
        for (const auto& [right, r] : values) {
            for (const char* op : {"+", "-", "*", "/"}) ExpectSameAsCalculate(left + op + right);
        }
    }
    const char* const chains[] = {
        "d*d+d/d-d",
        "big*d*d",
        "-big-big",
        "d/z",
        "z/z",
        "d-big*big",
        "(d+1)*(2-d)/4",
        "d/2+i/4+d/8+1",
        "m+1+d",
        "m*m-d",
        "i*i-i",
        "s*d+i",
        "d+'x'",
        "nan",
        "boxed",
        "-boxed",
        "d+n*d",
        "big/(d-d)",
        // a double on the left of an integer, asked or calculated
        "big*2*2",
        "(d+d)/0",
        "d/0",
        "(d+d)-2147483647-1",
        "(i+i)*(d+d)",
        "(d+d)*(i+i)",
        "(d+d)+i",
        "d*m*m",
        "(nan+0)*1",
        "(boxed+0)*1",
        "big+big-1",
        "z/0",
    };
    for (const char* text : chains) ExpectSameAsCalculate(text);
}

// A descendant's CalcOperation sees every name, variables taken into an
// arithmetic step included, in the order Calculate shows it.
TEST_F(CompiledTest, ADescendantSeesTheNamesCalculateShowsIt) {
    CountingCalc counting(nullptr);
    counting.OnMethodIdentification = [](const std::string& Name) { return Name == "x" || Name == "y"; };
    counting.OnCalcOperand = [](const std::string& Name, const Variant&, int) -> Variant {
        return Name == "x" ? Variant(1.5) : Variant(4);
    };
    for (const char* text : {"x*y-x/y", "y-x*x", "-x+y", "(x+1)*(2-y)/x", "x/2+y/4+x", "x*'a'", "y/0*x"}) {
        const auto outcome = [&](const std::function<Variant()>& Compute) {
            counting.Names.clear();
            const std::string value = Show(Compute);
            return value + " | " + counting.Names;
        };
        const std::string calculated = outcome([&] { return counting.Calculate(text); });
        EXPECT_EQ(outcome([&] { return counting.Evaluate(counting.Compile(text)); }), calculated) << text;
    }
}

// The steps are fixed at Compile; values, CalcOperation and the checks of a
// calculation come at every Evaluate.
TEST_F(CompiledTest, WhatIsFixedWhen) {
    const TOrbCompiledExpression compiled = calc.Compile("f(1, 2) * 10 + true");
    TOrbCompiledExpression copy = compiled;
    calc.OnMethodIdentification = nullptr;  // f no longer known to a new compilation ...
    calc.RemoveConstant("true");
    EXPECT_EQ(CalcShow(calc, "f(1)"), "!Error: Operation expected (1:1)");
    EXPECT_EQ(Show([&] { return calc.Evaluate(copy); }), "int:19");  // ... but still to the compiled one
    copy = TOrbCompiledExpression();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(Show([&] { return calc.Evaluate(copy); }), "empty");
    EXPECT_EQ(Show([&] { return calc.Evaluate(compiled); }), "int:19");

    CountingCalc counting(nullptr);  // a descendant's CalcOperation applies
    EXPECT_EQ(Show([&] { return counting.Evaluate(counting.Compile("(1+2)*true")); }), "int:-10");
    EXPECT_EQ(counting.Names, "true/0 +/2 */2 ");

    calc.Cancel();  // a pending cancellation stops the next evaluation ...
    EXPECT_EQ(Show([&] { return calc.Evaluate(compiled); }), "!Calculation cancelled");
    EXPECT_EQ(Show([&] { return calc.Evaluate(compiled); }), "int:19");  // ... and that one only
    std::string sum = "1";
    for (int i = 1; i < 20000; ++i) sum += "+1";
    const TOrbCompiledExpression chain = calc.Compile(sum);
    int progress = 0;
    calc.OnProgress = [&](TObject*) {  // told at the checkpoints of a long one
        if (++progress == 2) calc.Cancel();
    };
    EXPECT_EQ(Show([&] { return calc.Evaluate(chain); }), "!Calculation cancelled");
    EXPECT_EQ(progress, 2);
    calc.OnProgress = nullptr;
    EXPECT_EQ(Show([&] { return calc.Evaluate(chain); }), "int:20000");

    // Short evaluations one after another reach the checkpoints too: a
    // cancellation asked at one stops the evaluation that reached it.
    const TOrbCompiledExpression small = calc.Compile("1+2");
    progress = 0;
    calc.OnProgress = [&](TObject*) {
        ++progress;
        calc.Cancel();
    };
    int evaluated = 0;
    while (evaluated < 100000 && Show([&] { return calc.Evaluate(small); }) == "int:3") ++evaluated;
    EXPECT_EQ(progress, 1);
    EXPECT_GT(evaluated, 0);
    EXPECT_LT(evaluated, 5000);
}

}  // namespace
}  // namespace orb
