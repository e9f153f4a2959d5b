// Single-byte text at the edges: Qt widgets, terminal and files speak UTF-8,
// the components work on single bytes of the active code page. The library
// starts with Windows-1251; a program selects the code page of its user's
// language (ChooseProgramCodePage, SetActiveCodePage). A character the
// active code page lacks is refused where it enters, never replaced.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace orb {

// One single-byte code page: the character of every byte, its letters and
// the upper case of every byte. Codes 0..127 are ASCII in every code page.
struct TCodePage {
    int Number = 0;  // 1250, 1251 ...
    // True for the UTF-8 encoding, which is no single-byte page: its byte
    // tables cover ASCII only, and the text functions read characters of
    // several bytes where it is active.
    bool Utf8 = false;
    std::array<char32_t, 256> Unicode{};  // U+FFFD where the byte is undefined
    std::array<uint64_t, 4> Letters{};    // bit C: byte C is a letter (Unicode L*)
    std::array<unsigned char, 256> Upper{};
    // The other bytes with the same upper case as C (none, one or two: Σ σ ς
    // or I i ı), ended by a 0: what a case-insensitive search looks for.
    std::array<std::array<unsigned char, 3>, 256> CaseMates{};
    // The bytes that are not undefined, sorted by their character: the way
    // back from Unicode.
    std::array<char32_t, 256> SortedChars{};
    std::array<unsigned char, 256> SortedBytes{};
    int DefinedCount = 0;

    // "Windows-1252"; "UTF-8" for the UTF-8 encoding.
    std::string Name() const { return Utf8 ? "UTF-8" : "Windows-" + std::to_string(Number); }
    constexpr bool IsLetter(unsigned char C) const { return (Letters[C >> 6] >> (C & 63)) & 1; }
    constexpr bool IsDefined(unsigned char C) const { return Unicode[C] != 0xFFFD; }
    // The byte of U; false when the code page lacks it.
    bool Find(char32_t U, unsigned char& C) const;
};

// The code pages the programs can use, 1250, 1251, 1252, 1253, 1254 and
// 1257; nullptr for any other number.
const TCodePage* FindCodePage(int Number);
// The UTF-8 encoding as an active code page (Utf8 true, Number 65001): the
// library's texts are then UTF-8, read character by character.
const TCodePage& Utf8CodePage();
// "1250, 1251, 1252, 1253, 1254 or 1257".
std::string CodePageNumbers();

namespace detail {
extern std::atomic<const TCodePage*> ActiveCodePagePtr;
}

// The code page of the library's single-byte texts: Windows-1251 until a
// program selects another. Upper-casing and the conversions follow it.
inline const TCodePage& ActiveCodePage() { return *detail::ActiveCodePagePtr.load(std::memory_order_relaxed); }
// Selects the active code page; meant for a program's start, before texts
// are converted or compared.
void SetActiveCodePage(const TCodePage& CodePage);

// Selects a code page for as long as it lives, then the one before (tests):
// one FindCodePage knows, or 65001 for UTF-8; any other number raises
// std::invalid_argument.
class TCodePageScope {
public:
    explicit TCodePageScope(int Number);
    ~TCodePageScope() { SetActiveCodePage(FSaved); }
    TCodePageScope(const TCodePageScope&) = delete;
    TCodePageScope& operator=(const TCodePageScope&) = delete;

private:
    const TCodePage& FSaved;
};

// The code page of a locale name such as "de_DE.UTF-8" or "sr_RS@latin", by
// its language: be bg kk ky mk mn ru sr tg tt uk → 1251; bs cs hr hu pl ro
// sk sl sq sr@latin → 1250; el → 1253; az tr → 1254; et lt lv → 1257; any
// other, "C" and "POSIX" included → 1252.
int CodePageOfLocale(std::string_view LocaleName);

// The code page a program uses and why another was not taken.
struct TCodePageChoice {
    const TCodePage* CodePage = nullptr;
    // Empty, or the refusal of an ORBCALC_CODEPAGE that names no code page
    // (CodePage is then the locale's).
    std::string Error;
    // Whether ORBCALC_CODEPAGE named CodePage, rather than the locale.
    bool Named = false;
};
// ORBCALC_CODEPAGE when set, else the code page of the locale's language
// (LC_ALL, else LC_CTYPE, else LANG).
TCodePageChoice ChooseProgramCodePage();
// The code page in which lines of older files that are not UTF-8 are read:
// ORBCALC_CODEPAGE when it names one, else Windows-1251, whatever the locale.
const TCodePage& LegacyFileCodePage();

// Where and why a UTF-8 text does not convert into the active code page.
struct TCodePageFault {
    bool Malformed = false;  // Byte starts no valid UTF-8 sequence
    char32_t Char = 0;       // the character the code page lacks
    unsigned char Byte = 0;  // the first byte of the character or bad sequence
    int Line = 1;            // from 1; only a line feed ends a line
    int Column = 1;          // from 1, in characters
};

// UTF-8 to single-byte text; false (and Fault filled, Text unspecified) at
// the first character the active code page lacks or malformed byte. Under
// UTF-8 it only checks that the text is well-formed and copies it.
bool TryUtf8ToCodePage(std::string_view Utf8, std::string& Text, TCodePageFault& Fault);
// Single-byte text to UTF-8; an undefined byte becomes U+FFFD. Text of the
// UTF-8 code page is returned as it is.
std::string CodePageToUtf8(std::string_view Text);
// Text of another code page to UTF-8, as CodePageToUtf8 does.
std::string CodePageToUtf8(std::string_view Text, const TCodePage& CodePage);
// Whether Text is well-formed UTF-8 as a whole.
bool IsValidUtf8(std::string_view Text);

// The message for a fault: where it is, the character, the active code page
// and how to choose another. Where (such as a file name) comes first when
// given: "<Where>, line 1, column 4: ...". The character is named by its code
// point, "U+00E9", so that the message is text of any code page; with
// ShowCharacter (UTF-8 for a terminal) also as itself: "é" (U+00E9).
std::string FaultMessage(const TCodePageFault& Fault, const std::string& Where, bool ShowCharacter = false);
// A character for a message in UTF-8, as itself and by its code point:
// "é" (U+00E9).
std::string QuotedCharacter(char32_t U);
// The message for an ORBCALC_CODEPAGE that names no code page.
std::string BadCodePageMessage(const std::string& Value);

// Makes exactly the active code page's letters among codes 128..255
// members of Set (a scanner's word sets); other codes stay as they are.
template <class TSet>
void SetCodePageLetters(TSet& Set) {
    const TCodePage& page = ActiveCodePage();
    for (int c = 128; c < 256; ++c) {
        if (page.IsLetter(static_cast<unsigned char>(c))) Set.Include(static_cast<unsigned char>(c));
        else Set.Exclude(static_cast<unsigned char>(c));
    }
}

}  // namespace orb
