#include <gtest/gtest.h>

#include <string>

#include "orbcalc/platform/CodePage.h"

namespace orb {
namespace {

TEST(CodePage, EveryByteSurvivesTheRoundTripThroughUtf8) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(Utf8ToCodePage(CodePageToUtf8(all)), all);
}

TEST(CodePage, KnownCharacters) {
    struct Case {
        const char* utf8;
        const char* single;
    };
    const Case cases[] = {
        {"abc 123", "abc 123"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xCF\xF0\xE8\xE2\xE5\xF2"},  // Privet
        {"\xD0\x90\xD0\xAF\xD0\xB0\xD1\x8F", "\xC0\xDF\xE0\xFF"},                          // A Ya a ya
        {"\xD1\x91\xD0\x81", "\xB8\xA8"},                                                  // io, IO
        {"\xD2\x91\xD2\x90", "\xB4\xA5"},                                                  // ghe with upturn
        {"\xE2\x82\xAC\xE2\x84\x96\xC2\xA0\xC2\xB5", "\x88\xB9\xA0\xB5"},  // euro, numero, nbsp, micro
        {"\xE2\x80\x94\xE2\x80\x9C\xE2\x80\x9D", "\x97\x93\x94"},          // dash and quotes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCodePage(c.utf8), c.single) << c.utf8;
        EXPECT_EQ(CodePageToUtf8(c.single), c.utf8) << c.utf8;
    }
}

TEST(CodePage, UnmappedCharactersBecomeOneByteThatNoSetHolds) {
    const std::pair<const char*, const char*> cases[] = {
        {"\xC3\xA9", "\x98"},                // e acute: not in the code page
        {"\xE6\x97\xA5", "\x98"},            // a CJK character
        {"x\xF0\x9F\x98\x80y", "x\x98y"},    // an emoji, four bytes
        {"\xC2\x98", "\x98"},                // the C1 control U+0098 itself
        {"\xEF\xBF\xBD", "\x98"},            // the replacement character
    };
    for (const auto& [utf8, single] : cases) EXPECT_EQ(Utf8ToCodePage(utf8), single) << utf8;
    EXPECT_EQ(CodePageToUtf8("\x98"), "\xEF\xBF\xBD");
}

TEST(CodePage, MalformedUtf8BecomesOneUnmappedByteForEachBadByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x80", "\x98"},                       // a lone continuation byte
        {"a\xD0", "a\x98"},                     // truncated at the end
        {"a\xC3(b", "a\x98(b"},                 // a lead byte without its continuation
        {"\xC0\x80", "\x98\x98"},               // overlong NUL
        {"\xE0\x80\xAF", "\x98\x98\x98"},       // overlong slash
        {"\xED\xA0\x80", "\x98\x98\x98"},       // a surrogate
        {"\xF4\x90\x80\x80", "\x98\x98\x98\x98"},  // past U+10FFFF
        {"\xFF\xFE", "\x98\x98"},
        {std::string("\x00\xD1\x8F", 3), std::string("\x00\xFF", 2)},  // NUL kept
    };
    for (const auto& [utf8, single] : cases) EXPECT_EQ(Utf8ToCodePage(utf8), single);
}

}  // namespace
}  // namespace orb
