/*
 * Checks how TOrbSimpleParser.GetWord cuts a text into typed words. Each scan starts a 1-based
 * position at 1 and calls GetWord again and again: a true result hands back a word and its type
 * and leaves the position just past it, and the false result ends the scan. The case table fixes
 * words and positions for fixed texts. Other tests change the public sets and MultiSymbols between
 * calls, probe positions outside the text, check TCharSet and the default sets, and drive random
 * and very long texts through ScanAll, whose checks every result must pass.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "orbcalc/scanner/OrbSmpPrs.h"

namespace orb {
namespace {

// One expected result of GetWord, where position is where the call leaves the 1-based position:
// one past the word's last character.
struct Word {
    TWordType type;
    std::string word;
    int position;  // after the word
};

// A text and all the words GetWord must return from it, in order, with the scanner's SkipComments
// set to skipComments.
struct Case {
    std::string text;
    std::vector<Word> words;
    int endPosition;  // where the final false result leaves the position
    bool skipComments = true;
};

// The expected outcomes set the rules. Space, CR, LF and backspace are passed over, while a tab or
// a NUL is a word of its own. A point joins digits only when a digit or the end of text follows
// it, so "1." is a float but "1. " and "1..2" split. There is no sign or exponent, and a doubled
// quote inside a string is one quote. In "'it''s' x" the string closes at 7, so the position is 8,
// and x at 9 leaves it at 10.
const Case kCases[] = {
    {"", {}, 1},
    {"   ", {}, 4},
    {"\r\r\n\b ", {}, 6},
    {"1.", {{wtFloat, "1.", 3}}, 3},
    {"1.x", {{wtInteger, "1", 2}, {wtSymbol, ".", 3}, {wtWord, "x", 4}}, 4},
    {"1..2", {{wtInteger, "1", 2}, {wtSymbol, ".", 3}, {wtSymbol, ".", 4}, {wtInteger, "2", 5}}, 5},
    {"3.14", {{wtFloat, "3.14", 5}}, 5},
    {"1.2.3", {{wtFloat, "1.2.3", 6}}, 6},
    {"1.2.", {{wtFloat, "1.2.", 5}}, 5},
    {"1. ", {{wtInteger, "1", 2}, {wtSymbol, ".", 3}}, 4},
    {"1e5", {{wtInteger, "1", 2}, {wtWord, "e5", 4}}, 4},
    {"-3", {{wtSymbol, "-", 2}, {wtInteger, "3", 3}}, 3},
    {"12.5+x", {{wtFloat, "12.5", 5}, {wtSymbol, "+", 6}, {wtWord, "x", 7}}, 7},
    {"a.b", {{wtWord, "a", 2}, {wtSymbol, ".", 3}, {wtWord, "b", 4}}, 4},
    {"x1_y _a", {{wtWord, "x1_y", 5}, {wtWord, "_a", 8}}, 8},
    {"''''", {{wtString, "'", 5}}, 5},
    {"''", {{wtString, "", 3}}, 3},
    {"'it''s' x", {{wtString, "it's", 8}, {wtWord, "x", 10}}, 10},
    {"'a'b", {{wtString, "a", 4}, {wtWord, "b", 5}}, 5},
    {"'\"//'", {{wtString, "\"//", 6}}, 6},
    {":=", {{wtSymbol, ":=", 3}}, 3},
    {"<>=", {{wtSymbol, "<>", 3}, {wtSymbol, "=", 4}}, 4},
    {"<=>", {{wtSymbol, "<=", 3}, {wtSymbol, ">", 4}}, 4},
    {":= <>", {{wtSymbol, ":=", 3}, {wtSymbol, "<>", 6}}, 6},
    {"=<", {{wtSymbol, "=", 2}, {wtSymbol, "<", 3}}, 3},
    {"x:=1;", {{wtWord, "x", 2}, {wtSymbol, ":=", 4}, {wtInteger, "1", 5}, {wtSymbol, ";", 6}}, 6},
    {"a//b\r\nc", {{wtWord, "a", 2}, {wtWord, "c", 8}}, 8},
    {"a//b\r\nc", {{wtWord, "a", 2}, {wtComment, "b", 5}, {wtWord, "c", 8}}, 8, false},
    {"// x\r\n// y", {{wtComment, " x", 5}, {wtComment, " y", 11}}, 11, false},
    {"//c\r\n'abc'", {{wtString, "abc", 11}}, 11},  // the skipped comment does not leak into the string
    // nor into the type of a character that fits no class
    {"//c\r\n\t", {{wtUnknown, "\t", 7}}, 7},
    {"//c\r\n\x96", {{wtUnknown, "\x96", 7}}, 7},
    {"//c\r\n\x01 x", {{wtUnknown, "\x01", 7}, {wtWord, "x", 9}}, 9},
    {"/", {{wtSymbol, "/", 2}}, 2},
    {"/ /", {{wtSymbol, "/", 2}, {wtSymbol, "/", 4}}, 4},
    {"\t", {{wtUnknown, "\t", 2}}, 2},
    {"\b7", {{wtInteger, "7", 3}}, 3},
    {"\"x\"", {{wtSymbol, "\"", 2}, {wtWord, "x", 3}, {wtSymbol, "\"", 4}}, 4},
    {"\x96", {{wtUnknown, "\x96", 2}}, 2},
    {"\x7F\x80\xBF", {{wtUnknown, "\x7F", 2}, {wtUnknown, "\x80", 3}, {wtUnknown, "\xBF", 4}}, 4},
    {std::string("a\0b", 3), {{wtWord, "a", 2}, {wtUnknown, std::string(1, '\0'), 3}, {wtWord, "b", 4}}, 4},
    {"\xC0\xFF"
     "12",
     {{wtWord,
       "\xC0\xFF"
       "12",
       5}},
     5},
    {"# ( ) [ ] { } < > $",
     {{wtSymbol, "#", 2},
      {wtSymbol, "(", 4},
      {wtSymbol, ")", 6},
      {wtSymbol, "[", 8},
      {wtSymbol, "]", 10},
      {wtSymbol, "{", 12},
      {wtSymbol, "}", 14},
      {wtSymbol, "<", 16},
      {wtSymbol, ">", 18},
      {wtSymbol, "$", 20}},
     20},
};

// Makes a text readable in a failure trace: printable ASCII stays, and every other byte becomes a
// backslash and its decimal code, so CR LF shows as \13\10.
std::string Show(const std::string& text) {
    std::string shown;
    for (unsigned char c : text)
        shown += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "\\" + std::to_string(c);
    return shown;
}

// A fresh scanner for each case, so sets or comments from one case cannot reach the next.
TEST(GetWord, EveryCaseWordByWord) {
    for (const Case& c : kCases) {
        SCOPED_TRACE("text: " + Show(c.text));
        TOrbSimpleParser scanner(nullptr);
        scanner.SkipComments = c.skipComments;
        int position = 1;
        TWordType type;
        std::string word;
        for (const Word& expected : c.words) {
            ASSERT_TRUE(scanner.GetWord(c.text, position, type, word)) << "expected " << expected.word;
            // Types are compared by name, so a mismatch prints both names rather than numbers.
            EXPECT_EQ(WordTypeName(type), std::string(WordTypeName(expected.type)));
            EXPECT_EQ(word, expected.word);
            EXPECT_EQ(position, expected.position) << "after " << expected.word;
        }
        // After the last word the next call must be false and leave the position at endPosition,
        // e.g. 4 for three blanks, since trailing blanks are passed over before the false result.
        EXPECT_FALSE(scanner.GetWord(c.text, position, type, word));
        EXPECT_EQ(position, c.endPosition);
        // No case in the table writes a message.
        EXPECT_EQ(scanner.Messages.Count(), 0);
    }
}

// A false result still sets type and word. On the empty text they become wtUnknown and empty,
// replacing the stale values. After "// only" they hold the comment that was skipped, with the
// position at 8, one past the 7 characters.
TEST(GetWord, FalseResultLeavesTheLastSkippedComment) {
    TOrbSimpleParser scanner(nullptr);
    int position = 1;
    TWordType type = wtWord;
    std::string word = "stale";
    EXPECT_FALSE(scanner.GetWord("", position, type, word));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(type, wtUnknown);
    EXPECT_EQ(word, "");

    EXPECT_FALSE(scanner.GetWord("// only", position, type, word));
    EXPECT_EQ(position, 8);
    EXPECT_EQ(type, wtComment);
    EXPECT_EQ(word, " only");
}

// A position past the end returns false and stays put. Zero and negative positions, down to
// INT32_MIN, raise ERangeError and also leave the position as it was, and neither case writes a
// message.
TEST(GetWord, PositionsOutsideTheText) {
    TOrbSimpleParser scanner(nullptr);
    TWordType type;
    std::string word;
    int position = 10;
    EXPECT_FALSE(scanner.GetWord("abc", position, type, word));
    EXPECT_EQ(position, 10);
    for (int bad : {0, -1, INT32_MIN}) {
        position = bad;
        try {
            scanner.GetWord("abc", position, type, word);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const ERangeError& e) {
            EXPECT_STREQ(e.what(), "Range check error");
        }
        EXPECT_EQ(position, bad);
    }
    EXPECT_EQ(scanner.Messages.Count(), 0);
}

// '$' is a symbol by default. Once it is in WordStartChars and WordChars, "$a" scans as one word,
// and the new MultiSymbols list makes "..<" and "**" single symbols.
TEST(GetWord, TablesChangedBetweenCallsApplyFromTheNextCall) {
    TOrbSimpleParser scanner(nullptr);
    const std::string text = "$a ..< ..x ** a";
    int position = 1;
    TWordType type;
    std::string word;
    ASSERT_TRUE(scanner.GetWord(text, position, type, word));
    EXPECT_EQ(word, "$");
    scanner.WordStartChars.Include('$');
    scanner.WordChars.Include('$');
    // MultiSymbols is a blank-separated list with a blank at each end, as the default " := <> >=
    // <= " is.
    scanner.MultiSymbols = " := ..< ** ";
    position = 1;
    std::vector<std::string> words;
    while (scanner.GetWord(text, position, type, word)) words.push_back(word + ":" + WordTypeName(type));
    // "..x": ".." is the start of a symbol but no symbol itself, so the scan
    // falls back to the single "." and goes on from the second one.
    EXPECT_EQ(words, (std::vector<std::string>{"$a:wtWord", "..<:wtSymbol", ".:wtSymbol", ".:wtSymbol", "x:wtWord",
                                               "**:wtSymbol", "a:wtWord"}));

    // SetDefaultCharSets restores the sets and MultiSymbols alike, so '$' is a lone symbol again.
    scanner.SetDefaultCharSets();
    position = 1;
    ASSERT_TRUE(scanner.GetWord(text, position, type, word));
    EXPECT_EQ(word, "$");
    EXPECT_EQ(scanner.MultiSymbols, " := <> >= <= ");
}

// Every way of changing a set or MultiSymbols between two calls takes effect
// at the second call: the scanner's derived tables never answer stale.
TEST(GetWord, EveryKindOfChangeBetweenCallsAppliesAtOnce) {
    using Change = void (*)(TOrbSimpleParser&);
    // Each row changes the scanner one way. With SymbolChars holding only ':', '$' becomes
    // wtUnknown, yet ":=" stays one symbol. Writing '+' at index 2 of " := <> >= <= " makes the
    // first entry ":+", so ":=" splits into ':' and '='.
    struct Row {
        const char* what;
        Change change;
        std::vector<std::string> words;  // of "a1 $b 7.5 x:=y", after the change
    } rows[] = {
        {"none",
         [](TOrbSimpleParser&) {},
         {"a1:wtWord", "$:wtSymbol", "b:wtWord", "7.5:wtFloat", "x:wtWord", ":=:wtSymbol", "y:wtWord"}},
        {"Exclude from WordChars",
         [](TOrbSimpleParser& s) { s.WordChars.Exclude('1'); },
         {"a:wtWord", "1:wtInteger", "$:wtSymbol", "b:wtWord", "7.5:wtFloat", "x:wtWord", ":=:wtSymbol", "y:wtWord"}},
        {"Include in DigitChars",
         [](TOrbSimpleParser& s) { s.DigitChars.Include('$'); },
         {"a1:wtWord", "$:wtInteger", "b:wtWord", "7.5:wtFloat", "x:wtWord", ":=:wtSymbol", "y:wtWord"}},
        {"IncludeRange in WordStartChars",
         [](TOrbSimpleParser& s) { s.WordStartChars.IncludeRange('$', '$'); },
         {"a1:wtWord", "$b:wtWord", "7.5:wtFloat", "x:wtWord", ":=:wtSymbol", "y:wtWord"}},
        {"Exclude from NumberChars",
         [](TOrbSimpleParser& s) { s.NumberChars.Exclude('.'); },
         {"a1:wtWord", "$:wtSymbol", "b:wtWord", "7:wtInteger", ".:wtSymbol", "5:wtInteger", "x:wtWord", ":=:wtSymbol",
          "y:wtWord"}},
        {"SymbolChars assigned",
         [](TOrbSimpleParser& s) { s.SymbolChars = TCharSet().Include(':'); },
         {"a1:wtWord", "$:wtUnknown", "b:wtWord", "7.5:wtFloat", "x:wtWord", ":=:wtSymbol", "y:wtWord"}},
        {"MultiSymbols edited in place",
         [](TOrbSimpleParser& s) { s.MultiSymbols[2] = '+'; },
         {"a1:wtWord", "$:wtSymbol", "b:wtWord", "7.5:wtFloat", "x:wtWord", "::wtSymbol", "=:wtSymbol", "y:wtWord"}},
    };
    const std::string text = "a1 $b 7.5 x:=y";
    // Each row gets a new scanner that scans the text once before the change, so the change lands
    // on a scanner that has already worked with the old sets.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TOrbSimpleParser scanner(nullptr);
        int position = 1;
        TWordType type;
        std::string word;
        std::vector<std::string> words;
        while (scanner.GetWord(text, position, type, word)) words.push_back(word + ":" + WordTypeName(type));
        row.change(scanner);
        words.clear();
        // The first scan left the position at the end, so the second scan starts again from 1.
        position = 1;
        while (scanner.GetWord(text, position, type, word)) words.push_back(word + ":" + WordTypeName(type));
        EXPECT_EQ(words, row.words);
    }
}

// A quote that the sets make the start of a number or a name begins no
// string; a comment passed before it must not stay in front of that word.
TEST(GetWord, QuoteOfANumberOrNameAfterACommentReadsOnlyItsWord) {
    // With the quote a digit, it is an integer on its own at position 6, leaving 7, since 'x' is
    // no digit. With the quote a word start, "'x" is one word, leaving 8. In both runs the comment
    // and its CR LF take positions 1 to 5.
    for (const bool digit : {true, false}) {
        TOrbSimpleParser scanner(nullptr);
        (digit ? scanner.DigitChars : scanner.WordStartChars).Include('\'');
        const std::string text = "//c\r\n'x";
        int position = 1;
        TWordType type;
        std::string word;
        ASSERT_TRUE(scanner.GetWord(text, position, type, word));
        EXPECT_EQ(word, digit ? "'" : "'x");
        EXPECT_EQ(type, digit ? wtInteger : wtWord);
        EXPECT_EQ(position, digit ? 7 : 8);
    }
}

// Equality looks only at members. Stamp rises on each change call, even an Exclude of a missing
// member, and on every assignment from another set.
TEST(TCharSet, EqualityComparesMembersAndEveryChangeRaisesTheStamp) {
    TCharSet a, b;
    a.Include('x').Exclude('x');
    EXPECT_EQ(a, b);  // same members, different histories
    uint64_t stamp = b.Stamp();
    // Reports whether the stamp grew since the last look and remembers the new value, so each
    // check sees only the change just made.
    const auto raised = [&] {
        const bool up = b.Stamp() > stamp;
        stamp = b.Stamp();
        return up;
    };
    b.Include('x');
    EXPECT_TRUE(raised());
    b.Exclude('y');  // no member changes, still counted
    EXPECT_TRUE(raised());
    b.IncludeRange('a', 'c');
    EXPECT_TRUE(raised());
    b = a;
    EXPECT_TRUE(raised());
    // Assigning a copy of the set's own members still raises the stamp.
    b = TCharSet(b);
    EXPECT_TRUE(raised());
    EXPECT_EQ(b, a);
}

// Sets are data and may hold NUL: a word or number then runs over NULs and
// still ends with the text, never beyond it.
TEST(GetWord, SetsHoldingNulStopAtTheEndOfTheText) {
    // NUL is added to the word, number and digit sets, so each row's text is one word that may end
    // only where the text does; in the last row NUL as a digit starts the number.
    TOrbSimpleParser scanner(nullptr);
    scanner.WordChars.Include(0);
    scanner.NumberChars.Include(0);
    scanner.DigitChars.Include(0);
    struct Row {
        std::string text;
        TWordType type;
        std::string word;
    } rows[] = {
        {std::string("ab\0c", 4), wtWord, std::string("ab\0c", 4)},
        {std::string("ab\0", 3), wtWord, std::string("ab\0", 3)},
        {std::string("12\0", 3), wtInteger, std::string("12\0", 3)},
        {std::string("1.\0", 3), wtFloat, std::string("1.\0", 3)},  // a digit follows the point
        {std::string("\0"
                     "5.",
                     3),
         wtFloat,
         std::string("\0"
                     "5.",
                     3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("text: " + Show(row.text));
        // The text sits in a buffer that held word characters, so that a
        // scan past its end would take them into the word.
        std::string text(60, 'x');
        text.assign(row.text);
        int position = 1;
        TWordType type;
        std::string word;
        ASSERT_TRUE(scanner.GetWord(text, position, type, word));
        EXPECT_EQ(WordTypeName(type), std::string(WordTypeName(row.type)));
        EXPECT_EQ(word, row.word);
        // A position one past the word shows that the word took the whole text and nothing after
        // it.
        EXPECT_EQ(position, static_cast<int>(row.word.size()) + 1);
    }
}

// Checks every byte against the default sets. Letters are A to Z, a to z, '_' and bytes 192 to
// 255, and symbols are the printable ASCII punctuation apart from '_'. Bytes 0 to 32 and 127 to
// 191 fall in no set.
TEST(GetWord, DefaultSetsCoverTheSpecifiedCodes) {
    const TOrbSimpleParser scanner(nullptr);
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<unsigned char>(c);
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 192;
        const bool symbol =
            (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 94) || c == 96 || (c >= 123 && c <= 126);
        EXPECT_EQ(scanner.DigitChars.Contains(b), digit) << c;
        EXPECT_EQ(scanner.NumberChars.Contains(b), digit || c == '.') << c;
        EXPECT_EQ(scanner.WordStartChars.Contains(b), letter) << c;
        EXPECT_EQ(scanner.WordChars.Contains(b), letter || digit) << c;
        EXPECT_EQ(scanner.SymbolChars.Contains(b), symbol) << c;
    }
    EXPECT_TRUE(scanner.SkipComments);
}

TEST(WordTypeName, SpellsTheEnumeration) {
    const char* names[] = {"wtUnknown", "wtSymbol", "wtWord", "wtString", "wtInteger", "wtFloat", "wtComment"};
    // The names are indexed by the enumeration's value, so wtUnknown must be 0 and the values up
    // to wtComment consecutive.
    for (int t = wtUnknown; t <= wtComment; ++t) EXPECT_STREQ(WordTypeName(static_cast<TWordType>(t)), names[t]);
}

// Scans the whole text; checks the invariants of every result. Returns the
// number of words, or -1 when the scan ended with an error.
int ScanAll(TOrbSimpleParser& scanner, const std::string& text) {
    const int length = static_cast<int>(text.size());
    int position = 1, count = 0;
    TWordType type;
    std::string word;
    try {
        for (;;) {
            const int before = position;
            const bool found = scanner.GetWord(text, position, type, word);
            // The position never passes one beyond the last character, and a false result leaves
            // it exactly there.
            EXPECT_LE(position, length + 1);
            if (!found) {
                EXPECT_EQ(position, length + 1);
                return count;
            }
            // Each true result moves the position forward, so the loop always ends.
            EXPECT_GT(position, before);
            ++count;
            // Strings and comments are left out, because their word lacks the quotes or slashes
            // and a doubled quote shrinks to one.
            if (type != wtString && type != wtComment) {
                // The word is exactly the characters that end before the position.
                EXPECT_FALSE(word.empty());
                // For "x:=1", ":=" leaves the position at 4, and substr(4 - 1 - 2, 2) reads ":="
                // back from the text.
                EXPECT_EQ(word, text.substr(position - 1 - word.size(), word.size()));
            }
        }
    } catch (const EParseException& e) {
        // An unclosed string is the only error any scanned text may raise, and its message is also
        // the last one in Messages.
        EXPECT_EQ(std::string(e.what()).rfind("Error: End of string not found. (", 0), 0u) << e.what();
        EXPECT_EQ(scanner.Messages[scanner.Messages.Count() - 1], e.what());
        return -1;
    }
}

TEST(GetWord, AnyByteStringScansWithoutCrash) {
    // A fixed seed makes every run draw the same 3000 texts.
    std::mt19937 random(20240601);
    const std::string edgy = "'/\r\n.0a<>=: \b\t\"";
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 48, '\0');
        // Texts are 0 to 47 bytes. Even rounds draw from the characters that steer the scanner,
        // and odd rounds draw from all 256 bytes.
        for (char& c : text) c = round % 2 ? static_cast<char>(random() % 256) : edgy[random() % edgy.size()];
        SCOPED_TRACE("text: " + Show(text));
        // Each text is scanned both with comments skipped and with comments returned as words.
        for (bool skip : {true, false}) {
            TOrbSimpleParser scanner(nullptr);
            scanner.SkipComments = skip;
            ScanAll(scanner, text);
        }
    }
}

TEST(GetWord, AwkwardEndsOfText) {
    TOrbSimpleParser scanner(nullptr);
    EXPECT_EQ(ScanAll(scanner, "a\rb\r"), 2);  // CR without LF is a blank
    EXPECT_EQ(ScanAll(scanner, "x '"), -1);    // a quote as the very last character
    EXPECT_EQ(ScanAll(scanner, "x /"), 2);
    // The comment is skipped, leaving only x.
    EXPECT_EQ(ScanAll(scanner, "x //"), 1);
    EXPECT_EQ(ScanAll(scanner, "7."), 1);
    // Each NUL is a word of its own, 1000 in all.
    EXPECT_EQ(ScanAll(scanner, std::string(1000, '\0')), 1000);
    std::string everyByte;
    for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
    EXPECT_EQ(ScanAll(scanner, everyByte), -1);  // the quote at 39 opens a string that never closes
    everyByte.erase(39, 1);
    // Without the quote, every byte scans through to the end.
    EXPECT_GT(ScanAll(scanner, everyByte), 0);
}

TEST(GetWord, TenMegabytesScan) {
    // Nine words a line; the comment is passed over.
    const std::string line = "alpha := 12.5 * (beta_2 - 'it''s') // note\r\n";
    std::string text;
    while (text.size() < 10'000'000) text += line;
    TOrbSimpleParser scanner(nullptr);
    // There are nine words per line: alpha, :=, 12.5, *, (, beta_2, -, the string and ).
    EXPECT_EQ(ScanAll(scanner, text), static_cast<int>(text.size() / line.size()) * 9);
}

}  // namespace
}  // namespace orb
