/*
 * Converts whole strings between UTF-8 and the single-byte code page, one character at a time,
 * through the character maps of CodePage.h. Utf8ToCodePage decodes with DecodeUtf8, and each
 * malformed byte becomes UnmappedChar; CodePageToUtf8 encodes each code point with AppendUtf8.
 */
#include "orbcalc/platform/CodePage.h"

namespace orb {

namespace {

// At most three bytes are written, which is enough because CodePageToUnicode never yields a value
// past U+FFFF; for example, U+0410 gives 0xD0 0x90.
void AppendUtf8(std::string& out, char32_t U) {
    if (U < 0x80) {
        out += static_cast<char>(U);
    } else if (U < 0x800) {
        out += static_cast<char>(0xC0 | (U >> 6));
        out += static_cast<char>(0x80 | (U & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (U >> 12));
        out += static_cast<char>(0x80 | ((U >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (U & 0x3F));
    }
}

// Decodes one UTF-8 sequence at i into U and moves past it; a malformed
// sequence consumes one byte and returns false.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& U) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        U = b0;
        ++i;
        return true;
    }
    // Continuation bytes, 0xC0, 0xC1 and 0xF5 and up give zero, because they can only start
    // overlong or out-of-range forms.
    const int extra = b0 >= 0xF0 && b0 <= 0xF4 ? 3 : b0 >= 0xE0 && b0 < 0xF0 ? 2 : b0 >= 0xC2 && b0 < 0xE0 ? 1 : 0;
    if (extra == 0 || s.size() - i <= static_cast<size_t>(extra)) {
        ++i;
        return false;
    }
    // Keeps the payload bits of the lead byte: 0xD0 0xA0 gives 0x10, then (0x10 << 6) | 0x20 =
    // U+0420.
    char32_t u = b0 & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        u = (u << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are malformed.
    if ((extra == 2 && u < 0x800) || (extra == 3 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u <= 0xDFFF)) {
        ++i;
        return false;
    }
    U = u;
    i += extra + 1;
    return true;
}

}  // namespace

std::string Utf8ToCodePage(std::string_view Utf8) {
    std::string out;
    out.reserve(Utf8.size());
    for (size_t i = 0; i < Utf8.size();) {
        char32_t u;
        // Each well-formed sequence and each malformed byte yields exactly one output byte.
        out += static_cast<char>(DecodeUtf8(Utf8, i, u) ? UnicodeToCodePage(u) : UnmappedChar);
    }
    return out;
}

std::string CodePageToUtf8(std::string_view Text) {
    std::string out;
    out.reserve(Text.size() + Text.size() / 2);
    for (char c : Text) AppendUtf8(out, CodePageToUnicode(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace orb
