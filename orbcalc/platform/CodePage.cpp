/*
 * Builds the single-byte code pages at compile time, and a separate UTF-8 page. Each holds every
 * byte's character, its letter bits and upper case, its case mates, and a sorted way back from
 * Unicode. A pointer names the active page and starts at Windows-1251. A conversion from UTF-8
 * stops at the first malformed byte or missing character and records its line and column in a
 * fault. FaultMessage turns that fault into text that names the other pages holding the character.
 * A program's page comes from ORBCALC_CODEPAGE when that names a known page, else from the
 * locale's language.
 */
#include "orbcalc/platform/CodePage.h"

#include "orbcalc/platform/Unicode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace orb {

namespace {

struct TCodePageData {
    int Number;
    char32_t Unicode[256];
    uint64_t Letters[4];
    unsigned char Upper[256];
};

#include "orbcalc/platform/CodePageTables.inc"

constexpr TCodePage MakeCodePage(const TCodePageData& Data) {
    TCodePage page;
    page.Number = Data.Number;
    for (int c = 0; c < 256; ++c) {
        page.Unicode[c] = Data.Unicode[c];
        page.Upper[c] = Data.Upper[c];
    }
    for (int k = 0; k < 4; ++k) page.Letters[k] = Data.Letters[k];
    for (int c = 0; c < 256; ++c) {
        int mates = 0;
        for (int d = 0; d < 256; ++d)
            if (d != c && Data.Upper[d] == Data.Upper[c]) page.CaseMates[c].at(mates++) = static_cast<unsigned char>(d);
    }
    std::array<std::pair<char32_t, unsigned char>, 256> pairs{};
    int count = 0;
    for (int c = 0; c < 256; ++c)
        if (page.IsDefined(static_cast<unsigned char>(c)))
            pairs[count++] = {Data.Unicode[c], static_cast<unsigned char>(c)};
    // Pairs sort by character and then by byte, so when two bytes share a character Find returns
    // the lower one.
    std::sort(pairs.begin(), pairs.begin() + count);
    for (int i = 0; i < count; ++i) {
        page.SortedChars[i] = pairs[i].first;
        page.SortedBytes[i] = pairs[i].second;
    }
    page.DefinedCount = count;
    return page;
}

template <size_t... I>
constexpr std::array<TCodePage, sizeof...(I)> MakeCodePages(std::index_sequence<I...>) {
    // One MakeCodePage runs for each entry of kCodePageData, all of them evaluated at compile
    // time.
    return {MakeCodePage(kCodePageData[I])...};
}

constexpr size_t kCodePageCount = std::size(kCodePageData);
constexpr std::array<TCodePage, kCodePageCount> kCodePages = MakeCodePages(std::make_index_sequence<kCodePageCount>());

// UTF-8 as a code page: its byte tables hold ASCII only (a byte from 0x80
// on is part of a character of several bytes); its letters and case are
// those of the Unicode tables, read where the text functions see Utf8.
constexpr TCodePageData MakeUtf8Data() {
    TCodePageData data{};
    data.Number = 65001;
    for (int c = 0; c < 256; ++c) {
        // Bytes from 0x80 are undefined here, so the reverse map holds only the 128 ASCII codes.
        data.Unicode[c] = c < 128 ? static_cast<char32_t>(c) : U'\uFFFD';
        data.Upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    data.Letters[1] = 0x07FFFFFE07FFFFFEu;  // A-Z and a-z
    return data;
}

constexpr TCodePage MakeUtf8CodePage() {
    TCodePage page = MakeCodePage(MakeUtf8Data());
    page.Utf8 = true;
    return page;
}

constexpr TCodePage kUtf8CodePage = MakeUtf8CodePage();

// The reference code page of the library and of older files.
constexpr int kReferenceCodePage = 1251;
const char* const kCodePageVariable = "ORBCALC_CODEPAGE";

// ---- Messages ----

std::string Hex(unsigned Value, int Digits) {
    char buffer[16];
    // Zero-padded upper-case hex of at least Digits places: Hex(0xE9, 4) gives "00E9".
    std::snprintf(buffer, sizeof buffer, "%0*X", Digits, Value);
    return buffer;
}

// "U+00E9", or "\"é\" (U+00E9)" in UTF-8, with a word on the replacement
// character.
std::string CharacterName(char32_t U, bool ShowCharacter) {
    std::string name = "the character " + (ShowCharacter ? QuotedCharacter(U) : "U+" + Hex(U, 4));
    if (U == 0xFFFD) name += ", which marks a character lost before,";
    return name;
}

// Text := Utf8 when it is well-formed; else false with the first malformed
// byte and its place in Fault.
bool ValidUtf8Copy(std::string_view Utf8, std::string& Text, TCodePageFault& Fault) {
    int line = 1, column = 1;
    char32_t u;
    for (size_t i = 0; i < Utf8.size(); ++column) {
        const auto first = static_cast<unsigned char>(Utf8[i]);
        // DecodeUtf8 moves i past the character. A malformed sequence's fault holds no character,
        // only its first byte.
        if (!DecodeUtf8(Utf8, i, u)) {
            Fault = TCodePageFault{true, 0, first, line, column};
            return false;
        }
        // Column is set to 0 because the loop's increment then makes it 1 for the next line's
        // first character.
        if (u == '\n') line += 1, column = 0;
    }
    Text.assign(Utf8);
    return true;
}

// "1250, 1252 and 1254".
std::string JoinNumbers(const std::vector<int>& Numbers, const char* LastJoint) {
    std::string list;
    for (size_t i = 0; i < Numbers.size(); ++i)
        list += (i == 0 ? "" : i + 1 == Numbers.size() ? LastJoint : ", ") + std::to_string(Numbers[i]);
    return list;
}

// The code pages other than the active one that have U.
std::vector<int> CodePagesWith(char32_t U) {
    std::vector<int> numbers;
    unsigned char c;
    for (const TCodePage& page : kCodePages)
        if (&page != &ActiveCodePage() && page.Find(U, c)) numbers.push_back(page.Number);
    return numbers;
}

std::string HowToChoose(char32_t U) {
    const std::vector<int> others = CodePagesWith(U);
    if (others.empty())
        return "; no code page the programs can use (ORBCALC_CODEPAGE: " + CodePageNumbers() + ") has it.";
    // The text starts with "; " because it is appended to the message right after the page's name.
    return "; the code page is chosen by the language of the locale or by ORBCALC_CODEPAGE, and " +
           JoinNumbers(others, " and ") + (others.size() == 1 ? " has" : " have") +
           " it (for example ORBCALC_CODEPAGE=" + std::to_string(others[0]) + ").";
}

// The first language code of a locale name: "sr@latin" for "sr_RS@latin",
// else the letters before "_", "." or "@".
std::string LanguageOf(std::string_view Locale) {
    const std::string_view language = Locale.substr(0, Locale.find_first_of("_.@"));
    const size_t at = Locale.find('@');
    // "sr_RS@latin" gives "sr@latin" and "de_DE.UTF-8" gives "de". A name with none of "_.@", such
    // as "C", is kept whole.
    if (at != std::string_view::npos && Locale.substr(at) == "@latin") return std::string(language) + "@latin";
    return std::string(language);
}

const char* LocaleName() {
    // The first variable that is set and non-empty wins, tried in the order LC_ALL, LC_CTYPE,
    // LANG.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "C";
}

// The code page ORBCALC_CODEPAGE names; nullptr when unset or naming none.
const TCodePage* CodePageOfVariable(const char* Value) {
    if (!Value) return nullptr;
    const std::string text = Value;
    // Exactly four digits are required, so signs and spaces are refused before stoi, and 65001 can
    // never be named this way.
    if (text.size() != 4 || text.find_first_not_of("0123456789") != std::string::npos) return nullptr;
    return FindCodePage(std::stoi(text));
}

}  // namespace

namespace detail {
// The active pointer below starts at kCodePages[1], which this check ties to the reference page.
static_assert(kCodePages[1].Number == kReferenceCodePage);
constinit std::atomic<const TCodePage*> ActiveCodePagePtr{&kCodePages[1]};
}  // namespace detail

std::string QuotedCharacter(char32_t U) {
    std::string shown = "\"";
    AppendUtf8(shown, U);
    return shown + "\" (U+" + Hex(U, 4) + ")";
}

bool TCodePage::Find(char32_t U, unsigned char& C) const {
    // The binary search covers only the defined entries; the rest of SortedChars stays zero.
    const auto end = SortedChars.begin() + DefinedCount;
    const auto it = std::lower_bound(SortedChars.begin(), end, U);
    if (it == end || *it != U) return false;
    C = SortedBytes[it - SortedChars.begin()];
    return true;
}

const TCodePage* FindCodePage(int Number) {
    for (const TCodePage& page : kCodePages)
        if (page.Number == Number) return &page;
    return nullptr;
}

const TCodePage& Utf8CodePage() { return kUtf8CodePage; }

std::string CodePageNumbers() {
    std::vector<int> numbers;
    for (const TCodePage& page : kCodePages) numbers.push_back(page.Number);
    return JoinNumbers(numbers, " or ");
}

void SetActiveCodePage(const TCodePage& CodePage) {
    detail::ActiveCodePagePtr.store(&CodePage, std::memory_order_relaxed);
}

TCodePageScope::TCodePageScope(int Number) : FSaved(ActiveCodePage()) {
    // 65001 is handled here because FindCodePage knows only the single-byte pages.
    const TCodePage* page = Number == kUtf8CodePage.Number ? &kUtf8CodePage : FindCodePage(Number);
    // Nothing has been changed yet when this throws, so a refused number leaves the active page as
    // it was.
    if (!page) throw std::invalid_argument("No code page " + std::to_string(Number));
    SetActiveCodePage(*page);
}

int CodePageOfLocale(std::string_view LocaleName) {
    struct Group {
        int CodePage;
        const char* Languages;
    };
    static const Group groups[] = {
        {1251, " be bg kk ky mk mn ru sr tg tt uk "},
        {1250, " bs cs hr hu pl ro sk sl sq sr@latin "},
        {1253, " el "},
        {1254, " az tr "},
        {1257, " et lt lv "},
    };
    // Appended rather than "literal" + string: GCC 12 warns falsely
    // (-Wrestrict) on that form when it is inlined.
    std::string language = " ";
    // Spaces on both sides make only whole codes match. "uk_UA.UTF-8" becomes " uk " and gives
    // 1251, while " sr " is not found in " sr@latin ".
    language += LanguageOf(LocaleName);
    language += ' ';
    for (const Group& group : groups)
        if (std::string_view(group.Languages).find(language) != std::string_view::npos) return group.CodePage;
    // Groups are tried in order. A language in none of them, an empty one included, gets 1252.
    return 1252;
}

TCodePageChoice ChooseProgramCodePage() {
    TCodePageChoice choice;
    if (const char* value = std::getenv(kCodePageVariable)) {
        choice.CodePage = CodePageOfVariable(value);
        choice.Named = choice.CodePage != nullptr;
        if (choice.Named) return choice;
        // A set variable that names no page, even an empty one, leaves its message in Error and
        // falls back to the locale.
        choice.Error = BadCodePageMessage(value);
    }
    choice.CodePage = FindCodePage(CodePageOfLocale(LocaleName()));
    return choice;
}

const TCodePage& LegacyFileCodePage() {
    // Unlike ChooseProgramCodePage, this ignores the locale and drops a bad variable without a
    // message.
    const TCodePage* named = CodePageOfVariable(std::getenv(kCodePageVariable));
    return named ? *named : *FindCodePage(kReferenceCodePage);
}

bool TryUtf8ToCodePage(std::string_view Utf8, std::string& Text, TCodePageFault& Fault) {
    const TCodePage& page = ActiveCodePage();
    if (page.Utf8) return ValidUtf8Copy(Utf8, Text, Fault);
    Text.clear();
    // Each character yields one byte, never more than its UTF-8 length, so the input's size is
    // enough.
    Text.reserve(Utf8.size());
    int line = 1, column = 1;
    for (size_t i = 0; i < Utf8.size(); ++column) {
        char32_t u;
        unsigned char c = 0;
        const auto first = static_cast<unsigned char>(Utf8[i]);
        const bool wellFormed = DecodeUtf8(Utf8, i, u);
        if (!wellFormed || !page.Find(u, c)) {
            // Char is 0 for a malformed sequence and the missing character otherwise. Text keeps
            // the bytes converted so far.
            Fault = TCodePageFault{!wellFormed, wellFormed ? u : 0, first, line, column};
            return false;
        }
        Text += static_cast<char>(c);
        if (u == '\n') line += 1, column = 0;
    }
    return true;
}

std::string CodePageToUtf8(std::string_view Text, const TCodePage& CodePage) {
    if (CodePage.Utf8) return std::string(Text);
    std::string out;
    // This is only a starting capacity: bytes from 0x80 take two or three bytes in UTF-8, and the
    // string grows as needed.
    out.reserve(Text.size() + Text.size() / 2);
    for (char c : Text) AppendUtf8(out, CodePage.Unicode[static_cast<unsigned char>(c)]);
    return out;
}

std::string CodePageToUtf8(std::string_view Text) { return CodePageToUtf8(Text, ActiveCodePage()); }

bool IsValidUtf8(std::string_view Text) {
    char32_t u;
    for (size_t i = 0; i < Text.size();)
        if (!DecodeUtf8(Text, i, u)) return false;
    return true;
}

std::string FaultMessage(const TCodePageFault& Fault, const std::string& Where, bool ShowCharacter) {
    std::string place = "line " + std::to_string(Fault.Line) + ", column " + std::to_string(Fault.Column);
    if (!Where.empty()) place = Where + ", " + place;
    if (Fault.Malformed)
        return place + ": the byte 0x" + Hex(Fault.Byte, 2) + " is not valid UTF-8; texts are read as UTF-8.";
    return place + ": " + CharacterName(Fault.Char, ShowCharacter) + " is not in the code page " +
           ActiveCodePage().Name() + HowToChoose(Fault.Char);
}

std::string BadCodePageMessage(const std::string& Value) {
    return "ORBCALC_CODEPAGE=" + Value + " names no code page; it can be " + CodePageNumbers() + ".";
}

}  // namespace orb
