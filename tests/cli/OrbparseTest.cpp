// The orbparse tool, run as a program: statuses, output streams, UTF-8.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Shell.h"

namespace {

namespace fs = std::filesystem;

using orbtest::Outcome;
using orbtest::Quote;

// Each test gets its own folder under the test framework's temporary directory, made in SetUp and
// deleted with its contents in TearDown; File writes the inputs there and Run starts the built
// tool on them.
class OrbParseTool : public ::testing::Test {
protected:
    // The test's name in the folder name keeps the tests of one run apart, so one test's files
    // never meet another's.
    void SetUp() override {
        // The process id keeps runs of other builds on the machine apart.
        FDir = fs::path(::testing::TempDir()) /
               ("orbparse_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    // Binary mode writes the bytes as given, so CR LF line ends and UTF-8 reach the tool
    // unchanged; the stream is a temporary, so it is closed and flushed before the path is
    // returned and used.
    std::string File(const std::string& Name, const std::string& Content) {
        const fs::path path = FDir / Name;
        std::ofstream(path, std::ios::binary) << Content;
        return path.string();
    }
    // Runs orbparse with Args, Input on standard input, in the Cyrillic
    // code page (other settings in Env).
    Outcome Run(const std::vector<std::string>& Args, const std::string& Input = "",
                const std::string& Env = "ORBCALC_CODEPAGE=1251") {
        // Any inherited ORBCALC_CODEPAGE is removed and LC_ALL=C set first; Env comes after, so a
        // setting there overrides both.
        std::string command = "env -u ORBCALC_CODEPAGE LC_ALL=C " + Env + " " + Quote(ORBPARSE);
        // Each argument is quoted for the shell, so spaces, "$" and non-ASCII bytes arrive as one
        // argument.
        for (const auto& arg : Args) command += " " + Quote(arg);
        return orbtest::RunShell(command, Input);
    }

    fs::path FDir;
};

// Each script is checked twice, from standard input and from a file, and must give the same status
// and message except for the name put in for $FILE.
TEST_F(OrbParseTool, ChecksAScriptAgainstTheBaseRules) {
    struct {
        const char* Script;
        int Status;
        const char* Err;
    } cases[] = {
        {"unit Demo;\r\nvar a, b: Integer;\r\nbegin\r\n  a := Expression;\r\n  Show(Expression)\r\nend.\r\n", 0, ""},
        {"unit D; begin end.", 1, "Error: \"End\" expected, but \".\" found. (1:18)\n"},
        // Unix line ends count lines as CR LF do.
        {"unit D;\nbegin\n  x := 'Expression'\nend.", 1,
         "Error: \"Expression\" expected, but \"Expression\" found. (3:19)\n"},
        {"unit D;\r\nbegin\r\n  x := 'Expression'\r\nend.", 1,
         "Error: \"Expression\" expected, but \"Expression\" found. (3:19)\n"},
        {"", 1, "Error: \"Unit\" expected, but end of file found. (1:0)\n"},
        // UTF-8 in and out: Cyrillic letters are word letters; a character
        // no code page has is refused.
        {"unit Проба; begin значение := Expression end.", 0, ""},
        {"unit \xE2\x9C\x93; begin end.", 1,
         "orbparse: $FILE, line 1, column 6: the character \"\xE2\x9C\x93\" "
         "(U+2713) is not in the code page Windows-1251; no code page the programs can use (ORBCALC_CODEPAGE: 1250, "
         "1251, 1252, 1253, 1254 or 1257) has it.\n"},
        {"unit Ж; begin Ж := Ё end.", 1, "Error: \"Expression\" expected, but \"Ё\" found. (1:20)\n"},
        // A byte order mark is not part of the text.
        {"\xEF\xBB\xBFunit D; begin end end.", 0, ""},
    };
    // $FILE in a message stands for the name of the file read.
    const auto named = [](std::string Err, const std::string& Name) {
        if (const size_t at = Err.find("$FILE"); at != std::string::npos) Err.replace(at, 5, Name);
        return Err;
    };
    for (const auto& c : cases) {
        const Outcome fromStdin = Run({}, c.Script);
        EXPECT_EQ(fromStdin.Status, c.Status) << c.Script;
        EXPECT_EQ(fromStdin.Err, named(c.Err, "standard input")) << c.Script;
        EXPECT_EQ(fromStdin.Out, "");
        // Every case rewrites the same script.txt, replacing the previous case's content.
        const std::string script = File("script.txt", c.Script);
        const Outcome fromFile = Run({script});
        EXPECT_EQ(fromFile.Status, c.Status);
        EXPECT_EQ(fromFile.Err, named(c.Err, script));
    }
    // "-" names standard input as the script, and still does after "--".
    EXPECT_EQ(Run({"-"}, "unit D; begin end end.").Status, 0);
    EXPECT_EQ(Run({"--", "-"}, "unit D; begin end end.").Status, 0);
}

TEST_F(OrbParseTool, RulesFileAndStartConstruction) {
    // The rules mix CR LF and LF line ends, comment lines (one indented) and a blank line, and
    // name one construction in Cyrillic.
    const std::string rules = File("rules.txt",
                                   "// a list of names\r\n"
                                   "  // indented comment\n"
                                   "List= {#Item while ','} '.'\n"
                                   "\n"
                                   "Item= < #Pair or #Name >\n"
                                   "Pair= (Key: wtWord) '=' lim (Value: wtWord)\n"
                                   "Name= (Name: wtWord)\n"
                                   "Список= 'Да'\n");
    EXPECT_EQ(Run({"--rules", rules, "--start", "List"}, "a, b = c, d.").Status, 0);
    // The "--opt=value" forms work too, and "list" finds the construction List.
    EXPECT_EQ(Run({"--rules=" + rules, "--start=list"}, "a, b = c, d.").Status, 0);
    // The value after "=" is missing; the error points at the comma that follows it, counting a(1)
    // ,(2) space(3) b(4) space(5) =(6) space(7) ,(8).
    const Outcome wrong = Run({"--rules", rules, "--start", "List"}, "a, b = , d.");
    EXPECT_EQ(wrong.Status, 1);
    EXPECT_EQ(wrong.Err, "Error: \"Value\" expected, but \",\" found. (1:8)\n");
    // Lower-case "да" matches the literal 'Да', as ASCII letters match across case.
    EXPECT_EQ(Run({"--rules", rules, "--start", "Список"}, "да").Status, 0);
    // The base rules are replaced: Unit is gone.
    const Outcome noUnit = Run({"--rules", rules}, "unit D; begin end end.");
    EXPECT_EQ(noUnit.Status, 1);
    EXPECT_EQ(noUnit.Err, "PARSER ERROR: Construction \"Unit\" not found.\n");
    // Errors in the rules are reported like mismatches.
    const std::string broken = File("broken.txt", "A= 'x' $y\nB= 'open\n");
    // The "$" is at index 7 of "A= 'x' $y" when counted from 0.
    EXPECT_EQ(Run({"--rules", broken, "--start", "A"}, "x").Err,
              "PARSER ERROR: Unexpected command \"$\" pos 7 in construction A\n");
    EXPECT_EQ(Run({"--rules", broken, "--start", "B"}, "x").Err, "Error: End of string not found. (1:6)\n");
    // Rules from standard input, the script from a file.
    EXPECT_EQ(Run({"--rules", "-", "--start", "A", File("s.txt", "x y")}, "A= 'x' 'y'").Status, 0);
}

TEST_F(OrbParseTool, ListsWords) {
    // '' inside a string stands for one quote, and the // comment yields no word.
    const Outcome words = Run({"--words"}, "x := 'it''s' + 12 * 3.5; // note\nслово");
    EXPECT_EQ(words.Status, 0);
    EXPECT_EQ(words.Out,
              "\"x\" is wtWord\n\":=\" is wtSymbol\n\"it's\" is wtString\n\"+\" is wtSymbol\n\"12\" is wtInteger\n"
              "\"*\" is wtSymbol\n\"3.5\" is wtFloat\n\";\" is wtSymbol\n\"слово\" is wtWord\n");
    EXPECT_EQ(words.Err, "");
    EXPECT_EQ(Run({"--words"}, "").Out, "");

    // The words before the fault are still written to standard output; the error (2:5) falls at
    // the end of the five characters of "'open".
    const Outcome open = Run({"--words", File("t.txt", "a b\n'open")});
    EXPECT_EQ(open.Status, 1);
    EXPECT_EQ(open.Out, "\"a\" is wtWord\n\"b\" is wtWord\n");
    EXPECT_EQ(open.Err, "Error: End of string not found. (2:5)\n");
}

TEST_F(OrbParseTool, GnuDiagnosticsAndVersion) {
    const std::string script = File("s.pas", "unit D;\nbegin end.");
    // The GNU form counts columns from 1, the plain form from 0, so the same fault is 2:11 here
    // and (2:10) below.
    Outcome r = Run({"--diagnostics=gnu", script});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, script + ":2:11: error: \"End\" expected, but \".\" found.\n");
    r = Run({"--diagnostics=gnu", "--words"}, "a\n'open");
    // Standard input is named "<stdin>" in the GNU form, and the column is one more than the plain
    // (2:5).
    EXPECT_EQ(r.Err, "<stdin>:2:6: error: End of string not found.\n");
    EXPECT_EQ(Run({}, "unit D;\nbegin end.").Err, "Error: \"End\" expected, but \".\" found. (2:10)\n");
    r = Run({"--version"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "orbparse " ORB_VERSION "\n");
}

// --classic checks as the library does by default: what follows the
// construction is not looked at, and a tab is no blank.
TEST_F(OrbParseTool, ClassicKeepsTheClassicReading) {
    // Under --classic the trailing "rest" after "end." does not fail the check.
    EXPECT_EQ(Run({"--classic"}, "unit D; begin end end. rest").Status, 0);
    const Outcome words = Run({"--classic", "--words"}, "a\tb");
    EXPECT_EQ(words.Status, 0);
    // Under --classic a tab is no blank, so it becomes a wtUnknown word between the two words.
    EXPECT_EQ(words.Out, "\"a\" is wtWord\n\"\t\" is wtUnknown\n\"b\" is wtWord\n");
    EXPECT_EQ(Run({"--classic"}, "unit D;\nbegin end.").Err, "Error: \"End\" expected, but \".\" found. (2:10)\n");
}

TEST_F(OrbParseTool, BadUsageAndUnreadableFiles) {
    const std::string script = File("s.txt", "unit D; begin end end.");
    // Each case is a usage error: status 2, a message naming orbparse and pointing to --help,
    // nothing on standard output.
    const std::vector<std::vector<std::string>> usage = {
        {"--bogus"},
        {"-x"},
        {script, script},
        {"--rules"},
        {"--start"},
        {"--words", "--start", "Unit"},
        {"--words", "--rules", script},
        {"--rules", "-", "-"},
    };
    for (const auto& args : usage) {
        const Outcome r = Run(args);
        EXPECT_EQ(r.Status, 2) << args[0];
        EXPECT_NE(r.Err.find("orbparse: "), std::string::npos) << args[0];
        EXPECT_NE(r.Err.find("--help"), std::string::npos) << args[0];
        EXPECT_EQ(r.Out, "");
    }
    const std::string missing = (FDir / "missing.txt").string();
    for (const auto& args : std::vector<std::vector<std::string>>{
             {missing}, {"--words", missing}, {"--rules", missing, script}, {FDir.string()}}) {
        const Outcome r = Run(args);
        EXPECT_EQ(r.Status, 2) << args.back();
        // rfind with start 0 tests that the message begins with the prefix.
        EXPECT_EQ(r.Err.rfind("orbparse: cannot read ", 0), 0u) << r.Err;
    }

    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out.rfind("Usage: orbparse [--classic] [--diagnostics=gnu] [--max-input=SIZE] [--rules FILE]\n", 0), 0u);
}

}  // namespace
