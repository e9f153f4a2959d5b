// What the window and orbcalc-cli share: the place of the user-defined
// functions and the shown text of a value.
#include "common/OrbCalcShared.h"

#include <gtest/gtest.h>

#include "orbcalc/config/OrbCfgSt.h"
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
