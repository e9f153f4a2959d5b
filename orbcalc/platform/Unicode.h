// Characters of UTF-8 text: decoding, encoding, which characters make up
// words, and the simple case folding by which names compare. The tables
// come from the Unicode data (scripts/gen-unicode-tables).
#pragma once

#include <string>
#include <string_view>

namespace orb {

// Decodes one UTF-8 sequence at I into U and moves past it; false for a
// byte that starts no well-formed sequence (I is then left on it). Overlong
// forms, surrogates and code points past U+10FFFF are malformed.
bool DecodeUtf8(std::string_view S, size_t& I, char32_t& U);
// The character at I, moving past it; a byte that starts no well-formed
// sequence reads as kMalformedBase plus the byte, one byte long, so that
// text that is not UTF-8 still compares byte by byte.
char32_t ReadUtf8Char(std::string_view S, size_t& I);
constexpr char32_t kMalformedBase = 0x110000;
// Appends U in UTF-8; a code ReadUtf8Char gave for a malformed byte is
// appended as that byte.
void AppendUtf8(std::string& Out, char32_t U);

// A letter (general category L*): may begin a word.
bool IsLetterChar(char32_t U);
// A letter, combining mark (M*) or decimal digit (Nd): may continue a word.
bool IsWordChar(char32_t U);
// The simple case folding of U (CaseFolding status C and S): "A" → "a",
// "Σ" and "ς" → "σ", the Kelvin sign → "k"; U itself where none applies.
char32_t FoldChar(char32_t U);

}  // namespace orb
