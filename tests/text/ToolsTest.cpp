#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {
namespace {

TEST(EncodeText, OneQuotedLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"a\r\nb", "\"a{^CR}{^LN}b\""},
        {"\n\r", "\"{^LN}{^CR}\""},
        {"say \"{^x}\"", "\"say \"{^x}\"\""},  // quotes, braces and carets stay as they are
    };
    for (const auto& [text, encoded] : cases) {
        EXPECT_EQ(EncodeText(text), encoded);
        EXPECT_EQ(DecodeText(encoded), text);
    }
}

TEST(DecodeText, DropsOuterQuotesAndRestoresLineEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"", ""},
        {"\"\"", ""},
        {"a{^LN}b", "a\nb"},
        {"{^cr}", "{^cr}"},  // markers are case-sensitive
        {"\"a", "a"},
        {"a\"", "a"},
        {"\"\"\"", "\""},
        {"{^CR}{^LN}{^LN}", "\r\n\n"},
        {"{^C{^CR}R}", "{^C\rR}"},  // a restored character never forms a new marker
    };
    for (const auto& [text, decoded] : cases) EXPECT_EQ(DecodeText(text), decoded) << text;
}

// A text that holds a marker itself is written in the escaped form and
// comes back as it was; any other text is written in the plain form.
TEST(EncodeText, EveryTextComesBackAsItWas) {
    const std::pair<std::string, std::string> cases[] = {
        {"s1= 'a{^CR}{^LN}b'", "{^}\"s1= 'a{^LB}^CR}{^LB}^LN}b'\""},
        {"x{^CR}y\r\n{^LN}", "{^}\"x{^LB}^CR}y{^CR}{^LN}{^LB}^LN}\""},
        {"{^LB}{^LN}", "{^}\"{^LB}^LB}{^LB}^LN}\""},
        {"{^CR}{^", "{^}\"{^LB}^CR}{^LB}^\""},
        {"{{^^}}{^LN}", "{^}\"{{^LB}^^}}{^LB}^LN}\""},
        // Without a marker in the text, the plain form.
        {"a{b^c}", "\"a{b^c}\""},
        {"{^LB}\r", "\"{^LB}{^CR}\""},
        {"{^}\"a\"", "\"{^}\"a\"\""},
        {"{^", "\"{^\""},
    };
    for (const auto& [text, encoded] : cases) {
        EXPECT_EQ(EncodeText(text), encoded) << text;
        EXPECT_EQ(DecodeText(encoded), text) << encoded;
    }
}

// Lines of the plain form, as earlier versions wrote them, read as they
// always have: every marker is a line end, {^LB} is no marker there.
TEST(DecodeText, ThePlainFormReadsAsItAlwaysHas) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"x{^CR}y\"", "x\ry"},
        {"\"{^LB}^CR}\"", "{^LB}^CR}"},
        {"\"{^}\"", "{^}"},
        {"\"a{^CR}{^LN}b{^LN}\"", "a\r\nb\n"},
    };
    for (const auto& [line, decoded] : cases) EXPECT_EQ(DecodeText(line), decoded) << line;
}

TEST(ReplaceAll, Cases) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        bool ignoreCase;
        const char* result;
    };
    const Case cases[] = {
        {"aaa", "a", "aa", false, "aaaaaa"},  // a replacement is never searched again
        {"Abc abc", "ABC", "x", true, "x x"},
        {"aXa", "x", "y", false, "aXa"},
        {"aXa", "x", "y", true, "aya"},
        {"abc", "", "x", false, "abc"},
        {"abc", "", "x", true, "abc"},
        {"", "a", "x", false, ""},
        {"aaaa", "aa", "b", false, "bb"},
        {"aaa", "aa", "b", false, "ba"},
        {"abc", "abc", "", false, ""},
        {"Hello World", "o", "0", false, "Hell0 W0rld"},
        {"MiXeD mixed", "MIXED", "m", true, "m m"},
        {"keep Case: aBc", "abc", "[abc]", true, "keep Case: [abc]"},
        // Cyrillic in the code page: "Da da DA" with pattern "da" ignoring case
        {"\xC4\xE0 \xE4\xE0 \xC4\xC0", "\xE4\xE0", "x", true, "x x x"},
        {"\xC4\xE0 \xE4\xE0 \xC4\xC0", "\xE4\xE0", "x", false, "\xC4\xE0 x \xC4\xC0"},
        {"\xB8\xA8", "\xB8", "e", true, "ee"},  // io in both cases
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement, c.ignoreCase), c.result)
            << c.text << " / " << c.pattern << " / " << c.ignoreCase;
}

// Under UTF-8 a match ignoring case is found by folding, which may change a
// character's length; the text outside the matches stays as it was.
TEST(ReplaceAll, IgnoringCaseUnderUtf8) {
    TCodePageScope utf8(65001);
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* result;
    };
    const Case cases[] = {
        {"ПЛОЩАДЬ Площадь площадь", "площадь", "S", "S S S"},
        {"x\u212Ay xky", "K", "-", "x-y x-y"},  // the Kelvin sign, three bytes, is k
        {"kK\u212A", "\u212A", "+", "+++"},
        {"größe GRÖẞE", "ß", "ss", "grösse GRÖssE"},
        {"ΣΑΣ σας", "σ", "s", "sΑs sαs"},  // final sigma folds to sigma
        {"a\xFF"
         "B\xFF"
         "b",
         "\xFF"
         "b",
         "-", "a--"},             // a byte that is no UTF-8 matches itself
        {"é", "\xA9", "x", "é"},  // never inside a character
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement, true), c.result) << c.text << " / " << c.pattern;
}

TEST(ReplaceAll, HandlesNulBytesAndLongTexts) {
    const std::string nul("a\0b\0", 4);
    EXPECT_EQ(ReplaceAll(nul, std::string("\0", 1), "-", false), "a-b-");
    // Many matches in a long text: every one replaced, both modes.
    std::string text, expected;
    for (int i = 0; i < 100'000; ++i) {
        text += "xAb";
        expected += "x--";
    }
    EXPECT_EQ(ReplaceAll(text, "ab", "--", true), expected);
    EXPECT_EQ(ReplaceAll(text, "Ab", "--", false), expected);
}

TEST(BlankTests, SpacesLineEndsAndTabs) {
    struct Case {
        const char* text;
        bool hasNonSpace, hasContent;
    };
    const Case cases[] = {
        {"", false, false},  {"   ", false, false}, {"\t", true, true},    {"\r\n ", true, false},
        {" x ", true, true}, {"\r", true, false},   {"\n\n", true, false}, {" \x01", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasNonSpace(c.text), c.hasNonSpace) << '"' << c.text << '"';
        EXPECT_EQ(IsBlank(c.text), !c.hasNonSpace) << '"' << c.text << '"';
        EXPECT_EQ(HasContent(c.text), c.hasContent) << '"' << c.text << '"';
    }
}

struct LineColumn {
    int line, column;
    bool operator==(const LineColumn&) const = default;
};
std::ostream& operator<<(std::ostream& out, const LineColumn& lc) {
    return out << "(" << lc.line << ", " << lc.column << ")";
}

LineColumn At(const std::string& text, int position) {
    return {LineOfPos(text, position), ColumnOfPos(text, position)};
}

TEST(LineOfPos, LinesEndAtCrColumnsAtCrOrLf) {
    const std::string text = "ab\r\ncd";
    const LineColumn expected[] = {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 0}, {2, 1}, {2, 2}, {3, 0}};
    for (int position = 1; position <= 8; ++position)
        EXPECT_EQ(At(text, position), expected[position - 1]) << "position " << position;

    EXPECT_EQ(At("a\nb", 3), (LineColumn{1, 0}));  // LF ends no line but ends the column count
    EXPECT_EQ(At("abc", 4), (LineColumn{1, 3}));
    EXPECT_EQ(At("abc", 5), (LineColumn{2, 0}));
    for (int position : {3, 4, 5}) EXPECT_EQ(At("a\r", position), (LineColumn{2, 0})) << position;
}

// Under UTF-8 a column counts characters; in a single-byte page, bytes.
TEST(ColumnOfPos, CountsCharactersUnderUtf8) {
    const std::string text = "x\nπr² = ∑";  // π and ² two bytes, ∑ three
    const struct {
        int position, utf8, singleByte;
    } cases[] = {{3, 0, 0}, {5, 1, 2}, {6, 2, 3}, {8, 3, 5}, {11, 6, 8}, {14, 7, 11}, {12, 7, 9}};
    for (const auto& c : cases) {
        {
            TCodePageScope utf8(65001);
            EXPECT_EQ(ColumnOfPos(text, c.position), c.utf8) << c.position;
        }
        TCodePageScope cyrillic(1251);
        EXPECT_EQ(ColumnOfPos(text, c.position), c.singleByte) << c.position;
    }
}

TEST(LineOfPos, PositionsOutsideTheTextNeverFail) {
    EXPECT_EQ(At("", 1), (LineColumn{1, 0}));
    EXPECT_EQ(At("", 2), (LineColumn{2, 0}));
    EXPECT_EQ(At("ab", 0), (LineColumn{1, 0}));
    EXPECT_EQ(At("ab", -5), (LineColumn{1, 0}));
    EXPECT_EQ(At("ab", INT_MIN), (LineColumn{1, 0}));
    EXPECT_EQ(At("a\r\rb", INT_MAX), (LineColumn{4, 0}));  // 2 + the CRs among the first L - 1
    EXPECT_EQ(At("a\r\r\r", 99), (LineColumn{4, 0}));      // the last CR is not counted
}

// A word in a message: whole up to 100 characters, else cut to 100 and an
// ellipsis, which reaches the user as U+2026; a character of a code page is
// one byte, so the cut never splits one.
TEST(MessageWord, CutAfterAHundredCharacters) {
    const std::string ellipsis = "\xE2\x80\xA6";  // UTF-8 of U+2026
    const std::string a100(100, 'a'), ya100 = [] {
        std::string s;
        for (int k = 0; k < 100; ++k) s += "\xD1\x8F";  // UTF-8 of the Cyrillic letter ya
        return s;
    }();
    struct Case {
        int codePage;
        std::string word;  // in the code page
        std::string shownUtf8;
    } const cases[] = {
        {1252, "", ""},
        {1252, "x", "x"},
        {1252, a100, a100},
        {1252, a100 + "b", a100 + ellipsis},
        {1252, std::string(1'000'000, 'a'), a100 + ellipsis},
        {1251, std::string(100, '\xFF'), ya100},
        {1251, std::string(101, '\xFF'), ya100 + ellipsis},
        {1253, std::string(99, 'a') + "\xE1\xE2",
         std::string(99, 'a') + "\xCE\xB1" + ellipsis},  // alpha kept, beta cut
        // Under UTF-8 the cut counts characters, not bytes.
        {65001, ya100, ya100},
        {65001, ya100 + "я", ya100 + ellipsis},
        {65001, std::string(99, 'a') + "€€", std::string(99, 'a') + "€" + ellipsis},
    };
    for (const Case& c : cases) {
        TCodePageScope page(c.codePage);
        EXPECT_EQ(CodePageToUtf8(MessageWord(c.word)), c.shownUtf8) << c.codePage << ", " << c.word.size() << " bytes";
    }
}

}  // namespace
}  // namespace orb
