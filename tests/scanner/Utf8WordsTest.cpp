#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/scanner/OrbSmpPrs.h"

namespace orb {
namespace {

struct Word {
    TWordType type;
    std::string word;
};

// Every word of Text as the scanner reads it.
std::vector<Word> Words(TOrbSimpleParser& Scanner, const std::string& Text) {
    std::vector<Word> words;
    int position = 1;
    TWordType type;
    std::string word;
    while (Scanner.GetWord(Text, position, type, word)) words.push_back({type, word});
    return words;
}

bool operator==(const Word& A, const Word& B) { return A.type == B.type && A.word == B.word; }
void PrintTo(const Word& W, std::ostream* Out) { *Out << WordTypeName(W.type) << " " << W.word; }

TEST(Utf8Words, LettersOfEveryScriptMakeWords) {
    const struct {
        std::string text;
        std::vector<Word> words;
    } cases[] = {
        {"größe*2", {{wtWord, "größe"}, {wtSymbol, "*"}, {wtInteger, "2"}}},
        {"площадь_1 + x", {{wtWord, "площадь_1"}, {wtSymbol, "+"}, {wtWord, "x"}}},
        {"2π", {{wtInteger, "2"}, {wtWord, "π"}}},
        {"ΣΑΣ σας", {{wtWord, "ΣΑΣ"}, {wtWord, "σας"}}},
        {"\u212A=1", {{wtWord, "\u212A"}, {wtSymbol, "="}, {wtInteger, "1"}}},   // the Kelvin sign is a letter
        {"e\u0301te\u0301 x", {{wtWord, "e\u0301te\u0301"}, {wtWord, "x"}}},     // combining marks continue a word
        {"x٣१२ 中文 𝑥1", {{wtWord, "x٣१२"}, {wtWord, "中文"}, {wtWord, "𝑥1"}}},  // digits of other scripts too
        {"'−∞ ≠' // комментарий ≠", {{wtString, "−∞ ≠"}}},                       // strings and comments hold any
    };
    TOrbSimpleParser scanner(nullptr);  // made before the code page changes: it follows it
    TCodePageScope utf8(65001);
    for (const auto& c : cases) EXPECT_EQ(Words(scanner, c.text), c.words) << c.text;
    scanner.SkipComments = false;
    EXPECT_EQ(Words(scanner, "x//∑\r\nы"), (std::vector<Word>{{wtWord, "x"}, {wtComment, "∑"}, {wtWord, "ы"}}));
}

TEST(Utf8Words, OtherCharactersAndMalformedBytesAreRefusedWithTheirPlace) {
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"1−2", "Error: The character \"−\" (U+2212) is no letter, digit or operator (1:1)"},
        {"π·r", "Error: The character \"·\" (U+00B7) is no letter, digit or operator (1:1)"},
        {"αβγ\r\n  €", "Error: The character \"€\" (U+20AC) is no letter, digit or operator (2:2)"},
        {"x = ٣", "Error: The character \"٣\" (U+0663) cannot begin a word (1:4)"},
        {"\u0301a", "Error: The character \"\u0301\" (U+0301) cannot begin a word (1:0)"},
        {"a \xFF", "Error: The byte 0xFF is not valid UTF-8 (1:2)"},
        {"é\xA9", "Error: The byte 0xA9 is not valid UTF-8 (1:1)"},           // a word ends before it
        {"ab\xED\xA0\x80", "Error: The byte 0xED is not valid UTF-8 (1:2)"},  // a surrogate
        {"\xC3", "Error: The byte 0xC3 is not valid UTF-8 (1:0)"},            // cut short
        {"\xC0\xFF"
         "12",
         "Error: The byte 0xC0 is not valid UTF-8 (1:0)"},  // single-byte letters are none
    };
    TCodePageScope utf8(65001);
    for (const auto& c : cases) {
        TOrbSimpleParser scanner(nullptr);
        try {
            Words(scanner, c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EParseException& e) {
            EXPECT_EQ(e.what(), std::string(c.message)) << c.text;
            ASSERT_EQ(scanner.Messages.Count(), 1);
            EXPECT_EQ(scanner.Messages[0], c.message);
        }
    }
}

TEST(Utf8Words, ASingleBytePageReadsTheSameBytesAsItsLetters) {
    TOrbSimpleParser scanner(nullptr);
    {
        TCodePageScope utf8(65001);
        EXPECT_EQ(Words(scanner, "π"), (std::vector<Word>{{wtWord, "π"}}));
    }
    // Back in Windows-1251 the default sets read the bytes of π as the
    // letter П (0xCF) and a byte of no set (0x80).
    EXPECT_EQ(Words(scanner, "π+1"),
              (std::vector<Word>{{wtWord, "\xCF"}, {wtUnknown, "\x80"}, {wtSymbol, "+"}, {wtInteger, "1"}}));
    EXPECT_EQ(Words(scanner, "1−2").size(), 5u);  // three bytes of no set, read one by one
}

}  // namespace
}  // namespace orb
