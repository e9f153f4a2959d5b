// How the programs choose their reading: UTF-8 and every reading part by
// default, the locale's code page and none with --classic, and
// ORBCALC_CODEPAGE naming a single-byte code page for either.
#include "common/ProgramReading.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/TempFolder.h"

namespace orb {
namespace {

TEST(ProgramReading, UsesUtf8UnlessACodePageIsNamedAndTheLocaleOnlyWhenClassic) {
    const struct {
        bool Classic;
        const char* Named;  // ORBCALC_CODEPAGE; nullptr: unset
        int CodePage;       // 65001: UTF-8
        bool Error;
    } cases[] = {
        {false, nullptr, 65001, false}, {false, "1252", 1252, false}, {false, "cp1252", 65001, true},
        {true, nullptr, 1251, false},   {true, "1252", 1252, false},  {true, "cp1252", 1251, true},
    };
    const orbtest::ScopedEnv locale("LC_ALL", "ru_RU.UTF-8");
    for (const auto& c : cases) {
        const orbtest::ScopedEnv named("ORBCALC_CODEPAGE", c.Named ? c.Named : "");
        if (!c.Named) unsetenv("ORBCALC_CODEPAGE");
        const TProgramReading reading = ChooseProgramReading(c.Classic);
        const std::string which = std::string(c.Classic ? "classic, " : "") + (c.Named ? c.Named : "unset");
        EXPECT_EQ(reading.CodePage->Number, c.CodePage) << which;
        EXPECT_EQ(reading.CodePage->Utf8, c.CodePage == 65001) << which;
        EXPECT_EQ(reading.Reading, c.Classic ? TReadingOptions() : TReadingOptions::Everyday()) << which;
        EXPECT_EQ(!reading.Error.empty(), c.Error) << which << ": " << reading.Error;
    }
}

}  // namespace
}  // namespace orb
