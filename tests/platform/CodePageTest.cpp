/*
 * These tests cover the single-byte code page tables and the conversions built on them. The tables
 * are checked byte by byte against the system's iconv and the Unicode classification of the C
 * library. Other tests cover UTF-8 to code page conversion and the fault messages it produces, the
 * round trip of every defined byte, and how the active page is chosen from the locale or
 * ORBCALC_CODEPAGE. TCodePageScope sets the active code page for a block, and SetForScope does the
 * same for an environment variable.
 */
#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/ScopeGuard.h"
#include "orbcalc/platform/SysUtils.h"

namespace orb {
namespace {

// The tests loop over these six pages, which are also the numbers listed in the expected messages
// below.
const int kCodePages[] = {1250, 1251, 1252, 1253, 1254, 1257};

// The character of Byte in a code page as the system's iconv has it; none
// when iconv leaves the byte undefined.
std::optional<char32_t> IconvCharacter(int CodePage, unsigned char Byte) {
    // Converting to little-endian UTF-32 means one character fills exactly four output bytes.
    const iconv_t cd = iconv_open("UTF-32LE", ("CP" + std::to_string(CodePage)).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) ADD_FAILURE() << "iconv knows no CP" << CodePage;
    char in[1] = {static_cast<char>(Byte)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    // The conversion succeeds only if iconv reports no error and exactly four of the eight output
    // bytes were used, which means one code point was written. For byte 0x41 the output is 41 00
    // 00 00 and outLeft ends at 4.
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && outLeft == 4;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    // The top byte is widened to char32_t before the 24-bit shift. A promoted unsigned char is an
    // int, and shifting into its sign bit would be undefined.
    return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}

// For every byte, IsDefined must agree with iconv. For each defined byte, the Unicode entry must
// equal iconv's code point, and Find must lead back to the same byte, so no two defined bytes
// share a code point.
TEST(CodePage, TablesAgreeWithTheSystemsIconv) {
    for (int number : kCodePages) {
        const TCodePage& page = *FindCodePage(number);
        for (int c = 0; c < 256; ++c) {
            const auto byte = static_cast<unsigned char>(c);
            const std::optional<char32_t> expected = IconvCharacter(number, byte);
            EXPECT_EQ(page.IsDefined(byte), expected.has_value()) << number << " byte " << c;
            if (!expected) continue;
            EXPECT_EQ(page.Unicode[c], *expected) << number << " byte " << c;
            unsigned char back = 0;
            EXPECT_TRUE(page.Find(*expected, back) && back == byte) << number << " byte " << c;
        }
    }
}

// Letters and upper case follow the Unicode data the C library carries.
TEST(CodePage, LettersAndUpperCaseFollowUnicode) {
    // A separate C.UTF-8 locale classifies code points by Unicode, whatever the process locale is.
    // The test stops if that locale is not available.
    const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(unicode, static_cast<locale_t>(nullptr));
    for (int number : kCodePages) {
        const TCodePage& page = *FindCodePage(number);
        for (int c = 0; c < 256; ++c) {
            const auto byte = static_cast<unsigned char>(c);
            const char32_t u = page.Unicode[c];
            const bool letter = page.IsDefined(byte) && iswalpha_l(static_cast<wint_t>(u), unicode);
            EXPECT_EQ(page.IsLetter(byte), letter) << number << " byte " << c;
            unsigned char upper = byte;
            // The expected capital is the byte whose code point is towupper of this one. When the
            // page lacks that capital, or the byte is undefined, the byte itself is expected. So µ
            // becomes Μ in 1253 but stays µ in 1252, and ß stays because towupper leaves it.
            if (page.IsDefined(byte) && !page.Find(towupper_l(static_cast<wint_t>(u), unicode), upper)) upper = byte;
            EXPECT_EQ(page.Upper[c], upper) << number << " byte " << c;
        }
    }
    freelocale(unicode);
}

TEST(CodePage, UpperCaseInEachCodePage) {
    struct Case {
        int CodePage;
        const char* Utf8;
        const char* Upper;
    };
    const Case cases[] = {
        {1250, "zażółć gęślą jaźń", "ZAŻÓŁĆ GĘŚLĄ JAŹŃ"}, {1251, "съешь ещё ґ і ї є ў", "СЪЕШЬ ЕЩЁ Ґ І Ї Є Ў"},
        {1252, "größe œuvre ÿ µ", "GRÖßE ŒUVRE Ÿ µ"},     {1253, "σοφός άλφα ΐ µ", "ΣΟΦΌΣ ΆΛΦΑ ΐ Μ"},
        {1254, "iğne ılık şöyle", "IĞNE ILIK ŞÖYLE"},     {1257, "ąčęėįšųūž õäöü", "ĄČĘĖĮŠŲŪŽ ÕÄÖÜ"},
    };
    for (const Case& c : cases) {
        // Sets the active page for this case, so the bytes from Utf8ToCodePage and AnsiUpperCase
        // are in that page.
        TCodePageScope scope(c.CodePage);
        EXPECT_EQ(CodePageToUtf8(AnsiUpperCase(Utf8ToCodePage(c.Utf8))), c.Upper) << c.CodePage;
    }
    // Built-in names match in every code page, also where i has a dotted capital.
    TCodePageScope turkish(1254);
    EXPECT_TRUE(SameText("if", "IF"));
    // Under 1254, the dotless ı converted into the page compares equal to ASCII I, just as ASCII i
    // does.
    EXPECT_TRUE(SameText(Utf8ToCodePage("ılık"), "ILIK"));
}

// Each case must fail in TryUtf8ToCodePage and in the throwing form, and both must give the same
// message. Columns count characters, not bytes: in "\xC3\xA9\xE9" the two-byte character is column
// 1, so the bad byte 0xE9 is column 2. The message lists the pages that hold the character or,
// when none does, all usable pages. U+FFFD gets its own note.
TEST(CodePage, FaultsNameTheCharacterThePlaceAndTheWayOut) {
    struct Case {
        int CodePage;
        std::string Utf8;
        const char* Message;
    };
    const Case cases[] = {
        {1251, "s= 'caf\xC3\xA9'",
         "line 1, column 8: the character \"\xC3\xA9\" (U+00E9) is not in the code page Windows-1251; the code page "
         "is chosen by the language of the locale or by ORBCALC_CODEPAGE, and 1250, 1252, 1254 and 1257 have it (for "
         "example ORBCALC_CODEPAGE=1250)."},
        {1252, "a\nb\xD0\xB6",
         "line 2, column 2: the character \"\xD0\xB6\" (U+0436) is not in the code page "
         "Windows-1252; the code page is chosen by the language of the locale or by ORBCALC_CODEPAGE, and 1251 has "
         "it (for example ORBCALC_CODEPAGE=1251)."},
        {1252, "\xE4\xB8\xAD",
         "line 1, column 1: the character \"\xE4\xB8\xAD\" (U+4E2D) is not in the code page "
         "Windows-1252; no code page the programs can use (ORBCALC_CODEPAGE: 1250, 1251, 1252, 1253, 1254 or 1257) "
         "has it."},
        {1251, "x\xEF\xBF\xBD",
         "line 1, column 2: the character \"\xEF\xBF\xBD\" (U+FFFD), which marks a character "
         "lost before, is not in the code page Windows-1251; no code page the programs can use (ORBCALC_CODEPAGE: "
         "1250, 1251, 1252, 1253, 1254 or 1257) has it."},
        {1252, "\xC3\xA9\xE9", "line 1, column 2: the byte 0xE9 is not valid UTF-8; texts are read as UTF-8."},
    };
    for (const Case& c : cases) {
        TCodePageScope scope(c.CodePage);
        std::string text;
        TCodePageFault fault;
        EXPECT_FALSE(TryUtf8ToCodePage(c.Utf8, text, fault));
        EXPECT_EQ(FaultMessage(fault, "", true), c.Message);
        try {
            Utf8ToCodePage(c.Utf8, "file.txt");
            ADD_FAILURE() << c.Message;
        } catch (const ECodePageError& e) {
            EXPECT_EQ(e.what(), FaultMessage(fault, "file.txt"));
            // The exception keeps the whole input unchanged, not only the faulty part.
            EXPECT_EQ(e.Utf8Text, c.Utf8);  // kept whole, to be shown without loss
        }
    }
}

// Without the character itself the message is text of any code page, as
// the window shows it.
TEST(CodePage, FaultsForTheWindowNameTheCharacterByItsCodePoint) {
    // The fault is built by hand, with false in the place that the other test reads as Malformed,
    // the code point next, and the line and column last.
    const TCodePageFault fault{false, 0x4E2D, 0, 3, 7};
    EXPECT_EQ(FaultMessage(fault, "In the expression"),
              "In the expression, line 3, column 7: the character U+4E2D is not in the code page Windows-1251; no "
              "code page the programs can use (ORBCALC_CODEPAGE: 1250, 1251, 1252, 1253, 1254 or 1257) has it.");
    const TCodePageFault lost{false, 0xFFFD, 0, 1, 2};
    EXPECT_EQ(FaultMessage(lost, ""),
              "line 1, column 2: the character U+FFFD, which marks a character lost before, is not in the code page "
              "Windows-1251; no code page the programs can use (ORBCALC_CODEPAGE: 1250, 1251, 1252, 1253, 1254 or "
              "1257) has it.");
}

// The reported column is that of the first byte that cannot start or continue a valid sequence. In
// "a\xC3(b", 'a' is column 1 and the lead byte without its continuation is column 2. Overlong
// forms, surrogates and values past U+10FFFF fail at their lead byte.
TEST(CodePage, MalformedUtf8IsRefusedAtItsFirstBadByte) {
    const std::pair<std::string, int> cases[] = {
        {"\x80", 1},              // a lone continuation byte
        {"a\xD0", 2},             // truncated at the end
        {"a\xC3(b", 2},           // a lead byte without its continuation
        {"\xC0\x80", 1},          // overlong NUL
        {"ab\xE0\x80\xAF", 3},    // overlong slash
        {"\xED\xA0\x80", 1},      // a surrogate
        {"\xF4\x90\x80\x80", 1},  // past U+10FFFF
        {"\xFF\xFE", 1},
    };
    for (const auto& [utf8, column] : cases) {
        std::string text;
        TCodePageFault fault;
        EXPECT_FALSE(TryUtf8ToCodePage(utf8, text, fault));
        EXPECT_TRUE(fault.Malformed);
        EXPECT_EQ(fault.Column, column);
        EXPECT_FALSE(IsValidUtf8(utf8));
    }
    EXPECT_TRUE(IsValidUtf8("a\xD0\xB6\xF0\x9F\x98\x80"));
    // The string is built with an explicit length, because the literal's leading NUL would
    // otherwise end it. The NUL passes through the conversion.
    EXPECT_EQ(Utf8ToCodePage(std::string("\x00\xD1\x8F", 3)), std::string("\x00\xFF", 2));  // NUL kept
}

// For each page, every defined byte is converted to UTF-8 and back and must come back the same.
// Undefined bytes are checked only from 128 up.
TEST(CodePage, EveryDefinedByteSurvivesTheRoundTripThroughUtf8) {
    for (int number : kCodePages) {
        TCodePageScope scope(number);
        std::string all;
        for (int c = 0; c < 256; ++c)
            if (ActiveCodePage().IsDefined(static_cast<unsigned char>(c))) all += static_cast<char>(c);
        EXPECT_EQ(Utf8ToCodePage(CodePageToUtf8(all)), all) << number;
        // An undefined byte is shown as the replacement character.
        for (int c = 128; c < 256; ++c) {
            if (!ActiveCodePage().IsDefined(static_cast<unsigned char>(c))) {
                EXPECT_EQ(CodePageToUtf8(std::string(1, static_cast<char>(c))), "\xEF\xBF\xBD") << number;
            }
        }
    }
}

// This test uses no TCodePageScope, so it checks the page that is active when the library starts.
TEST(CodePage, TheLibraryStartsWithWindows1251) {
    EXPECT_EQ(ActiveCodePage().Number, 1251);
    EXPECT_EQ(Utf8ToCodePage("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(CodePageToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

// The language part of the locale name decides. Serbian gives 1251, but its @latin form gives
// 1250. C, POSIX, C.UTF-8, the empty name and names not in language_TERRITORY form, such as
// "russian", fall back to 1252.
TEST(CodePage, TheLocalesLanguageChoosesTheCodePage) {
    const std::pair<const char*, int> cases[] = {
        {"ru_RU.UTF-8", 1251},
        {"uk_UA", 1251},
        {"sr_RS.UTF-8", 1251},
        {"sr_RS.UTF-8@latin", 1250},
        {"sr@latin", 1250},
        {"pl_PL.UTF-8", 1250},
        {"cs", 1250},
        {"el_GR.UTF-8", 1253},
        {"tr_TR.UTF-8", 1254},
        {"az_AZ", 1254},
        {"lt_LT.UTF-8", 1257},
        {"de_DE.UTF-8@euro", 1252},
        {"en_US.UTF-8", 1252},
        {"C", 1252},
        {"POSIX", 1252},
        {"C.UTF-8", 1252},
        {"", 1252},
        {"russian", 1252},
    };
    for (const auto& [locale, codePage] : cases) EXPECT_EQ(CodePageOfLocale(locale), codePage) << locale;
}

// Sets an environment variable (or, given no Value, removes it) for the
// scope; the guard returned puts the old state back.
[[nodiscard]] auto SetForScope(const char* Name, const char* Value) {
    // The old value is copied into a string, because a later setenv may overwrite the memory that
    // getenv returned.
    std::optional<std::string> old;
    if (const char* current = std::getenv(Name)) old = current;
    if (Value) setenv(Name, Value, 1);
    else unsetenv(Name);
    // The guard owns its copy of the old value. Name is kept as a pointer, which holds here
    // because callers pass string literals.
    return TScopeExit([Name, old = std::move(old)] {
        if (old) setenv(Name, old->c_str(), 1);
        else unsetenv(Name);
    });
}

TEST(CodePage, OrbcalcCodepageOverridesTheLocale) {
    // With LC_ALL empty, LC_CTYPE decides the program page (1253), not LANG. The guards restore
    // the three variables in reverse order when the test ends.
    const auto all = SetForScope("LC_ALL", ""), ctype = SetForScope("LC_CTYPE", "el_GR.UTF-8"),
               lang = SetForScope("LANG", "ru_RU.UTF-8");
    {
        const auto variable = SetForScope("ORBCALC_CODEPAGE", nullptr);
        EXPECT_EQ(ChooseProgramCodePage().CodePage->Number, 1253);  // an empty LC_ALL counts as unset
        // With ORBCALC_CODEPAGE unset, the legacy file page is 1251 even though the locale chooses
        // 1253.
        EXPECT_EQ(LegacyFileCodePage().Number, 1251);
    }
    {
        const auto variable = SetForScope("ORBCALC_CODEPAGE", "1257");
        const TCodePageChoice choice = ChooseProgramCodePage();
        EXPECT_EQ(choice.CodePage->Number, 1257);
        EXPECT_EQ(choice.Error, "");
        EXPECT_EQ(LegacyFileCodePage().Number, 1257);
    }
    // A page outside the six, a prefix, an empty value, a leading space or extra digits are all
    // refused. The choice then falls back to the locale, the Error text names the bad value, and
    // the legacy page stays 1251.
    for (const char* bad : {"1255", "cp1252", "", " 1252", "12520"}) {
        const auto variable = SetForScope("ORBCALC_CODEPAGE", bad);
        const TCodePageChoice choice = ChooseProgramCodePage();
        EXPECT_EQ(choice.CodePage->Number, 1253) << bad;  // the locale's choice
        EXPECT_EQ(choice.Error, "ORBCALC_CODEPAGE=" + std::string(bad) +
                                    " names no code page; it can be 1250, 1251, 1252, 1253, 1254 or 1257.");
        EXPECT_EQ(LegacyFileCodePage().Number, 1251);
    }
}

// A set of 256 byte flags with Include and Exclude, passed to SetCodePageLetters below.
struct FakeSet {
    bool Members[256] = {};
    void Include(unsigned char C) { Members[C] = true; }
    void Exclude(unsigned char C) { Members[C] = false; }
};

// The set starts with every high byte and 'a' included. Afterwards the page's letters must be in
// it, while its signs, dashes, quotes and currency symbols must be out, so SetCodePageLetters both
// adds and removes high bytes.
TEST(CodePage, LettersOfTheCodePageBecomeWordCharacters) {
    struct Case {
        int CodePage;
        const char* Letters;
        const char* Others;
    };
    const Case cases[] = {
        {1250, "ŁłĄąŚśŹźŻżŠšŽžÁŕ", "×÷–—„”€§"}, {1251, "ЁёЄєІіЇїҐґЎўАя", "–—„”€§№"}, {1252, "ŠšŒœŽžŸÀÿßªº", "×÷–—„”€§"},
        {1253, "ΆΈΉΊΌΎΏΐΑωϊϋόύώ", "΅΄–€§"},     {1254, "ĞğİıŞşŠšÀÿ", "×÷–€"},        {1257, "ØøÆæĄąŽžŲųÕõ", "×÷–€"},
    };
    for (const Case& c : cases) {
        TCodePageScope scope(c.CodePage);
        FakeSet set;
        for (int b = 128; b < 256; ++b) set.Include(static_cast<unsigned char>(b));
        set.Include('a');
        SetCodePageLetters(set);
        for (const char ch : Utf8ToCodePage(c.Letters))
            EXPECT_TRUE(set.Members[static_cast<unsigned char>(ch)]) << c.CodePage << " " << int(ch & 0xFF);
        for (const char ch : Utf8ToCodePage(c.Others))
            EXPECT_FALSE(set.Members[static_cast<unsigned char>(ch)]) << c.CodePage << " " << int(ch & 0xFF);
        EXPECT_TRUE(set.Members['a']);  // ASCII stays as it was
        // Bytes the code page leaves undefined belong to no set.
        for (int b = 128; b < 256; ++b) {
            if (!ActiveCodePage().IsDefined(static_cast<unsigned char>(b))) {
                EXPECT_FALSE(set.Members[b]) << b;
            }
        }
    }
}

}  // namespace
}  // namespace orb
