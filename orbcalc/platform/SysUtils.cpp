#include "orbcalc/platform/SysUtils.h"

#include <charconv>

#include "orbcalc/platform/Unicode.h"

namespace orb {

namespace {

// SameText under UTF-8: character by character, each by its simple case
// folding, which may differ in length (the Kelvin sign and k).
[[gnu::noinline]] bool SameTextUtf8(std::string_view A, std::string_view B) {
    size_t i = 0, j = 0;
    while (i < A.size() && j < B.size())
        if (FoldChar(ReadUtf8Char(A, i)) != FoldChar(ReadUtf8Char(B, j))) return false;
    return i == A.size() && j == B.size();
}

// The start of the character that holds byte I of UTF-8 text S.
size_t CharacterStart(std::string_view S, size_t I) {
    while (I > 0 && (static_cast<unsigned char>(S[I]) & 0xC0) == 0x80) --I;
    return I;
}

}  // namespace

std::string AnsiUpperCase(std::string_view S) {
    const auto& upper = ActiveCodePage().Upper;
    std::string out(S);
    for (char& c : out) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
    return out;
}

// The byte tables of the UTF-8 page upper-case ASCII and leave every other
// byte as it is, so bytes that match by them match; a difference of length
// or of a byte leaves the decision to the folding where UTF-8 is active.
bool SameText(std::string_view A, std::string_view B) {
    const TCodePage& page = ActiveCodePage();
    if (A.size() != B.size()) return page.Utf8 && SameTextUtf8(A, B);
    const auto& upper = page.Upper;
    for (size_t i = 0; i < A.size(); ++i)
        if (upper[static_cast<unsigned char>(A[i])] != upper[static_cast<unsigned char>(B[i])]) {
            if (!page.Utf8) return false;
            // The bytes before I are equal, so the character starts at the same place in both.
            const size_t start = CharacterStart(A, i);
            return SameTextUtf8(A.substr(start), B.substr(start));
        }
    return true;
}

std::string FoldCase(std::string_view S) {
    if (!ActiveCodePage().Utf8) return AnsiUpperCase(S);
    std::string out;
    out.reserve(S.size());
    for (size_t i = 0; i < S.size();) AppendUtf8(out, FoldChar(ReadUtf8Char(S, i)));
    return out;
}

std::string Trim(std::string_view S) {
    size_t b = 0, e = S.size();
    while (b < e && static_cast<unsigned char>(S[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(S[e - 1]) <= 32) --e;
    return std::string(S.substr(b, e - b));
}

std::string IntToStr(int64_t Value) { return std::to_string(Value); }

bool TryStrToInt(const std::string& S, int32_t& Value) {
    size_t i = 0;
    while (i < S.size() && S[i] == ' ') ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == '-' || S[i] == '+')) negative = S[i++] == '-';
    int base = 10;
    if (i < S.size() && S[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == S.size()) return false;
    uint64_t magnitude = 0;
    const char* first = S.data() + i;
    const char* last = S.data() + S.size();
    auto [ptr, ec] = std::from_chars(first, last, magnitude, base);
    if (ec != std::errc() || ptr != last) return false;
    const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    if (magnitude > limit) return false;
    Value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    return true;
}

int32_t StrToInt(const std::string& S) {
    int32_t value = 0;
    if (!TryStrToInt(S, value)) throw EConvertError("'" + S + "' is not a valid integer value");
    return value;
}

std::string Utf8ToCodePage(std::string_view Utf8, const std::string& Where) {
    std::string text;
    TCodePageFault fault;
    if (!TryUtf8ToCodePage(Utf8, text, fault)) throw ECodePageError(fault, Where, std::string(Utf8));
    return text;
}

}  // namespace orb
