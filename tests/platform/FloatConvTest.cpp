/*
 * These tests cover number and boolean conversion that follows the global decimal separator:
 * reading with TryStrToFloat and StrToFloat, writing with FloatToStr, and StrToBool. The fixture
 * saves the separator in SetUp and restores it in TearDown, so a test that switches to ',' does
 * not change the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orbcalc/platform/SysUtils.h"

namespace orb {
namespace {

class FloatConvTest : public ::testing::Test {
protected:
    void SetUp() override { saved = DecimalSeparator(); }
    void TearDown() override { SetDecimalSeparator(saved); }
    char saved = '.';
};

// Spaces around the number, a sign, a missing side of the separator and an exponent in either case
// are accepted. Underflow reads as 0, but overflow such as 1e400 is refused. A leading tab, hex,
// inf and nan are refused too. With ',' set, a point is an error, and the message quotes the text.
TEST_F(FloatConvTest, ReadsNumbersWithTheUsersSeparator) {
    SetDecimalSeparator('.');
    struct Case {
        const char* Text;
        double Value;
    };
    const Case good[] = {
        {"1.5", 1.5},  {" -2 ", -2},     {"+3.", 3},    {".25", 0.25},
        {"1e3", 1000}, {"2.5E-1", 0.25}, {"1e-400", 0},  // too small is zero
        {"0.1", 0.1},
    };
    for (const Case& c : good) {
        double v = -99;
        EXPECT_TRUE(TryStrToFloat(c.Text, v)) << c.Text;
        EXPECT_EQ(v, c.Value) << c.Text;
    }
    for (const char* bad :
         {"", " ", ".", "1,5", "1.2.3", "1e", "e5", "--1", "0x10", "inf", "nan", "1e400", "1 2", "\t1"}) {
        double v = 0;
        EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
    }
    SetDecimalSeparator(',');
    EXPECT_EQ(StrToFloat("1,5"), 1.5);
    try {
        StrToFloat("1.5");
        FAIL() << "the point is no separator here";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1.5' is not a valid floating point value");
    }
}

// Values are rounded to 15 significant digits and trailing zeros are dropped, so sqrt 2 gives
// 1.41421356237310, written "1.4142135623731". Exponent form starts at 1E15 and below 1E-5,
// without a plus sign or leading zeros. -0 prints as "0".
TEST_F(FloatConvTest, WritesFifteenSignificantDigits) {
    SetDecimalSeparator('.');
    struct Case {
        double Value;
        const char* Text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {3.5, "3.5"},
        {-2, "-2"},
        {2147483648.0, "2147483648"},
        {std::sqrt(2.0), "1.4142135623731"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {-1.5e20, "-1.5E20"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {1.5e-6, "1.5E-6"},
        {999999999999999.9, "1E15"},  // rounding carries into the exponent
        {1.7976931348623157e308, "1.79769313486232E308"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.Value), c.Text) << c.Text;
    SetDecimalSeparator(',');
    EXPECT_EQ(FloatToStr(3.5), "3,5");
    EXPECT_EQ(FloatToStr(2.5e-7), "2,5E-7");
}

// True and False are matched without case. Numbers are also accepted: any nonzero value is true,
// including -1 and 0.5. Words such as "yes" are refused, and the message quotes them.
TEST_F(FloatConvTest, ReadsBooleans) {
    SetDecimalSeparator('.');
    bool b = false;
    EXPECT_TRUE(StrToBool("True"));
    EXPECT_FALSE(StrToBool("FALSE"));
    EXPECT_TRUE(StrToBool("-1"));
    EXPECT_TRUE(StrToBool("0.5"));
    EXPECT_FALSE(StrToBool("0"));
    EXPECT_FALSE(TryStrToBool("yes", b));
    try {
        StrToBool("yes");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'yes' is not a valid boolean value");
    }
}

}  // namespace
}  // namespace orb
