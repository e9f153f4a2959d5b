// orbcalc-cli with user-defined functions from the INI file and --udf lines.
#include <gtest/gtest.h>

#include <string>

#include "orbcalc/config/OrbCfgSt.h"
#include "tests/support/Shell.h"
#include "tests/support/TempFolder.h"
#include "orbcalc/text/OrbTools.h"

namespace {

using orbtest::Outcome;
using orbtest::Quote;
using orbtest::TempFolder;

class CliFunctionsTest : public ::testing::Test {
protected:
    // Runs the tool with Args (already quoted), its configuration folder
    // being the test's own.
    Outcome Run(const std::string& Args) {
        return orbtest::RunShell("LC_ALL=C XDG_CONFIG_HOME=" + Quote(Dir / "config") + " " + Quote(ORBCALC_CLI) + " " +
                                 Args + " </dev/null");
    }

    // Saves Memo as the window's connection does.
    void SaveFunctions(const std::string& IniFileName, const std::string& Memo) {
        orbtest::ScopedEnv xdg("XDG_CONFIG_HOME", Dir / "config");
        orb::TOrbCfgStorage storage(nullptr);
        storage.IniFileName = IniFileName;
        storage.WriteValue("UDFList", orb::EncodeText(Memo));
    }

    TempFolder Dir;
};

TEST_F(CliFunctionsTest, UdfLinesDefineFunctions) {
    Outcome o = Run("--no-ini --udf 'div= var1 / var2' -e 'div(6, 3)' -e 'div(5, 2)' -e 'sum(1, 2) + abs(-1)'");
    EXPECT_EQ(o.Status, 0) << o.Err;
    EXPECT_EQ(o.Out, "2\n2.5\n4\n");
    EXPECT_EQ(o.Err, "");
}

TEST_F(CliFunctionsTest, RecursionIsRefusedOnStandardError) {
    const Outcome o = Run("--no-ini --udf 'f= g(var1)' --udf 'g= f(var1)' -e 'f(1)'");
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Out, "");
    EXPECT_EQ(o.Err,
              "You cannot use recursion! (f)\n"
              "Calc Operand Error: It's impossible to calc operand or method or variable \"f\"\n");
}

TEST_F(CliFunctionsTest, FunctionsComeFromTheWindowsIniFile) {
    SaveFunctions("OrbCalc.ini", "sq= var1*var1\r\ncube= sq(var1)*var1\r\nk= 1\r\n");
    Outcome o = Run("--udf 'k= 2' --udf 'twice= 2*var1' -e 'cube(3)' -e 'k()' -e 'twice(4)'");
    EXPECT_EQ(o.Status, 0) << o.Err;
    EXPECT_EQ(o.Out, "27\n1\n8\n");  // the INI lines come first, so their k wins

    o = Run("--no-ini -e 'sq'");
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Err, "Error: Unknown method or variable \"sq\" ! (1:0)\n");
}

// g0= 1, g1= g0()+1 ...: a chain of 1 000 calls calculates, one of 20 000
// nests too deeply and fails with the calculator's error, no crash.
TEST_F(CliFunctionsTest, LongChainsOfCallsEndWithAValueOrTheError) {
    const struct {
        int Count;
        int Status;
        const char* Out;
        const char* Err;
    } cases[] = {
        {1000, 0, "1000\n", ""},
        {20000, 1, "", "Calculations nested too deeply\n"},
    };
    for (const auto& c : cases) {
        std::string memo = "g0= 1\r\n";
        for (int i = 1; i < c.Count; ++i) memo += "g" + std::to_string(i) + "= g" + std::to_string(i - 1) + "()+1\r\n";
        SaveFunctions(Dir / "chain.ini", memo);
        const Outcome o = Run("--ini " + Quote(Dir / "chain.ini") + " -e 'g" + std::to_string(c.Count - 1) + "()'");
        EXPECT_EQ(o.Status, c.Status) << c.Count;
        EXPECT_EQ(o.Out, c.Out) << c.Count;
        EXPECT_EQ(o.Err, c.Err) << c.Count;
    }
}

TEST_F(CliFunctionsTest, IniFileOptionNamesAnotherFile) {
    SaveFunctions(Dir / "mine.ini", "inc= var1 + 1");
    // Longer than any fixed read buffer: the definitions come back whole.
    std::string memo;
    for (int i = 0; i < 2000; ++i) memo += "f" + std::to_string(i) + "= " + std::to_string(i) + "\r\n";
    SaveFunctions(Dir / "long.ini", memo);
    Outcome o = Run("--ini " + Quote(Dir / "mine.ini") + " -e 'inc(1)'");
    EXPECT_EQ(o.Out, "2\n") << o.Err;
    o = Run("--ini " + Quote(Dir / "long.ini") + " -e 'f1999() - f0()'");
    EXPECT_EQ(o.Out, "1999\n") << o.Err;

    for (const std::string& unreadable : {Dir / "missing.ini", Dir.Path.string()}) {
        o = Run("--ini " + Quote(unreadable) + " -e 1");
        EXPECT_EQ(o.Status, 2) << unreadable;
        EXPECT_EQ(o.Out, "");
        EXPECT_NE(o.Err.find("cannot read " + unreadable), std::string::npos) << o.Err;
    }
}

}  // namespace

// ans is the value of the last calculation that succeeded, whatever input it
// came from; := defines a function for the rest of the run and prints
// nothing, and a refused definition fails like a calculation.
TEST_F(CliFunctionsTest, AnsAndDefinitionsFollowTheInputsInTurn) {
    orbtest::WriteFile(Dir / "hyp.txt", "hyp(x, y) :=\tsqrt(x*x + y*y)\n");
    const struct {
        std::string Args;
        int Status;
        const char* Out;
        const char* Err;
        std::string Input = "";
    } cases[] = {
        {"-e ans -e '6*7' -e '1+' -e 'ans + 1' -e 'tax(x) := x * 1.2' -e 'tax(10)' -e ANS", 1, "0\n42\n43\n12\n12\n",
         "Error: Operand expected (1:2)\n"},
        {"-f " + Quote(Dir / "hyp.txt") + " -e 'hyp(3, 4)' -e 'hyp := 2' -e 'hyp'", 0, "5\n2\n", ""},
        {"-e 'f(x) := ans' -e 'f(1)'", 1, "",
         "Cannot define \"f\": its body uses ans, the last result, which changes with every calculation\n"
         "Error: Unknown method or variable \"f\" ! (1:0)\n"},
        {"--diagnostics=gnu -e 'g := 1+'", 1, "", "<command-line>:1:8: error: Operand expected\n"},
        // Piped lines: a formula follows later changes of the names it uses.
        {"", 0, "4\n10\n20\n", "", "y := 2\nz := y * 2\nz\ny := 5\nz\nans * 2\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = orbtest::RunShell("LC_ALL=C " + Quote(ORBCALC_CLI) + " --no-ini " + c.Args, c.Input);
        EXPECT_EQ(o.Status, c.Status) << c.Args << "\n" << o.Err;
        EXPECT_EQ(o.Out, c.Out) << c.Args;
        EXPECT_EQ(o.Err, c.Err) << c.Args;
    }
}
