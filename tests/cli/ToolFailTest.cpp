// The terminal tools when their surroundings fail: output that cannot be
// written, input that cannot be read, an INI file that is no regular file,
// and too little memory. Every such failure ends the program with a message
// on standard error and status 2; status 1 stays for a failed calculation or
// a script that does not match.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Shell.h"
#include "tests/support/TempFolder.h"

namespace {

using orbtest::Outcome;
using orbtest::TempFolder;

// The sanitizers reserve more address space than any memory limit allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCanLimitMemory = false;
#else
constexpr bool kCanLimitMemory = true;
#endif

// Runs Command through the shell in the "C" locale.
Outcome RunInC(const std::string& Command) { return orbtest::RunShell("LC_ALL=C; export LC_ALL; " + Command); }

struct Case {
    const char* What;
    std::string Command;
    int Status;
    std::string Err;
    bool LimitsMemory = false;
};

void RunCases(const std::vector<Case>& Cases) {
    for (const Case& c : Cases) {
        if (c.LimitsMemory && !kCanLimitMemory) continue;
        const Outcome o = RunInC(c.Command);
        EXPECT_EQ(o.Status, c.Status) << c.What << ": " << o.Err;
        EXPECT_EQ(o.Err, c.Err) << c.What;
    }
}

// Command run with at most Kb of memory.
std::string WithMemory(int Kb, const std::string& Command) {
    return "{ ulimit -v " + std::to_string(Kb) + "; exec " + Command + "; }";
}

// An expression whose value doubles a text of two characters forty times.
std::string HugeValue() {
    std::string e = "'ab'";
    for (int i = 0; i < 40; ++i) e = "d(" + e + ")";
    return "\"" + e + "\"";
}

TEST(ToolFail, OrbcalcCliEndsWithStatus2WhenItsSurroundingsFail) {
    TempFolder dir;
    const std::string cli = ORBCALC_CLI;
    const std::string folder = dir.Path.string();
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::vector<Case> cases = {
        {"a full disk", cli + " --no-ini -e 1+2 >/dev/full", 2,
         "orbcalc-cli: cannot write the output: No space left on device\n"},
        {"a failed calculation keeps status 1", cli + " --no-ini -e 1/0 >/dev/full", 1,
         "Floating point division by zero\n"},
        {"standard input a folder", cli + " --no-ini <" + folder, 2,
         "orbcalc-cli: cannot read standard input: Is a directory\n"},
        {"-f a folder", cli + " --no-ini -f " + folder, 2, "orbcalc-cli: cannot read " + folder + ": Is a directory\n"},
        {"-f - a folder", cli + " --no-ini -f - <" + folder, 2,
         "orbcalc-cli: cannot read standard input: Is a directory\n"},
        {"-f missing", cli + " --no-ini -f " + folder + "/none", 2,
         "orbcalc-cli: cannot read " + folder + "/none: No such file or directory\n"},
        {"--ini a FIFO is not waited on", "timeout 20 " + cli + " --ini " + (dir / "fifo") + " -e 1", 2,
         "orbcalc-cli: cannot read " + (dir / "fifo") + ": Not a regular file\n"},
        {"--ini a device", cli + " --ini /dev/zero -e 1", 2,
         "orbcalc-cli: cannot read /dev/zero: Not a regular file\n"},
        {"--ini a folder", cli + " --ini " + folder + " -e 1", 2,
         "orbcalc-cli: cannot read " + folder + ": Is a directory\n"},
        // Inputs without end, under an input limit above what memory holds.
        {"a line without end", WithMemory(400000, cli + " --no-ini --max-input=4G") + " </dev/zero", 2,
         "orbcalc-cli: Out of memory while reading standard input\n", true},
        {"-f without end", WithMemory(400000, cli + " --no-ini --max-input=4G -f /dev/zero"), 2,
         "orbcalc-cli: Out of memory while reading /dev/zero\n", true},
        {"a value too big", WithMemory(400000, cli + " --no-ini --udf d=var1+var1 -e " + HugeValue()), 2,
         "orbcalc-cli: Out of memory while calculating\n", true},
        {"a piped value too big",
         "echo " + HugeValue() + " | " + WithMemory(400000, cli + " --no-ini --udf d=var1+var1"), 2,
         "orbcalc-cli: Out of memory while calculating\n", true},
    };
    RunCases(cases);
    // The window's own INI file that cannot be read is told of; the
    // calculations go on without its functions.
    std::filesystem::create_directories(dir.Path / "config/OrbCalc.ini");
    const Outcome o = RunInC("XDG_CONFIG_HOME=" + (dir / "config") + " " + cli + " -e 1+1 >/dev/null");
    EXPECT_EQ(o.Status, 0);
    EXPECT_EQ(o.Err, "orbcalc-cli: cannot read " + (dir / "config/OrbCalc.ini") +
                         ": Is a directory; its functions are not defined\n");
    // Pipes and process substitutions are read as any tool reads them.
    EXPECT_EQ(RunInC("printf 2+2 | " + cli + " --no-ini -f /dev/stdin >/dev/null").Status, 0);
}

TEST(ToolFail, OrbparseEndsWithStatus2WhenItsSurroundingsFail) {
    TempFolder dir;
    const std::string tool = ORBPARSE;
    const std::string folder = dir.Path.string();
    const std::vector<Case> cases = {
        {"a full disk", "echo x | " + tool + " --words >/dev/full", 2,
         "orbparse: cannot write the output: No space left on device\n"},
        {"a mismatch keeps status 1", "echo x | " + tool + " >/dev/full", 1,
         "Error: \"Unit\" expected, but \"x\" found. (1:1)\n"},
        {"a folder", tool + " " + folder, 2, "orbparse: cannot read " + folder + ": Is a directory\n"},
        {"standard input a folder", tool + " <" + folder, 2, "orbparse: cannot read standard input: Is a directory\n"},
        // Inputs without end, under an input limit above what memory holds.
        {"a text without end", WithMemory(300000, tool + " --max-input=4G /dev/zero"), 2,
         "orbparse: Out of memory while reading /dev/zero\n", true},
        {"rules without end", "echo x | " + WithMemory(300000, tool + " --max-input=4G --rules /dev/zero"), 2,
         "orbparse: Out of memory while reading /dev/zero\n", true},
    };
    RunCases(cases);
}

}  // namespace
