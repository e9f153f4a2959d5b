// The tests never read the user's files: beside a user's OrbCalc.ini that
// defines x and fläche, the cases of orbcalc-cli that would see them still
// pass, since every test process makes a scratch home of its own before any
// test runs (tests/support/TestMain.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/Shell.h"
#include "tests/support/TempFolder.h"

namespace {

using orbtest::Outcome;
using orbtest::Quote;
using orbtest::RunShell;
using orbtest::TempFolder;

TEST(UserHome, TestsPassBesideAUserIniThatDefinesTheirNames) {
    // The user's own functions, as the window saves them.
    TempFolder home;
    std::filesystem::create_directory(home.Path / ".config");
    orbtest::WriteFile(home / ".config/OrbCalc.ini",
                       "[Root]\nUDFList=\"x= 1{^CR}{^LN}fl\xC3\xA4"
                       "che= var1 * var2{^CR}{^LN}\"\n");
    // A process started here sees that home as the user's.
    const std::string user =
        "env -u XDG_STATE_HOME HOME=" + Quote(home.Path) + " XDG_CONFIG_HOME=" + Quote(home / ".config") + " ";
    // The home changes what orbcalc-cli answers ...
    const Outcome cli = RunShell(user + Quote(ORBCALC_CLI) + " -e x 2>&1");
    ASSERT_EQ(cli.Status, 0);
    ASSERT_EQ(cli.Out, "1\n");
    // ... but not what this program's cases of it find.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string cases = "OrbcalcCli.ReadsLinesFilesAndUtf8:OrbcalcCli.ReportsErrorsOnStandardError";
    const Outcome run = RunShell(user + Quote(self) + " --gtest_filter=" + cases + " 2>&1");
    EXPECT_EQ(run.Status, 0) << run.Out;
}

}  // namespace
