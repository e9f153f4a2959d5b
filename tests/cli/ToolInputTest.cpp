// What the terminal tools read: a byte order mark is no part of a text, an
// input over the limit is refused before memory runs out, a character the
// code page lacks is told in the form the options ask for, and the user's
// settings are never taken from the folder a tool was started in.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Shell.h"
#include "tests/support/TempFolder.h"

namespace {

using orbtest::Outcome;
using orbtest::Quote;
using orbtest::TempFolder;
using orbtest::WriteFile;

class ToolInput : public ::testing::Test {
protected:
    ToolInput() { std::filesystem::permissions(Dir.Path, std::filesystem::perms::all); }

    // Runs Tool with Args in the test's folder, standard input from Stdin,
    // under the command Prefix (such as "env -u HOME"); the configuration
    // folder is the test's own unless Prefix says otherwise.
    Outcome Run(const std::string& Tool, const std::vector<std::string>& Args, const std::string& Stdin,
                const std::string& Prefix = "") {
        std::string command = "cd " + Quote(Dir.Path) +
                              " && env -u ORBCALC_CODEPAGE -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 "
                              "XDG_CONFIG_HOME=" +
                              Quote(Dir / "config") + " " + Prefix + " " + Quote(Tool);
        for (const std::string& arg : Args) command += " " + Quote(arg);
        return orbtest::RunShell(command + " <" + Quote(Stdin));
    }

    TempFolder Dir;
};

const std::string kBom = "\xEF\xBB\xBF";

std::string Over(const std::string& Where, const std::string& Limit) {
    return Where + " holds more than " + Limit + ", the most an input may hold; --max-input=SIZE changes the limit\n";
}

struct Case {
    const char* Tool;
    std::vector<std::string> Args;
    std::string Stdin;  // a file of the test's folder, or a path
    int Status;
    std::string Out;
    std::string Err;
};

void Expect(const Case& C, const Outcome& O) {
    std::string args;
    for (const std::string& arg : C.Args) args += " " + arg;
    EXPECT_EQ(O.Status, C.Status) << C.Tool << args << ": " << O.Err;
    EXPECT_EQ(O.Out, C.Out) << C.Tool << args;
    EXPECT_EQ(O.Err, C.Err) << C.Tool << args;
}

TEST_F(ToolInput, ByteOrderMarksAreSkippedAndLongInputsRefused) {
    WriteFile(Dir / "bom", kBom + "1+2\n");
    WriteFile(Dir / "bom-lines", kBom + "1+2\n'a'\n");
    WriteFile(Dir / "bom-script", kBom + "unit A;\nbegin\n  a := Expression\nend.\n");
    WriteFile(Dir / "empty", "");
    WriteFile(Dir / "only-bom", kBom);
    WriteFile(Dir / "1K", "1" + std::string(1023, ' '));
    WriteFile(Dir / "1K+1", "1" + std::string(1024, ' '));
    WriteFile(Dir / "lines", "2\n3" + std::string(1023, ' ') + "\n4" + std::string(1024, ' ') + "\n5\n");
    const std::vector<Case> cases = {
        // A byte order mark at the start of a file or of piped lines.
        {ORBCALC_CLI, {"--no-ini", "-f", "bom"}, "empty", 0, "3\n", ""},
        {ORBCALC_CLI, {"--no-ini", "-f", "-"}, "bom", 0, "3\n", ""},
        {ORBCALC_CLI, {"--no-ini"}, "bom-lines", 0, "3\na\n", ""},
        {ORBCALC_CLI, {"--no-ini"}, "only-bom", 0, "", ""},
        {ORBPARSE, {"bom-script"}, "empty", 0, "", ""},
        {ORBPARSE, {"--words"}, "bom", 0, "\"1\" is wtInteger\n\"+\" is wtSymbol\n\"2\" is wtInteger\n", ""},
        // The limit: exactly the limit is taken, one byte more is not.
        {ORBCALC_CLI, {"--no-ini", "--max-input=1K", "-f", "1K"}, "empty", 0, "1\n", ""},
        {ORBCALC_CLI,
         {"--no-ini", "-f", "1K+1", "--max-input", "1k"},
         "empty",
         2,
         "",
         "orbcalc-cli: " + Over("1K+1", "1 KiB")},
        {ORBCALC_CLI,
         {"--no-ini", "--max-input=1024", "-f", "-"},
         "1K+1",
         2,
         "",
         "orbcalc-cli: " + Over("standard input", "1 KiB")},
        {ORBCALC_CLI,
         {"--no-ini", "--max-input=1024"},
         "lines",
         2,
         "2\n3\n",
         "orbcalc-cli: " + Over("standard input, line 3", "1 KiB")},
        {ORBCALC_CLI, {"--no-ini", "--max-input=1000", "-e", "1"}, "/dev/zero", 0, "1\n", ""},
        {ORBCALC_CLI,
         {"--no-ini", "--max-input=1000"},
         "/dev/zero",
         2,
         "",
         "orbcalc-cli: " + Over("standard input, line 1", "1000 bytes")},
        {ORBCALC_CLI, {"--no-ini", "-f", "/dev/zero"}, "empty", 2, "", "orbcalc-cli: " + Over("/dev/zero", "64 MiB")},
        {ORBPARSE, {"--max-input=1K", "--words", "1K"}, "empty", 0, "\"1\" is wtInteger\n", ""},
        {ORBPARSE, {"--max-input=1K", "--words"}, "1K+1", 2, "", "orbparse: " + Over("standard input", "1 KiB")},
        {ORBPARSE,
         {"--max-input", "2M", "--rules", "/dev/zero", "1K"},
         "empty",
         2,
         "",
         "orbparse: " + Over("/dev/zero", "2 MiB")},
        // Sizes that are none.
        {ORBCALC_CLI,
         {"--max-input=0", "-e", "1"},
         "empty",
         2,
         "",
         "orbcalc-cli: --max-input=0: the size must be a whole number of bytes above 0, with K, M or G for KiB, MiB "
         "or GiB\nTry 'orbcalc-cli --help'.\n"},
        {ORBPARSE,
         {"--max-input=1T"},
         "empty",
         2,
         "",
         "orbparse: --max-input=1T: the size must be a whole number of bytes above 0, with K, M or G for KiB, MiB or "
         "GiB\nTry 'orbparse --help' for more information.\n"},
        {ORBPARSE,
         {"--max-input=99999999999999999999"},
         "empty",
         2,
         "",
         "orbparse: --max-input=99999999999999999999: the size must be a whole number of bytes above 0, with K, M or "
         "G for KiB, MiB or GiB\nTry 'orbparse --help' for more information.\n"},
    };
    for (const Case& c : cases) Expect(c, Run(c.Tool, c.Args, c.Stdin.starts_with("/") ? c.Stdin : Dir / c.Stdin));
}

TEST_F(ToolInput, CharactersTheCodePageLacksInTheGnuForm) {
    WriteFile(Dir / "expr", "1 +\n'caf\xC3\xA9'");
    WriteFile(Dir / "lines", "1\n\n'\xC3\xA9'\n");
    WriteFile(Dir / "script", "unit D;\nbegin end. // \xC3\xA9\n");
    WriteFile(Dir / "empty", "");
    const std::string lacks =
        ": error: the character \"\xC3\xA9\" (U+00E9) is not in the code page Windows-1251; the code page is chosen "
        "by the language of the locale or by ORBCALC_CODEPAGE, and 1250, 1252, 1254 and 1257 have it (for example "
        "ORBCALC_CODEPAGE=1250).\n";
    const std::vector<Case> cases = {
        {ORBCALC_CLI,
         {"--diagnostics=gnu", "--no-ini", "-e", "1", "-e", "'\xC3\xA9'"},
         "empty",
         1,
         "1\n",
         "<command-line>:1:2" + lacks},
        {ORBCALC_CLI, {"--diagnostics=gnu", "--no-ini", "-f", "expr"}, "empty", 1, "", "expr:2:5" + lacks},
        {ORBCALC_CLI, {"--diagnostics=gnu", "--no-ini"}, "lines", 1, "1\n", "<stdin>:3:2" + lacks},
        {ORBPARSE, {"--diagnostics=gnu", "script"}, "empty", 1, "", "script:2:15" + lacks},
        {ORBPARSE, {"--diagnostics=gnu", "--words", "-"}, "script", 1, "", "<stdin>:2:15" + lacks},
    };
    for (const Case& c : cases) Expect(c, Run(c.Tool, c.Args, Dir / c.Stdin, "ORBCALC_CODEPAGE=1251"));
}

// A user id without a passwd entry and without HOME (containers, CI
// runners): the tool runs without an INI file and says so once; a file
// planted in the current folder is never read.
TEST_F(ToolInput, NoConfigurationFolderMeansNoIniFile) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can take on a user id without a passwd entry";
    uid_t unused = 61000;
    while (getpwuid(unused)) ++unused;
    std::filesystem::create_directories(Dir.Path / ".config");
    WriteFile(Dir / ".config/OrbCalc.ini", "[Root]\nUDFList=\"sqrt= 42{^CR}{^LN}f= 1\"\n");
    std::filesystem::permissions(Dir.Path / ".config", std::filesystem::perms(0755));
    std::filesystem::permissions(Dir.Path / ".config/OrbCalc.ini", std::filesystem::perms(0644));
    WriteFile(Dir / "empty", "");
    const std::string id = std::to_string(unused);
    const std::string noFolder =
        "orbcalc-cli: cannot read OrbCalc.ini: no configuration folder is known (neither XDG_CONFIG_HOME nor HOME is "
        "an absolute path, and the user has no home folder in the passwd database); its functions are not defined\n";
    const struct {
        std::string Home;
        Case Expected;
    } cases[] = {
        {"", {ORBCALC_CLI, {"-e", "sqrt(16)", "-e", "sqrt(4)"}, "", 0, "4\n2\n", noFolder}},
        {"HOME=.",
         {ORBCALC_CLI, {"-e", "f"}, "", 1, "", noFolder + "Error: Unknown method or variable \"f\" ! (1:0)\n"}},
        {"", {ORBCALC_CLI, {"--no-ini", "-e", "sqrt(16)"}, "", 0, "4\n", ""}},
    };
    for (const auto& [home, c] : cases) {
        const std::string prefix =
            "env -u HOME -u XDG_CONFIG_HOME " + home + " setpriv --reuid=" + id + " --regid=" + id + " --clear-groups";
        Expect(c, Run(c.Tool, c.Args, Dir / "empty", prefix));
    }
}

}  // namespace
