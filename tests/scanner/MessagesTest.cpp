/*
 * Tests how TOrbSimpleParser logs and raises its errors. ParseError and AddHint each append an
 * "Error:" or "Hint:" line to Messages, with a (line:column) place computed from a 1-based
 * position in the text; ParseError then throws EParseException, which also belongs to the EAbort
 * and EOrbParserException families. RuleError logs and throws a "PARSER ERROR:" line instead.
 * GetWord reports an unclosed string through the virtual ParseError, so a descendant that
 * overrides it replaces both the logging and the exception. Messages keep every line in call order
 * on one scanner.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orbcalc/scanner/OrbSmpPrs.h"

namespace orb {
namespace {

// Copies the TStrings into a vector so that EXPECT_EQ can compare whole lists and print them on
// failure.
std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    return lines;
}

// The line and column of every position in ab CR LF cd, and beyond it.
const std::pair<int, const char*> kPositions[] = {
    {1, "(1:0)"}, {2, "(1:1)"}, {3, "(1:2)"}, {4, "(2:0)"}, {5, "(2:0)"},
    {6, "(2:1)"}, {7, "(2:2)"}, {8, "(3:0)"}, {0, "(1:0)"}, {-7, "(1:0)"},
};

// Each position gets a new scanner, so Messages must hold exactly the one logged line. In
// "ab\r\ncd", position 6, the 'd', gives (2:1), and positions of 0 or below give (1:0).
TEST(ParseError, LogsTheLineThenRaisesItSilently) {
    const std::string text = "ab\r\ncd";
    for (const auto& [position, place] : kPositions) {
        TOrbSimpleParser scanner(nullptr);
        const std::string expected = std::string("Error: M ") + place;
        try {
            scanner.ParseError("M", text, position);
            ADD_FAILURE() << "ParseError returned";
        } catch (const EParseException& e) {
            EXPECT_EQ(e.what(), expected);
            EXPECT_NE(dynamic_cast<const EAbort*>(&e), nullptr);  // silent family
            EXPECT_NE(dynamic_cast<const EOrbParserException*>(&e), nullptr);
        }
        // The logged line is the exception text itself.
        EXPECT_EQ(Lines(scanner.Messages), (std::vector<std::string>{expected})) << position;
    }
}

// A single scanner is used here: the hints accumulate without throwing, and the final error
// appends after them.
TEST(AddHint, LogsTheSameLinesWithoutRaising) {
    const std::string text = "ab\r\ncd";
    TOrbSimpleParser scanner(nullptr);
    std::vector<std::string> expected;
    for (const auto& [position, place] : kPositions) {
        scanner.AddHint("M", text, position);
        expected.push_back(std::string("Hint: M ") + place);
    }
    EXPECT_THROW(scanner.ParseError("M", text, 7), EParseException);
    expected.push_back("Error: M (2:2)");
    EXPECT_EQ(Lines(scanner.Messages), expected);
}

// The position and construction name are appended only when the name has a character other than a
// space. A name of spaces gives the bare message, while a leading space or a tab keeps the suffix,
// and a negative position is printed as it is.
TEST(RuleError, ShowsThePositionOnlyWithAConstructionName) {
    struct Case {
        std::string construction;
        int position;
        std::string line;
    };
    const Case cases[] = {
        {"Expr", 12, "PARSER ERROR: M pos 12 in construction Expr"},
        // A huge name is cut to 100 characters and the ellipsis (0x85 in Windows-1251).
        {std::string(1'000'000, 'C'), 1, "PARSER ERROR: M pos 1 in construction " + std::string(100, 'C') + "\x85"},
        {" Expr", 0, "PARSER ERROR: M pos 0 in construction  Expr"},
        {"\t", -3, "PARSER ERROR: M pos -3 in construction \t"},  // a tab is not a space
        {"", 12, "PARSER ERROR: M"},
        {"   ", 12, "PARSER ERROR: M"},
    };
    for (const Case& c : cases) {
        TOrbSimpleParser scanner(nullptr);
        try {
            scanner.RuleError("M", c.construction, c.position);
            ADD_FAILURE() << "RuleError returned";
        } catch (const EParseException& e) {
            EXPECT_EQ(e.what(), c.line);
        }
        EXPECT_EQ(Lines(scanner.Messages), (std::vector<std::string>{c.line}));
    }
}

// Identical errors are logged twice, not merged.
TEST(Messages, AccumulateInCallOrderDuplicatesKept) {
    TOrbSimpleParser scanner(nullptr);
    for (int i = 0; i < 2; ++i) EXPECT_THROW(scanner.ParseError("Same", "x", 1), EParseException);
    EXPECT_THROW(scanner.RuleError("Rule", "", 1), EParseException);
    EXPECT_EQ(Lines(scanner.Messages),
              (std::vector<std::string>{"Error: Same (1:0)", "Error: Same (1:0)", "PARSER ERROR: Rule"}));
}

// A string not closed on its line: the logged line, the word and position
// the caller holds when the error comes.
TEST(GetWord, UnclosedStringsReportWhereTheyEnd) {
    struct Case {
        std::string text;
        const char* line;
        const char* word;
        int position;
    };
    // For example, in "x = 'ab\ny'" the word holds the partial "ab" and the position stops at 8,
    // the LF, which is (1:7). An unclosed string at the end of the text leaves the word empty and
    // the position where the string began.
    const Case cases[] = {
        {"'abc", "Error: End of string not found. (1:4)", "", 1},
        {"'ab\r\nc'", "Error: End of string not found. (1:3)", "ab", 4},
        {"x = 'ab\ny'", "Error: End of string not found. (1:7)", "ab", 8},
        {"'", "Error: End of string not found. (1:1)", "", 1},
        {"a\r\nb 'x", "Error: End of string not found. (2:4)", "", 5},
        {"'it''s", "Error: End of string not found. (1:6)", "", 1},
        // The skipped comment's text and position are left as they were.
        {"//c\r\n'abc", "Error: End of string not found. (2:4)", "c", 4},
    };
    for (const Case& c : cases) {
        TOrbSimpleParser scanner(nullptr);
        int position = 1;
        TWordType type;
        std::string word;
        try {
            // GetWord returning false would mean the text was read to the end without any error.
            while (scanner.GetWord(c.text, position, type, word)) {}
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EParseException& e) {
            EXPECT_STREQ(e.what(), c.line) << c.text;
        }
        EXPECT_EQ(Lines(scanner.Messages), (std::vector<std::string>{c.line})) << c.text;
        EXPECT_EQ(word, c.word) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

// Parse errors of a descendant: the reporting operations can be replaced.
class TQuietScanner : public TOrbSimpleParser {
public:
    using TOrbSimpleParser::TOrbSimpleParser;
    // This override throws a plain Exception and logs nothing, so it replaces both steps of the
    // base ParseError.
    [[noreturn]] void ParseError(const std::string& Msg, const std::string&, int Position) override {
        throw Exception("custom " + Msg + " at " + std::to_string(Position));
    }
};

TEST(GetWord, ReportsThroughTheVirtualParseError) {
    TQuietScanner scanner(nullptr);
    int position = 1;
    TWordType type;
    std::string word;
    try {
        // In "'x" the error comes at position 3, one past the end of the text.
        scanner.GetWord("'x", position, type, word);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "custom End of string not found. at 3");
    }
    // The empty log shows that logging happens inside ParseError and not in GetWord.
    EXPECT_EQ(scanner.Messages.Count(), 0);
}

}  // namespace
}  // namespace orb
