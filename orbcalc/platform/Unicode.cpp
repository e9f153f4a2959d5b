/*
 * Decodes and encodes UTF-8 one character at a time and answers word and case questions by binary
 * search in range tables. ReadUtf8Char and AppendUtf8 undo each other even for malformed bytes,
 * which read as codes above U+10FFFF and are written back as the same byte. IsLetterChar,
 * IsWordChar and FoldChar all look up their tables through RangeOf, which needs each table sorted
 * by First with no overlaps.
 */
#include "orbcalc/platform/Unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace orb {

namespace {

struct TWordRange {
    char32_t First, Last;
    uint8_t Kind;  // kLetter or kOtherWordChar
};
// Code points First, First + Stride, and so on up to Last fold by adding Offset; those between
// them stay unchanged. Stride must not be zero, since FoldChar takes the remainder by it.
struct TFoldRange {
    char32_t First, Last;
    int32_t Offset;
    uint8_t Stride;
};
constexpr uint8_t kLetter = 1;

#include "orbcalc/platform/UnicodeTables.inc"

// The range of Table whose span holds U, or nullptr.
template <class TRange, size_t N>
const TRange* RangeOf(const TRange (&Table)[N], char32_t U) {
    // upper_bound gives the first range starting after U, so only the range before it can hold U.
    const auto it = std::upper_bound(std::begin(Table), std::end(Table), U,
                                     [](char32_t u, const TRange& r) { return u < r.First; });
    if (it == std::begin(Table) || U > it[-1].Last) return nullptr;
    return &it[-1];
}

}  // namespace

bool DecodeUtf8(std::string_view S, size_t& I, char32_t& U) {
    const auto b0 = static_cast<unsigned char>(S[I]);
    if (b0 < 0x80) {
        U = b0;
        ++I;
        return true;
    }
    // Lead bytes C0, C1 and F5 to FF are refused: they could only begin overlong or out-of-range
    // forms.
    const int extra = b0 >= 0xF0 && b0 <= 0xF4 ? 3 : b0 >= 0xE0 && b0 < 0xF0 ? 2 : b0 >= 0xC2 && b0 < 0xE0 ? 1 : 0;
    // All continuation bytes must lie inside S; a lone "\xC3" at the end gives size - I = 1, which
    // is not more than 1, so it fails.
    if (extra == 0 || S.size() - I <= static_cast<size_t>(extra)) return false;
    // The mask keeps the lead byte's payload: 5 bits for two bytes, 4 for three, 3 for four.
    char32_t u = b0 & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(S[I + k]);
        if ((b & 0xC0) != 0x80) return false;
        u = (u << 6) | (b & 0x3F);
    }
    if ((extra == 2 && u < 0x800) || (extra == 3 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u <= 0xDFFF))
        return false;
    U = u;
    I += extra + 1;
    return true;
}

char32_t ReadUtf8Char(std::string_view S, size_t& I) {
    char32_t u;
    if (DecodeUtf8(S, I, u)) return u;
    // An invalid byte 0xFF becomes 0x1100FF, one past the largest code point plus the byte.
    return kMalformedBase + static_cast<unsigned char>(S[I++]);
}

void AppendUtf8(std::string& Out, char32_t U) {
    if (U < 0x80) {
        Out += static_cast<char>(U);
    } else if (U < 0x800) {
        Out += static_cast<char>(0xC0 | (U >> 6));
        Out += static_cast<char>(0x80 | (U & 0x3F));
    } else if (U < 0x10000) {
        Out += static_cast<char>(0xE0 | (U >> 12));
        Out += static_cast<char>(0x80 | ((U >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (U & 0x3F));
    } else if (U < kMalformedBase) {
        Out += static_cast<char>(0xF0 | (U >> 18));
        Out += static_cast<char>(0x80 | ((U >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((U >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (U & 0x3F));
    } else {
        // Only codes from ReadUtf8Char land here, so U - kMalformedBase is the original byte.
        Out += static_cast<char>(U - kMalformedBase);
    }
}

bool IsLetterChar(char32_t U) {
    const TWordRange* range = RangeOf(kWordRanges, U);
    return range && range->Kind == kLetter;
}

bool IsWordChar(char32_t U) { return RangeOf(kWordRanges, U) != nullptr; }

char32_t FoldChar(char32_t U) {
    if (U < 0x80) return U >= 'A' && U <= 'Z' ? U + 32 : U;
    const TFoldRange* range = RangeOf(kFoldRanges, U);
    // With Stride 2 and First 0x100, 0x101 has remainder 1 and keeps its own value.
    if (!range || (U - range->First) % range->Stride != 0) return U;
    return static_cast<char32_t>(static_cast<int32_t>(U) + range->Offset);
}

}  // namespace orb
