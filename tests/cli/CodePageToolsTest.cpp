// The terminal tools with --classic, in the code page of the user's
// language: names and strings of every language round-trip, characters the
// code page lacks are refused with their place, older INI files are read in
// Windows-1251. Without --classic the locale chooses no code page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Shell.h"
#include "tests/support/TempFolder.h"

namespace {

using orbtest::Outcome;
using orbtest::Quote;
using orbtest::ReadFile;
using orbtest::TempFolder;
using orbtest::WriteFile;

class CodePageTools : public ::testing::Test {
protected:
    // Runs Tool --classic with Args and Input on standard input under the
    // settings of Env (such as "LC_ALL=de_DE.UTF-8"), the configuration
    // folder being the test's own.
    Outcome Run(const char* Tool, const std::vector<std::string>& Args, const std::string& Env,
                const std::string& Input = "") {
        return RunReading(Tool, "--classic", Args, Env, Input);
    }
    // The same with Reading ("--classic", or "" for the everyday reading).
    Outcome RunReading(const char* Tool, const std::string& Reading, const std::vector<std::string>& Args,
                       const std::string& Env, const std::string& Input = "") {
        std::string command =
            "env -u ORBCALC_CODEPAGE -u LC_ALL -u LC_CTYPE -u LANG XDG_CONFIG_HOME=" + Quote(Dir / "config") + " " +
            Env + " " + Quote(Tool) + " " + Reading;
        for (const std::string& arg : Args) command += " " + Quote(arg);
        return orbtest::RunShell(command, Input);
    }

    TempFolder Dir;
};

// A function named in the language's letters, defined in an INI file (as
// the window stores it, UTF-8) or by --udf, called with its name in another
// case; the string comes back unchanged, and orbparse sees one word.
TEST_F(CodePageTools, EveryLanguagesLettersRoundTrip) {
    struct Case {
        const char* Env;
        const char* Name;
        const char* Call;
        const char* Argument;
        const char* Text;
    };
    const Case cases[] = {
        {"LANG=pl_PL.UTF-8", "Łódź", "ŁÓDŹ", "Ś", " zażółć gęślą jaźń „ok”"},
        {"LANG=cs_CZ.UTF-8 LC_ALL=ru_RU.UTF-8", "Ёлка", "ёЛКА", "Ў", " ґанок, їжак, № 5"},
        {"LC_CTYPE=de_DE.UTF-8", "größe", "GRÖßE", "Ÿ", " café, œuvre, 5 × 2 € ÷"},
        {"LANG=el_GR.UTF-8", "σοφός", "ΣΟΦΌΣ", "ς", " άλφα, ΐ, Ω"},
        {"LANG=tr_TR.UTF-8", "ığdır", "IĞDIR", "İ", " şöyle, fib"},
        {"LANG=lt_LT.UTF-8", "ūdens", "ŪDENS", "õ", " ąčęėįšųž"},
        {"LC_ALL=C ORBCALC_CODEPAGE=1251", "Ёлка", "ЁЛКА", "ї", " Ґ"},
    };
    for (const Case& c : cases) {
        const std::string definition = std::string(c.Name) + "=var1 + '" + c.Text + "'";
        const std::string call = std::string(c.Call) + "('" + c.Argument + "')";
        const std::string expected = std::string(c.Argument) + c.Text + "\n";
        WriteFile(Dir / "f.ini", "[Root]\nUDFList=\"" + definition + "\"\n");
        Outcome o = Run(ORBCALC_CLI, {"--ini", Dir / "f.ini", "-e", call}, c.Env);
        EXPECT_EQ(o.Status, 0) << c.Env << ": " << o.Err;
        EXPECT_EQ(o.Out, expected) << c.Env;
        o = Run(ORBCALC_CLI, {"--no-ini", "--udf", definition}, c.Env, call + "\n");
        EXPECT_EQ(o.Out, expected) << c.Env << ": " << o.Err;
        o = Run(ORBPARSE, {"--words"}, c.Env, c.Name);
        EXPECT_EQ(o.Out, "\"" + std::string(c.Name) + "\" is wtWord\n") << c.Env << ": " << o.Err;
    }
    // Built-in names keep their plain ASCII case in every code page.
    EXPECT_EQ(
        Run(ORBCALC_CLI, {"--no-ini", "--udf", "fib=var1", "-e", "FIB(SUM(1, 1)) + Abs(-1)"}, "LANG=tr_TR.UTF-8").Out,
        "3\n");
    // Signs that are not letters stay out of words.
    EXPECT_EQ(Run(ORBPARSE, {"--words"}, "LANG=de_DE.UTF-8", "a×b").Out,
              "\"a\" is wtWord\n\"×\" is wtUnknown\n\"b\" is wtWord\n");
}

TEST_F(CodePageTools, CharactersTheCodePageLacksAreRefusedWithTheirPlace) {
    const std::string lacks1251 =
        " is not in the code page Windows-1251; the code page is chosen by the language of the locale or by "
        "ORBCALC_CODEPAGE, and 1250, 1252, 1254 and 1257 have it (for example ORBCALC_CODEPAGE=1250).\n";
    const std::string lacks1252 =
        " is not in the code page Windows-1252; the code page is chosen by the language of the locale or by "
        "ORBCALC_CODEPAGE, and 1251 has it (for example ORBCALC_CODEPAGE=1251).\n";
    WriteFile(Dir / "expr.txt", "1 +\n'caf\xC3\xA9'");
    WriteFile(Dir / "rules.txt", "A= '\xD0\x96'\n");
    WriteFile(Dir / "script.txt", "unit D;\nbegin end end. // caf\xC3\xA9\n");
    struct Case {
        const char* Tool;
        std::vector<std::string> Args;
        const char* Env;
        std::string Input;
        int Status;
        std::string Err;
    };
    const Case cases[] = {
        {ORBCALC_CLI,
         {"--no-ini", "-e", "1", "-e", "'\xC3\xA9'"},
         "LANG=ru_RU.UTF-8",
         "",
         1,
         "orbcalc-cli: expression 2 (-e), line 1, column 2: the character \"\xC3\xA9\" (U+00E9)" + lacks1251},
        {ORBCALC_CLI,
         {"--no-ini", "-f", Dir / "expr.txt"},
         "LANG=ru_RU.UTF-8",
         "",
         1,
         "orbcalc-cli: " + (Dir / "expr.txt") + ", line 2, column 5: the character \"\xC3\xA9\" (U+00E9)" + lacks1251},
        {ORBCALC_CLI,
         {"--no-ini"},
         "LANG=ru_RU.UTF-8",
         "1\n\n'\xC3\xA9'\n2\n",
         1,
         "orbcalc-cli: standard input, line 3, column 2: the character \"\xC3\xA9\" (U+00E9)" + lacks1251},
        {ORBCALC_CLI,
         {"--no-ini", "-e", "'a\xE9'"},
         "LANG=de_DE.UTF-8",
         "",
         1,
         "orbcalc-cli: expression 1 (-e), line 1, column 3: the byte 0xE9 is not valid UTF-8; texts are read as "
         "UTF-8.\n"},
        {ORBCALC_CLI,
         {"--no-ini", "--udf", "\xD0\xB6=1", "-e", "1"},
         "LC_ALL=C",
         "",
         2,
         "orbcalc-cli: --udf, line 1, column 1: the character \"\xD0\xB6\" (U+0436)" + lacks1252},
        {ORBCALC_CLI,
         {"-e", "1"},
         "ORBCALC_CODEPAGE=1255",
         "",
         2,
         "orbcalc-cli: ORBCALC_CODEPAGE=1255 names no code page; it can be 1250, 1251, 1252, 1253, 1254 or 1257.\n"},
        {ORBPARSE,
         {Dir / "script.txt"},
         "LANG=ru_RU.UTF-8",
         "",
         1,
         "orbparse: " + (Dir / "script.txt") + ", line 2, column 22: the character \"\xC3\xA9\" (U+00E9)" + lacks1251},
        {ORBPARSE,
         {"--words"},
         "LANG=de_DE.UTF-8",
         "\xFF",
         1,
         "orbparse: standard input, line 1, column 1: the byte 0xFF is not valid UTF-8; texts are read as UTF-8.\n"},
        {ORBPARSE,
         {"--rules", Dir / "rules.txt", "--start", "A"},
         "LC_ALL=C",
         "x",
         2,
         "orbparse: " + (Dir / "rules.txt") + ", line 1, column 5: the character \"\xD0\x96\" (U+0416)" + lacks1252},
        {ORBPARSE,
         {"--start", "\xD0\x96"},
         "LC_ALL=en_GB.UTF-8",
         "x",
         2,
         "orbparse: --start, line 1, column 1: the character \"\xD0\x96\" (U+0416)" + lacks1252},
        {ORBPARSE,
         {"--words"},
         "ORBCALC_CODEPAGE=cp1252",
         "x",
         2,
         "orbparse: ORBCALC_CODEPAGE=cp1252 names no code page; it can be 1250, 1251, 1252, 1253, 1254 or 1257.\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = Run(c.Tool, c.Args, c.Env, c.Input);
        EXPECT_EQ(o.Status, c.Status) << c.Err;
        EXPECT_EQ(o.Err, c.Err);
    }
    // The other expressions are still calculated.
    EXPECT_EQ(Run(ORBCALC_CLI, {"--no-ini"}, "LANG=ru_RU.UTF-8", "1\n'\xC3\xA9'\n2\n").Out, "1\n2\n");
}

// An INI file of an older version holds Windows-1251 bytes.
TEST_F(CodePageTools, ALegacyFileIsReadInWindows1251) {
    const std::string legacy = "[Root]\r\nUDFList=\"\xEF\xF0\xE8\xE2\xE5\xF2=var1 + '!'{^CR}{^LN}x=1\"\r\n";
    WriteFile(Dir / "legacy.ini", legacy);
    const std::vector<std::string> args = {"--ini", Dir / "legacy.ini", "-e", "ПРИВЕТ('да') + 'ё'"};
    for (const char* env : {"LANG=ru_RU.UTF-8", "LANG=uk_UA.UTF-8", "LC_ALL=C ORBCALC_CODEPAGE=1251"}) {
        const Outcome o = Run(ORBCALC_CLI, args, env);
        EXPECT_EQ(o.Status, 0) << env << ": " << o.Err;
        EXPECT_EQ(o.Out, "да!ё\n") << env;
    }
    // Under an English locale the Cyrillic letters cannot be held: said so,
    // with the way out, and the file stays as it was.
    const Outcome o = Run(ORBCALC_CLI, args, "LANG=en_US.UTF-8");
    EXPECT_EQ(o.Status, 2);
    EXPECT_EQ(o.Err, "orbcalc-cli: " + (Dir / "legacy.ini") +
                         ", line 2, column 10: the character \"п\" (U+043F) is not "
                         "in the code page Windows-1252; the code page is chosen by the language of the locale or by "
                         "ORBCALC_CODEPAGE, and 1251 has it (for example ORBCALC_CODEPAGE=1251).\n");
    EXPECT_EQ(ReadFile(Dir / "legacy.ini"), legacy);
}

// Without --classic the text is UTF-8 whatever the locale's language, unless
// ORBCALC_CODEPAGE names a single-byte code page.
TEST_F(CodePageTools, TheEverydayReadingIsUtf8UnlessACodePageIsNamed) {
    const std::vector<std::string> args = {"--no-ini", "-e", "'\xD1\x91 \xC3\xA9 \xCE\xA9'"};
    for (const char* env : {"LANG=en_US.UTF-8", "LANG=ru_RU.UTF-8", "LC_ALL=C"}) {
        const Outcome o = RunReading(ORBCALC_CLI, "", args, env);
        EXPECT_EQ(o.Status, 0) << env << ": " << o.Err;
        EXPECT_EQ(o.Out, "\xD1\x91 \xC3\xA9 \xCE\xA9\n") << env;
    }
    EXPECT_EQ(RunReading(ORBCALC_CLI, "", {"--no-ini", "-e", "'\xD1\x91'"}, "ORBCALC_CODEPAGE=1251").Out,
              "\xD1\x91\n");
    const Outcome refused = RunReading(ORBCALC_CLI, "", {"--no-ini", "-e", "'\xC3\xA9'"}, "ORBCALC_CODEPAGE=1251");
    EXPECT_EQ(refused.Status, 1);
    EXPECT_TRUE(refused.Err.starts_with("orbcalc-cli: expression 1 (-e), line 1, column 2: the character \"\xC3\xA9\" "
                                        "(U+00E9) is not in the code page Windows-1251"))
        << refused.Err;
    EXPECT_EQ(RunReading(ORBPARSE, "", {"--words"}, "ORBCALC_CODEPAGE=1250", "").Status, 0);
    EXPECT_EQ(RunReading(ORBPARSE, "", {"--words"}, "ORBCALC_CODEPAGE=x", "").Err,
              "orbparse: ORBCALC_CODEPAGE=x names no code page; it can be 1250, 1251, 1252, 1253, 1254 or 1257.\n");
}

}  // namespace
