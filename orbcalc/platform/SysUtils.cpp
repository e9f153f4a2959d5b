#include "orbcalc/platform/SysUtils.h"

#include <charconv>

namespace orb {

std::string AnsiUpperCase(std::string_view S) {
    const auto& upper = ActiveCodePage().Upper;
    std::string out(S);
    for (char& c : out) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
    return out;
}

bool SameText(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    const auto& upper = ActiveCodePage().Upper;
    for (size_t i = 0; i < A.size(); ++i)
        if (upper[static_cast<unsigned char>(A[i])] != upper[static_cast<unsigned char>(B[i])]) return false;
    return true;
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
