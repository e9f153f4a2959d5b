// Single-byte text (Windows-1251) at the edges: Qt widgets, terminal and
// files speak UTF-8, the components work on single bytes.
#pragma once

#include <string>
#include <string_view>

namespace orb {

// The byte that stands for a character the code page lacks. It is unassigned
// in Windows-1251 and belongs to none of the scanner's character sets.
constexpr unsigned char UnmappedChar = 0x98;

namespace detail {
// Code points of 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
inline constexpr char16_t kCodePageHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};
}  // namespace detail

// Unicode code point of a single-byte character (U+FFFD for UnmappedChar).
constexpr char32_t CodePageToUnicode(unsigned char C) {
    if (C < 0x80) return C;
    if (C >= 0xC0) return 0x0410 + (C - 0xC0);
    return detail::kCodePageHigh[C - 0x80];
}

// The single-byte character of a code point; UnmappedChar when there is none.
constexpr unsigned char UnicodeToCodePage(char32_t U) {
    if (U < 0x80) return static_cast<unsigned char>(U);
    if (U >= 0x0410 && U <= 0x044F) return static_cast<unsigned char>(U - 0x0410 + 0xC0);
    for (int i = 0; i < 64; ++i)
        if (detail::kCodePageHigh[i] == U && i + 0x80 != UnmappedChar) return static_cast<unsigned char>(i + 0x80);
    return UnmappedChar;
}

// UTF-8 to single-byte text; characters the code page lacks, and malformed
// UTF-8 bytes, become UnmappedChar, one byte each.
std::string Utf8ToCodePage(std::string_view Utf8);
// Single-byte text to UTF-8; UnmappedChar becomes U+FFFD.
std::string CodePageToUtf8(std::string_view Text);

}  // namespace orb
