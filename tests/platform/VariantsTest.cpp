/*
 * Tests Variant, the dynamically typed value, together with its conversion and operator functions.
 * Results are compared as text through Show: a value prints as its kind and value, and a thrown
 * error prints as "!" followed by its message, as the constants below show. The fixture sets the
 * decimal separator to '.' around each test, because conversions between strings and doubles
 * depend on it. Binary operations are tabled by domain, the kind that both operands are computed
 * in. CheckBinary then runs each row through the function that OpOf picks for its operator name.
 */
#include "orbcalc/platform/Variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "orbcalc/platform/SysUtils.h"

#include "tests/support/ShowValue.h"

namespace orb {
namespace {

using test::Show;

class VariantTest : public ::testing::Test {
protected:
    // The current separator is saved before it is changed, so TearDown restores whatever earlier
    // code had chosen rather than a fixed value.
    void SetUp() override {
        saved = DecimalSeparator();
        SetDecimalSeparator('.');
    }
    void TearDown() override { SetDecimalSeparator(saved); }
    char saved = '.';
};

const Variant kNull = Variant::Null();
// These texts begin with '!', the way Show marks an exception instead of a value.
const char* const kBadOp = "!Invalid variant operation";
const char* const kBadCast = "!Invalid variant type conversion";

TEST_F(VariantTest, KindsAndConversions) {
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_TRUE(kNull.IsNull());
    EXPECT_FALSE(kNull.IsEmpty());
    EXPECT_TRUE(Variant("x").IsString());  // not a boolean
    struct Case {
        Variant V;
        const char* AsInt;
        const char* AsDbl;
        const char* AsBool;
    };
    // As an integer, true is -1. Doubles convert to integers by rounding half to even: 2.5 gives
    // 2, 3.5 gives 4 and -2.5 gives -2. 1e10 lies beyond the 32-bit range and fails. Strings
    // convert through their numeric reading, so " 12" works despite the blank and "2.5" gives 2.
    // "TRUE" converts only to a boolean, and null and empty convert to nothing.
    const Case cases[] = {
        {Variant(7), "int:7", "dbl:7", "bool:true"},
        {Variant(true), "int:-1", "dbl:-1", "bool:true"},
        {Variant(false), "int:0", "dbl:0", "bool:false"},
        {Variant(2.5), "int:2", "dbl:2.5", "bool:true"},  // ties to even
        {Variant(3.5), "int:4", "dbl:3.5", "bool:true"},
        {Variant(-2.5), "int:-2", "dbl:-2.5", "bool:true"},
        {Variant(0.0), "int:0", "dbl:0", "bool:false"},
        {Variant(1e10), kBadCast, "dbl:10000000000", "bool:true"},
        {Variant(" 12"), "int:12", "dbl:12", "bool:true"},
        {Variant("2.5"), "int:2", "dbl:2.5", "bool:true"},
        {Variant("TRUE"), kBadCast, kBadCast, "bool:true"},
        {Variant("abc"), kBadCast, kBadCast, kBadCast},
        {kNull, kBadCast, kBadCast, kBadCast},
        {Variant(), kBadCast, kBadCast, kBadCast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show([&] { return c.V; }));
        // Each conversion is wrapped in a new Variant so that Show prints either the converted
        // value or the conversion error.
        EXPECT_EQ(Show([&] { return Variant(c.V.AsInteger()); }), c.AsInt);
        EXPECT_EQ(Show([&] { return Variant(c.V.AsDouble()); }), c.AsDbl);
        EXPECT_EQ(Show([&] { return Variant(c.V.AsBoolean()); }), c.AsBool);
    }
    EXPECT_EQ(Variant(true).AsString(), "true");
    // Null converts to an empty string, even though every numeric conversion of it fails.
    EXPECT_EQ(kNull.AsString(), "");
}

TEST_F(VariantTest, ArraysHaveBoundsAndValueSemantics) {
    // The bounds are inclusive, so this array has three elements, indexed 2, 3 and 4, and each
    // starts out empty.
    Variant a = VarArrayCreate(2, 4);
    EXPECT_TRUE(a.IsArray());
    EXPECT_EQ(a.ArrayLowBound(), 2);
    EXPECT_EQ(a.ArrayHighBound(), 4);
    EXPECT_TRUE(a[3].IsEmpty());
    a[3] = Variant(5);
    Variant copy = a;
    copy[3] = Variant("x");  // the copy detaches; a keeps its element
    EXPECT_EQ(a[3].AsInteger(), 5);
    EXPECT_EQ(copy[3].AsString(), "x");
    EXPECT_EQ(Show([&] { return a[1]; }), "!Variant array index out of bounds");
    EXPECT_EQ(Show([&] { return a[5]; }), "!Variant array index out of bounds");
    // A high bound one below the low bound gives an array with no elements, so every index is out
    // of bounds.
    const Variant none = VarArrayCreate(0, -1);
    EXPECT_EQ(none.ArrayHighBound(), -1);
    EXPECT_EQ(Show([&] { return none[0]; }), "!Variant array index out of bounds");
    // Appending fills the elements in order, up to the high bound.
    Variant b = VarArrayCreate(0, 1);
    VarArrayAppend(b, Variant(1));
    VarArrayAppend(b, Variant(2));
    EXPECT_EQ(b[1].AsInteger(), 2);
    // The array b was created with high bound 1, so after two appends it is full and a third
    // throws instead of growing the array.
    EXPECT_THROW(VarArrayAppend(b, Variant(3)), EVariantError);
    // A huge declared count costs nothing until elements are written.
    const Variant huge = VarArrayCreate(0, 2147483646);
    EXPECT_TRUE(huge[2147483646].IsEmpty());
    // Arrays take part in no operation.
    EXPECT_EQ(Show([&] { return VarAdd(b, Variant(1)); }), kBadOp);
    EXPECT_EQ(Show([&] { return Variant(b.AsInteger()); }), kBadCast);
}

using BinaryOp = Variant (*)(const Variant&, const Variant&);

// L and R are built implicitly from int, double, bool or string literals, which is what lets the
// tables below list bare operands.
struct BinaryCase {
    const char* Op;
    Variant L;
    Variant R;
    const char* Expected;
};

// Any name not listed here falls through to VarXor, so a mistyped name would silently test xor.
BinaryOp OpOf(const std::string& Name) {
    if (Name == "+") return VarAdd;
    if (Name == "-") return VarSub;
    if (Name == "*") return VarMul;
    if (Name == "/") return VarDiv;
    if (Name == "^") return VarPower;
    if (Name == "and") return VarAnd;
    if (Name == "or") return VarOr;
    return VarXor;
}

void CheckBinary(const BinaryCase* Cases, size_t Count) {
    for (size_t i = 0; i < Count; ++i) {
        const BinaryCase& c = Cases[i];
        SCOPED_TRACE(Show([&] { return c.L; }) + " " + c.Op + " " + Show([&] { return c.R; }));
        EXPECT_EQ(Show([&] { return OpOf(c.Op)(c.L, c.R); }), c.Expected);
    }
}

TEST_F(VariantTest, ArithmeticByDomain) {
    // Worked examples: 2147483647 + 1 overflows int32 and is redone in doubles as 2147483648. true
    // + 1 is -1 + 1 = 0 and stays an integer. 0.5 * true is 0.5 * -1 = -0.5. "1" + true is
    // computed in the boolean domain with doubles, giving 1 + -1 = 0. Products too large for a
    // double raise an error, while 1e-300 * 1e-300 quietly underflows to 0.
    const BinaryCase cases[] = {
        // integer domain, overflow redone in doubles, division always double
        {"+", 1, 2, "int:3"},
        {"+", 2147483647, 1, "dbl:2147483648"},
        {"-", -2147483647 - 1, 1, "dbl:-2147483649"},
        {"*", 65536, 65536, "dbl:4294967296"},
        {"/", 7, 2, "dbl:3.5"},
        {"/", 6, 3, "dbl:2"},
        {"+", true, 1, "int:0"},
        {"-", 1, false, "int:1"},
        // double domain
        {"+", 1, 0.5, "dbl:1.5"},
        {"*", 0.5, true, "dbl:-0.5"},
        // string domain: + concatenates, the rest is done in doubles
        {"+", "a", "b", "str:ab"},
        {"+", "1", 2, "dbl:3"},
        {"+", 2, "1", "dbl:3"},
        {"*", "2", "3", "dbl:6"},
        {"-", "a", "b", kBadCast},
        // boolean domain: arithmetic in doubles
        {"+", true, true, "dbl:-2"},
        {"+", "1", true, "dbl:0"},
        {"+", "true", true, kBadCast},
        // null domain
        {"+", kNull, 1, "null"},
        {"/", "a", kNull, "null"},
        {"*", kNull, kNull, "null"},
        // empty operands are no operation in any domain
        {"+", Variant(), 1, kBadOp},
        {"+", kNull, Variant(), kBadOp},
        // floating faults
        {"/", 1, 0, "!Floating point division by zero"},
        {"/", -1.5, 0.0, "!Floating point division by zero"},
        {"/", 0, 0, "!Invalid floating point operation"},
        {"*", 1e300, 1e300, "!Floating point overflow"},
        {"*", 1e-300, 1e-300, "dbl:0"},
    };
    CheckBinary(cases, std::size(cases));
}

// Integers combine bitwise: 5 and 3 = 1, 5 or 3 = 7, 5 xor 3 = 6. Two booleans stay boolean, and
// "true" with false reads as boolean. 2.6 rounds to 3 before 3 or 1 = 3, and true and 6 is -1 and
// 6, which is 6 because -1 has every bit set.
TEST_F(VariantTest, LogicalByDomain) {
    const BinaryCase cases[] = {
        {"and", 5, 3, "int:1"},
        {"or", 5, 3, "int:7"},
        {"xor", 5, 3, "int:6"},
        {"and", true, false, "bool:false"},
        {"xor", true, true, "bool:false"},
        {"or", "true", false, "bool:true"},
        {"and", "3", "5", "int:1"},
        {"or", 2.6, 1, "int:3"},
        {"and", true, 6, "int:6"},
        {"and", kNull, true, "null"},
        {"and", "x", "5", kBadCast},
        {"or", Variant(), true, kBadOp},
    };
    CheckBinary(cases, std::size(cases));
}

// Powers always give doubles, and a negative base keeps its sign for odd whole exponents (-2 ^ 3 =
// -8). 0 ^ 0 is 1, while 0 ^ -1 is a division by zero. A negative base with a fractional exponent
// is invalid, and 10 ^ -400 underflows to 0. Unlike the arithmetic operators, a null on either
// side is a conversion error here rather than a null result.
TEST_F(VariantTest, PowersAreExactAndSigned) {
    const BinaryCase cases[] = {
        {"^", 2, 3, "dbl:8"},
        {"^", 2, 10, "dbl:1024"},
        {"^", 10, 2, "dbl:100"},
        {"^", -2, 2, "dbl:4"},
        {"^", -2, 3, "dbl:-8"},
        {"^", -8, 3, "dbl:-512"},
        {"^", 0, 2, "dbl:0"},
        {"^", 0, 0, "dbl:1"},
        {"^", 2, 0.5, "dbl:1.4142135623731"},
        {"^", 2, -1, "dbl:0.5"},
        {"^", "4", "0.5", "dbl:2"},
        {"^", true, 2, "dbl:1"},
        {"^", 0, -1, "!Floating point division by zero"},
        {"^", -2, 0.5, "!Invalid floating point operation"},
        {"^", 10, 400, "!Floating point overflow"},
        {"^", 10, -400, "dbl:0"},
        {"^", 2, kNull, kBadCast},
        {"^", kNull, 2, kBadCast},
        {"^", 2, Variant(), kBadOp},
        {"^", 2, "x", kBadCast},
    };
    CheckBinary(cases, std::size(cases));
    // Whole-number powers compare equal to the integers.
    EXPECT_EQ(VarCompare(VarPower(2, 3), 8), 0);
    EXPECT_EQ(VarCompare(VarPower(3, 4), 81), 0);
}

TEST_F(VariantTest, ComparisonsByDomain) {
    struct Case {
        Variant L;
        Variant R;
        int Expected;
    };
    // Results are -1, 0 or 1. Strings compare byte by byte as unsigned codes, case-sensitively:
    // "B" (66) sorts before "a" (97), "10" before "9" by its first byte, and 0xC0 after 'z'. Null
    // equals null and sorts before every other value, 0 included.
    const Case cases[] = {
        {1, 2, -1},        {-1, -2, 1},        {true, -1, 0},   // integer domain: true is -1
        {1.5, 1, 1},       {"a", "b", -1},     {"B", "a", -1},  // case-sensitive, by character code
        {"ab", "a", 1},                                         // the longer string after its prefix
        {"10", "9", -1},   {"\xC0", "z", 1},                    // codes of the upper half count as unsigned
        {10, "9", 1},                                           // double domain
        {false, true, -1}, {"true", false, 1},                  // boolean domain
        {kNull, kNull, 0}, {kNull, 1, -1},     {"a", kNull, 1}, {kNull, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show([&] { return c.L; }) + " vs " + Show([&] { return c.R; }));
        EXPECT_EQ(VarCompare(c.L, c.R), c.Expected);
    }
    // Each comparison result is wrapped in a Variant so that Show can print the thrown error: an
    // empty operand is an invalid operation, and "x" against a boolean is a failed conversion.
    EXPECT_EQ(Show([&] { return Variant(VarCompare(Variant(), 1)); }), kBadOp);
    EXPECT_EQ(Show([&] { return Variant(VarCompare("x", true)); }), kBadCast);
}

TEST_F(VariantTest, NegationAndComplement) {
    struct Case {
        Variant X;
        const char* Neg;
        const char* Not;
    };
    // Negating INT_MIN overflows and gives a double. Not is the bitwise complement -x - 1, so 5
    // gives -6 and INT_MIN gives INT_MAX. Negating true, which is -1, gives the integer 1. 2.5
    // rounds to 2 before not gives -3, and "3" negates in doubles but complements as an integer,
    // giving -4.
    const Case cases[] = {
        {5, "int:-5", "int:-6"},       {-2147483647 - 1, "dbl:2147483648", "int:2147483647"},
        {true, "int:1", "bool:false"}, {false, "int:0", "bool:true"},
        {2.5, "dbl:-2.5", "int:-3"},   {"3", "dbl:-3", "int:-4"},
        {"x", kBadCast, kBadCast},     {kNull, "null", "null"},
        {Variant(), kBadOp, kBadOp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show([&] { return c.X; }));
        EXPECT_EQ(Show([&] { return VarNeg(c.X); }), c.Neg);
        EXPECT_EQ(Show([&] { return VarNot(c.X); }), c.Not);
    }
}

// Each floating fault and variant fault throws its own class, and a NaN operand makes even a
// comparison throw EInvalidOp.
TEST_F(VariantTest, ErrorsHaveThePlatformClasses) {
    EXPECT_THROW(VarDiv(1, 0), EZeroDivide);
    EXPECT_THROW(VarDiv(0, 0), EInvalidOp);
    EXPECT_THROW(VarMul(1e300, 1e300), EOverflow);
    EXPECT_THROW(VarAdd(Variant(), 1), EVariantError);
    const Variant nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(VarCompare(nan, 1), EInvalidOp);
}

}  // namespace
}  // namespace orb
