/*
 * Checks the platform's string, integer and exception helpers against expectations that the test
 * builds itself. ExpectedUpper derives the capital of each of the 256 bytes, and the per-byte and
 * whole-string upper-casing are both compared with it. SameText is checked as plain equality after
 * upper-casing, and Trim as stripping bytes up to 32 from both ends. StrToInt and TryStrToInt must
 * agree on exactly the signed 32-bit range, with an optional sign, leading blanks and a '$' hex
 * prefix. The exception test pins down the class relations that dynamic_cast relies on.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "orbcalc/platform/SysUtils.h"

namespace orb {
namespace {

// Lower-case bytes of Windows-1251 outside a..z and 0xE0..0xFF, with their
// capitals: the Cyrillic letters of the upper half.
const std::map<unsigned char, unsigned char> kUpperHalfPairs = {
    {0x90, 0x80},  // dje
    {0x83, 0x81},  // gje
    {0x9A, 0x8A},  // lje
    {0x9C, 0x8C},  // nje
    {0x9D, 0x8D},  // kje
    {0x9E, 0x8E},  // tshe
    {0x9F, 0x8F},  // dzhe
    {0xA2, 0xA1},  // short u
    {0xBC, 0xA3},  // je
    {0xB4, 0xA5},  // ghe with upturn
    {0xB8, 0xA8},  // io
    {0xBA, 0xAA},  // ukrainian ie
    {0xBF, 0xAF},  // yi
    {0xB3, 0xB2},  // byelorussian-ukrainian i
    {0xBE, 0xBD},  // dze
};

// The checks run in order: a..z and bytes from 0xE0 up lose 32, then the table supplies the rest
// of the upper half, and anything else maps to itself. For example, 'q' (113) gives 81 and 0xE0
// gives 0xC0, while a byte that is already a capital, such as 0xA8, is no key of the table and
// stays as it is.
unsigned char ExpectedUpper(int c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0) return static_cast<unsigned char>(c - 32);
    auto pair = kUpperHalfPairs.find(static_cast<unsigned char>(c));
    return pair != kUpperHalfPairs.end() ? pair->second : static_cast<unsigned char>(c);
}

TEST(AnsiUpperCase, MapsEveryByteOfTheCodePage) {
    // The counter is an int, not an unsigned char, because an unsigned char would wrap from 255
    // back to 0 and the loop would never end.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(AnsiUpperChar(static_cast<unsigned char>(c)), ExpectedUpper(c)) << "byte " << c;
}

TEST(AnsiUpperCase, KeepsTheLengthAndEveryOtherByte) {
    std::string all;
    // The string holds all 256 bytes, including an embedded NUL at index 0, so the size check
    // below also proves that the NUL did not cut the string short.
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string upper = AnsiUpperCase(all);
    ASSERT_EQ(upper.size(), 256u);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(static_cast<unsigned char>(upper[c]), ExpectedUpper(c));
    // The length of 13 is given explicitly because the literal contains \x00, and building from a
    // plain const char* would stop there; the check shows that the NUL and the bytes after it are
    // kept and only letters change.
    EXPECT_EQ(AnsiUpperCase(std::string("\xB8\xEB\xEA\xE0 \xB4 abc\x00z1", 13)),
              std::string("\xA8\xCB\xCA\xC0 \xA5 ABC\x00Z1", 13));
    EXPECT_EQ(AnsiUpperCase(""), "");
}

TEST(SameText, ComparesUpperCasedCopies) {
    EXPECT_TRUE(SameText("Null", "NULL"));
    EXPECT_TRUE(SameText("\xB8\xEB\xEA\xE0", "\xA8\xCB\xCA\xC0"));
    EXPECT_TRUE(SameText("", ""));
    // SameText does not trim, so a trailing space makes the strings differ.
    EXPECT_FALSE(SameText("null ", "null"));
    EXPECT_FALSE(SameText("\xB5", "M"));  // the micro sign has no capital here
}

TEST(Trim, DropsCharactersUpToCode32AtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n a b \x01\x1F ", "a b"},
        {std::string("\x00x\x00", 3), "x"},
        {"\xA0x\xA0", "\xA0x\xA0"},  // no-break space is above 32
        {"x", "x"},
    };
    // The NUL case is built with an explicit length of 3, and it is trimmed because code 0 lies
    // within the range up to 32.
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(Trim(text), trimmed);
}

TEST(IntToStr, WritesDecimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToStr(INT_MIN), "-2147483648");
}

TEST(StrToInt, AcceptsThe32BitRange) {
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},
        {"42", 42},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"  7", 7},
        {"+7", 7},
        {"-0", 0},
        {"007", 7},
        {"$FF", 255},
        {"-$10", -16},
    };
    // Each text is run through both entry points; TryStrToInt must return true and write the same
    // value that StrToInt returns.
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(StrToInt(text), value) << text;
        int32_t tried = -1;
        EXPECT_TRUE(TryStrToInt(text, tried)) << text;
        EXPECT_EQ(tried, value) << text;
    }
}

// Leading blanks are accepted but trailing ones are not ("1 "), and a sign followed by a blank is
// rejected. The bounds fail at one past either end, and a lone '$' with no digits fails too. The
// message quotes the text verbatim, so an empty input gives "'' is not a valid integer value".
TEST(StrToInt, RejectsAnythingElseWithThePlatformMessage) {
    const char* cases[] = {
        "2147483648", "-2147483649", "99999999999999999999999", "", " ", "abc", "12a", "1 ", "1.5", "--1", "$",
        "- 1",        "1e5"};
    for (const char* text : cases) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "no exception for '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
        // Only the false return is checked here; what TryStrToInt leaves in tried after a failure
        // is not asserted.
        int32_t tried = 5;
        EXPECT_FALSE(TryStrToInt(text, tried)) << text;
    }
}

// EAbort carries its text both in what() and in Message. EZeroDivide belongs to the EMathError
// family but not to EAbort's, so handlers that catch EAbort let math errors through.
TEST(Exceptions, SilentFamilyAndMessages) {
    const EAbort abort("quiet");
    const Exception& base = abort;
    EXPECT_STREQ(base.what(), "quiet");
    EXPECT_EQ(base.Message, "quiet");
    EXPECT_NE(dynamic_cast<const EAbort*>(&base), nullptr);
    const EZeroDivide zero("Floating point division by zero");
    EXPECT_NE(dynamic_cast<const EMathError*>(&zero), nullptr);
    EXPECT_EQ(dynamic_cast<const EAbort*>(static_cast<const Exception*>(&zero)), nullptr);
}

}  // namespace
}  // namespace orb
