// The scanner with the parts of the everyday reading on: numbers with
// exponents and a leading point, tabs as blanks, line feeds in line numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orbcalc/scanner/OrbSmpPrs.h"

namespace orb {
namespace {

// Every word of Text as "word:type".
std::vector<std::string> Words(TOrbSimpleParser& Scanner, const std::string& Text) {
    std::vector<std::string> words;
    int position = 1;
    TWordType type;
    std::string word;
    while (Scanner.GetWord(Text, position, type, word)) words.push_back(word + ":" + WordTypeName(type));
    return words;
}

struct TWordsCase {
    std::string Text;
    std::vector<std::string> Words;
};

TEST(ReadingWords, NumbersTakeExponentsAndALeadingPoint) {
    const TWordsCase cases[] = {
        {"1e6", {"1e6:wtFloat"}},
        {"1.5E-3", {"1.5E-3:wtFloat"}},
        {"2E+10", {"2E+10:wtFloat"}},
        {"1E20*x", {"1E20:wtFloat", "*:wtSymbol", "x:wtWord"}},
        // An exponent needs a digit: otherwise the e is a name of its own.
        {"2e", {"2:wtInteger", "e:wtWord"}},
        {"2e+", {"2:wtInteger", "e:wtWord", "+:wtSymbol"}},
        {"2E-x", {"2:wtInteger", "E:wtWord", "-:wtSymbol", "x:wtWord"}},
        {"2ex", {"2:wtInteger", "ex:wtWord"}},
        // The exponent ends the number; a name that holds one stays a name.
        {"1e5.5", {"1e5:wtFloat", ".5:wtFloat"}},
        {"1e5e5", {"1e5:wtFloat", "e5:wtWord"}},
        {"x1e5", {"x1e5:wtWord"}},
        {".5", {".5:wtFloat"}},
        {"2*.5", {"2:wtInteger", "*:wtSymbol", ".5:wtFloat"}},
        {".25e1", {".25e1:wtFloat"}},
        // A point that no digit follows stays a symbol.
        {"a.b", {"a:wtWord", ".:wtSymbol", "b:wtWord"}},
        {". 5", {".:wtSymbol", "5:wtInteger"}},
        {"x.", {"x:wtWord", ".:wtSymbol"}},
        {"1..2", {"1:wtInteger", ".:wtSymbol", ".2:wtFloat"}},
        {"1.x", {"1:wtInteger", ".:wtSymbol", "x:wtWord"}},
        {"3000000000", {"3000000000:wtInteger"}},
        {"1.2.3", {"1.2.3:wtFloat"}},
    };
    TOrbSimpleParser scanner(nullptr);
    scanner.Reading.Numbers = true;
    for (const auto& c : cases) EXPECT_EQ(Words(scanner, c.Text), c.Words) << c.Text;
    EXPECT_EQ(scanner.Messages.Count(), 0);
}

// A point that SymbolChars do not hold begins a number all the same, and is
// a word of no kind otherwise; MultiSymbols that begin with it still match.
TEST(ReadingWords, PointFollowsTheSets) {
    TOrbSimpleParser scanner(nullptr);
    scanner.Reading.Numbers = true;
    scanner.MultiSymbols = " .. := ";
    EXPECT_EQ(Words(scanner, "a..b .5"),
              (std::vector<std::string>{"a:wtWord", "..:wtSymbol", "b:wtWord", ".5:wtFloat"}));
    scanner.SymbolChars.Exclude('.');
    EXPECT_EQ(Words(scanner, "a.b .5"),
              (std::vector<std::string>{"a:wtWord", ".:wtUnknown", "b:wtWord", ".5:wtFloat"}));
    scanner.Reading.Numbers = false;
    EXPECT_EQ(Words(scanner, ".5"), (std::vector<std::string>{".:wtUnknown", "5:wtInteger"}));
}

TEST(ReadingWords, TabsAreBlanksWithTheReadingOfLines) {
    const TWordsCase cases[] = {
        {"1 +\t2", {"1:wtInteger", "+:wtSymbol", "2:wtInteger"}},
        {"\t\tx\t", {"x:wtWord"}},
        {"a//c\r\n\t b", {"a:wtWord", "b:wtWord"}},
        {"'\t'", {"\t:wtString"}},
    };
    TOrbSimpleParser scanner(nullptr);
    scanner.Reading.LineFeeds = true;
    for (const auto& c : cases) EXPECT_EQ(Words(scanner, c.Text), c.Words) << c.Text;
}

// The reading may change between two calls, as the sets may: the next call
// reads by the new one.
TEST(ReadingWords, AChangedReadingAppliesAtTheNextCall) {
    TOrbSimpleParser scanner(nullptr);
    const std::string text = "1e5\t.5";
    const std::vector<std::string> classic = {"1:wtInteger", "e5:wtWord", "\t:wtUnknown", ".:wtSymbol", "5:wtInteger"};
    EXPECT_EQ(Words(scanner, text), classic);
    scanner.Reading = TReadingOptions::Everyday();
    EXPECT_EQ(Words(scanner, text), (std::vector<std::string>{"1e5:wtFloat", ".5:wtFloat"}));
    scanner.Reading = {};
    EXPECT_EQ(Words(scanner, text), classic);
    scanner.Reading.ErrorsInText = true;  // no part of the scanner's
    EXPECT_EQ(Words(scanner, text), classic);
}

// Positions on the lines of ab LF cd CR LF ef: with the reading of lines an
// LF ends a line, and CR LF is one line end.
TEST(ReadingWords, LineFeedsEndLinesInPositionedLines) {
    const std::string text = "ab\ncd\r\nef";
    const struct {
        int Position;
        const char* Classic;
        const char* Lines;
    } cases[] = {
        {2, "(1:1)", "(1:1)"}, {3, "(1:2)", "(1:2)"}, {4, "(1:0)", "(2:0)"},
        {6, "(1:2)", "(2:2)"}, {7, "(2:0)", "(3:0)"}, {8, "(2:0)", "(3:0)"},
    };
    for (const bool lines : {false, true}) {
        TOrbSimpleParser scanner(nullptr);
        scanner.Reading.LineFeeds = lines;
        for (const auto& c : cases) {
            const std::string place = lines ? c.Lines : c.Classic;
            scanner.AddHint("M", text, c.Position);
            EXPECT_EQ(scanner.Messages[scanner.Messages.Count() - 1], "Hint: M " + place) << c.Position;
            try {
                scanner.ParseError("M", text, c.Position);
            } catch (const EParseException& e) {
                EXPECT_EQ(e.what(), "Error: M " + place) << c.Position;
            }
        }
    }
}

}  // namespace
}  // namespace orb
