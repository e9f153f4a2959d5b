// What the window and orbcalc-cli share: the place of the user-defined
// functions and the shown text of a value.
#include "common/OrbCalcShared.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>

#include "orbcalc/config/OrbCfgSt.h"
#include "orbcalc/platform/ScopeGuard.h"
#include "orbcalc/platform/SysUtils.h"
#include "tests/support/TempFolder.h"

namespace orb {
namespace {

TEST(ResultText, ShowsEachKindAsTheResultBox) {
    const char separator = DecimalSeparator();
    struct Case {
        Variant Value;
        std::string Shown;
    } cases[] = {
        {Variant(int32_t{-42}), "-42"},
        {Variant(2.5), std::string("2") + separator + "5"},
        {Variant(std::string("it's")), "it's"},
        {Variant(std::string()), ""},
        {Variant(true), "true"},
        {Variant(false), "false"},
        {Variant::Null(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ResultText(c.Value), c.Shown) << c.Shown;
}

// Sets the decimal separator for the scope.
auto SeparatorFor(char Separator) {
    const char saved = DecimalSeparator();
    SetDecimalSeparator(Separator);
    return TScopeExit([saved] { SetDecimalSeparator(saved); });
}

// Whole numbers below 2^53 keep all their digits (FloatToStr's 15 would
// turn 1234567890000001 into 1.23456789E15); the rest is FloatToStr's.
TEST(NumberText, PrintsNumbersThatReadBackAsShown) {
    const struct {
        double Value;
        const char* Point;
        const char* Comma;
    } cases[] = {
        {3000000000.0, "3000000000", "3000000000"},
        {1e15, "1000000000000000", "1000000000000000"},
        {1234567890000001.0, "1234567890000001", "1234567890000001"},
        {-9007199254740991.0, "-9007199254740991", "-9007199254740991"},
        {9007199254740992.0, "9.00719925474099E15", "9,00719925474099E15"},
        {1234567890123456.5, "1.23456789012346E15", "1,23456789012346E15"},
        {1e20, "1E20", "1E20"},
        {1e300, "1E300", "1E300"},
        {1.5e-7, "1.5E-7", "1,5E-7"},
        {-2.5e-10, "-2.5E-10", "-2,5E-10"},
        {0.00001, "0.00001", "0,00001"},
        {0.1 + 0.2, "0.3", "0,3"},
        {2.0 / 3.0, "0.666666666666667", "0,666666666666667"},
        {-0.0, "0", "0"},
    };
    for (const auto& c : cases) {
        {
            const auto restore = SeparatorFor('.');
            EXPECT_EQ(NumberText(c.Value), c.Point);
            EXPECT_EQ(ResultText(Variant(c.Value)), c.Point);
        }
        const auto restore = SeparatorFor(',');
        EXPECT_EQ(NumberText(c.Value), c.Comma);
    }
}

// Under a point locale every number printed is a number of the everyday
// reading (digits, a point, an exponent E with an optional minus) and
// reads back to the value at the 15 digits shown, a whole one below 2^53
// to itself.
TEST(NumberText, RoundTripsUnderAPointLocale) {
    const auto restore = SeparatorFor('.');
    const std::regex number("-?[0-9]+(\\.[0-9]+)?(E-?[0-9]+)?");
    std::mt19937_64 random(20261214);
    std::uniform_int_distribution<int> exponent(-300, 300);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<long long> whole(-(1LL << 53) + 1, (1LL << 53) - 1);
    for (int i = 0; i < 3000; ++i) {
        const double value = i % 3 == 0 ? static_cast<double>(whole(random))
                                        : mantissa(random) * std::pow(10.0, exponent(random) * (i % 3 == 1 ? 1 : 0.05));
        const std::string text = NumberText(value);
        ASSERT_TRUE(std::regex_match(text, number)) << text;
        char shown[40];
        std::snprintf(shown, sizeof shown, "%.14e", value);
        const bool exact = std::fabs(value) < 0x1p53 && std::trunc(value) == value;
        EXPECT_EQ(StrToFloat(text), exact ? value : std::strtod(shown, nullptr)) << text;
    }
}

// The functions are the key UDFList of the section Root in OrbCalc.ini, where
// both programs look for them.
TEST(FunctionsPlace, IsKeyUdfListOfSectionRoot) {
    EXPECT_STREQ(OrbCalcIniFileName, "OrbCalc.ini");
    orbtest::TempFolder dir;
    TOrbCfgStorage storage(nullptr);
    storage.IniFileName = dir / OrbCalcIniFileName;
    storage.WriteValue(UdfParam, "f= var1");
    EXPECT_EQ(orbtest::ReadFile(storage.IniFileName), "[Root]\nUDFList=f= var1\n");
}

}  // namespace
}  // namespace orb
