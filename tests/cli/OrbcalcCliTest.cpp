// Runs the built orbcalc-cli and checks what it writes and returns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/Shell.h"

namespace {

using orbtest::Outcome;
using orbtest::Quote;

// Runs the tool through the shell with Args (already quoted) and Input on
// standard input, under LC_ALL=C and the settings of Env, after the shell
// commands of Before (such as a ulimit).
Outcome RunCli(const std::string& Args, const std::string& Input = "", const std::string& Env = "",
               const std::string& Before = "") {
    return orbtest::RunShell(Before + "env -u ORBCALC_CODEPAGE LC_ALL=C " + Env + " " + Quote(ORBCALC_CLI) + " " + Args,
                             Input);
}

TEST(OrbcalcCli, PrintsValuesAsTheResultBoxShowsThem) {
    struct Case {
        const char* Expression;
        const char* Out;
    };
    const Case cases[] = {
        {"7/2", "3.5\n"},
        {"'a'+'b'", "ab\n"},
        {"1<2", "true\n"},
        {"1>2", "false\n"},
        {"1+2*3", "7\n"},
        {"null", "\n"},
        {"2^0.5", "1.4142135623731\n"},
        {"1234567890 * 1000000.0 + 1", "1234567890000001\n"},
        {"0.00000015", "1.5E-7\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunCli("-e " + Quote(c.Expression));
        EXPECT_EQ(o.Status, 0) << c.Expression << o.Err;
        EXPECT_EQ(o.Out, c.Out) << c.Expression;
        EXPECT_EQ(o.Err, "") << c.Expression;
    }
}

// Deep nesting ends in the nesting error whatever the stack's size: the
// depth checks also follow the room left on the real stack.
TEST(OrbcalcCli, DeepNestingOnASmallStackIsAnErrorNotACrash) {
    std::string chain;
    for (int i = 1; i < 1023; ++i)
        chain += " --udf " + Quote("f" + std::to_string(i) + "= f" + std::to_string(i - 1) + "()+1");
    const struct {
        const char* Stack;
        std::string Args;
    } cases[] = {
        {"256", "-e " + Quote(std::string(999, '(') + "1" + std::string(999, ')'))},
        {"1024", "--no-ini --udf 'f0= 1'" + chain + " -e 'f1022()'"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunCli("--no-ini " + c.Args, "", "", "ulimit -s " + std::string(c.Stack) + " && ");
        EXPECT_EQ(o.Status, 1) << c.Stack << ": " << o.Err;
        EXPECT_NE(o.Err.find("nested too deeply"), std::string::npos) << c.Stack << ": " << o.Err;
    }
}

TEST(OrbcalcCli, ReportsErrorsOnStandardError) {
    Outcome o = RunCli("-e '1+'");
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Out, "");
    EXPECT_EQ(o.Err, "Error: Operand expected (1:2)\n");
    o = RunCli("-e x");
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Err, "Error: Unknown method or variable \"x\" ! (1:0)\n");
    o = RunCli("-e 1/0");
    EXPECT_EQ(o.Err, "Floating point division by zero\n");
    // Every expression is calculated; one failure makes the status 1.
    o = RunCli("-e 1 -e 1/0 -e 2");
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Out, "1\n2\n");
}

TEST(OrbcalcCli, ReadsLinesFilesAndUtf8) {
    Outcome o = RunCli("", "1+1\r\n\n  \n'\xD0\xB6'+'\xD1\x91'\n2*3", "ORBCALC_CODEPAGE=1251");
    EXPECT_EQ(o.Status, 0) << o.Err;
    // The Cyrillic letters pass through the code page.
    EXPECT_EQ(o.Out, "2\n\xD0\xB6\xD1\x91\n6\n");
    EXPECT_EQ(RunCli("", "1\n2+\n3\n").Status, 1);

    const std::string file = ::testing::TempDir() + "orbcalc_cli_" + std::to_string(getpid()) + ".expr";
    std::ofstream(file, std::ios::binary) << "1 +\r\n2\r\n";
    o = RunCli("-f " + Quote(file));
    EXPECT_EQ(o.Status, 0) << o.Err;
    EXPECT_EQ(o.Out, "3\n");
    std::remove(file.c_str());
    o = RunCli("-f -", "(2\n*\n4)\n");
    EXPECT_EQ(o.Out, "8\n");
}

// A file with Unix line ends counts its lines as one with CR LF does.
TEST(OrbcalcCli, ReadsALoneLineFeedAsALineBreak) {
    const std::string file = ::testing::TempDir() + "orbcalc_cli_" + std::to_string(getpid()) + ".lf";
    std::ofstream(file, std::ios::binary) << "1 +\n2 +\n";
    EXPECT_EQ(RunCli("-f " + Quote(file)).Err, "Error: Operand expected (2:3)\n");
    EXPECT_EQ(RunCli("-f -", "(1 +\n\n 2 +)").Err, "Error: Operand expected (3:4)\n");
    std::remove(file.c_str());
}

// Errors as FILE:LINE:COLUMN: error: MESSAGE, columns from 1, evaluation
// errors at their word (a fault in a function's body at its call); others
// keep their text after "FILE: error: ".
TEST(OrbcalcCli, WritesGnuDiagnostics) {
    const std::string file = ::testing::TempDir() + "orbcalc_cli_" + std::to_string(getpid()) + ".gnu";
    std::ofstream(file, std::ios::binary) << "(1 +\n2) 3\n";
    const struct {
        std::string Args;
        std::string Input;
        std::string Err;
    } cases[] = {
        {"-e '1+'", "", "<command-line>:1:3: error: Operand expected\n"},
        {"-e 1/0", "", "<command-line>:1:2: error: Floating point division by zero\n"},
        {"--udf 'g= var1 +' -f -", "1 +\n  g(1)", "<stdin>:2:3: error: Operand expected in g\n"},
        {"-e '1 + abcdef'", "", "<command-line>:1:5: error: Unknown method or variable \"abcdef\" !\n"},
        {"--classic -e 1/0", "", "<command-line>: error: Floating point division by zero\n"},
        {"-f " + Quote(file), "", file + ":2:3: error: Operation expected\n"},
        {"-f -", "1\n+", "<stdin>:2:2: error: Operand expected\n"},
        {"", "1+1\n\n2*\n", "<stdin>:3:3: error: Operand expected\n"},  // the third line of the input
    };
    for (const auto& c : cases) {
        const Outcome o = RunCli("--no-ini --diagnostics=gnu " + c.Args, c.Input);
        EXPECT_EQ(o.Err, c.Err) << c.Args;
        EXPECT_EQ(o.Status, 1) << c.Args;
    }
    std::remove(file.c_str());
}

// --classic reads as the library does by default; the everyday reading
// calculates the same of what both read alike.
TEST(OrbcalcCli, ClassicKeepsTheClassicReading) {
    const struct {
        const char* Args;
        int Status;
        const char* Out;
        const char* Err;
    } cases[] = {
        {"--classic -e 3000000000", 1, "", "'3000000000' is not a valid integer value\n"},
        {"--classic -e 1e6", 1, "", "Error: Operation expected (1:1)\n"},
        {"--classic -e 2^3^2 -e -2^2", 0, "64\n4\n", ""},
        {"--classic --diagnostics=gnu -e '1 +'", 1, "", "<command-line>:1:4: error: Operand expected\n"},
        {"-e '1 + 2*3' -e '7/2'", 0, "7\n3.5\n", ""},
    };
    for (const auto& c : cases) {
        const Outcome o = RunCli("--no-ini " + std::string(c.Args));
        EXPECT_EQ(o.Status, c.Status) << c.Args;
        EXPECT_EQ(o.Out, c.Out) << c.Args;
        EXPECT_EQ(o.Err, c.Err) << c.Args;
    }
}

TEST(OrbcalcCli, RejectsBadUsage) {
    for (const char* args : {"-e", "-x", "stray", "-f /nonexistent/file"}) {
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.Status, 2) << args;
        EXPECT_EQ(o.Out, "") << args;
        EXPECT_NE(o.Err, "") << args;
    }
    const Outcome help = RunCli("--help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("Usage: orbcalc-cli"), std::string::npos);
    EXPECT_NE(help.Out.find("fact(N), deg(X), rad(X), pi, e\n"), std::string::npos) << help.Out;
    const Outcome version = RunCli("--version");
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, "orbcalc-cli " ORB_VERSION "\n");
}

}  // namespace
