// Float and boolean text conversions with the user's decimal separator.
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

#include "orbcalc/platform/SysUtils.h"

namespace orb {

namespace {

// The separator of the user's LC_NUMERIC, read without touching the
// process locale; '.' when it is not one character of the code page.
char LocaleDecimalSeparator() {
    const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) return '.';
    std::string radix;
    TCodePageFault fault;
    const bool converted = TryUtf8ToCodePage(nl_langinfo_l(RADIXCHAR, user), radix, fault);
    freelocale(user);
    if (!converted || radix.size() != 1) return '.';
    return radix[0];
}

// 0 until the locale has been read.
std::atomic<char> gDecimalSeparator{0};

// The C locale for strtod, so that the process locale never matters.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Checks [sign] digits [separator digits] [e [sign] digits], at least one
// mantissa digit, and writes it with a point into Out for strtod.
bool NormalizeFloat(std::string_view S, char Separator, std::string& Out) {
    size_t i = 0;
    const auto digits = [&] {
        const size_t start = i;
        while (i < S.size() && IsDigit(S[i])) Out += S[i++];
        return i - start;
    };
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) Out += S[i++];
    size_t mantissa = digits();
    if (i < S.size() && S[i] == Separator) {
        Out += '.';
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < S.size() && (S[i] == 'e' || S[i] == 'E')) {
        Out += 'e';
        ++i;
        if (i < S.size() && (S[i] == '+' || S[i] == '-')) Out += S[i++];
        if (digits() == 0) return false;
    }
    return i == S.size();
}

std::string_view TrimSpaces(std::string_view S) {
    const size_t first = S.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return S.substr(first, S.find_last_not_of(' ') - first + 1);
}

// Digits of Value rounded to 15 significant ones, without trailing zeros,
// and the decimal exponent of the first digit.
void SignificantDigits(double Value, std::string& Digits, int& Exponent) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.14e", Value);  // d.dddddddddddddde[+-]xx
    Digits.assign(1, buffer[0]);
    Digits.append(buffer + 2, 14);
    Exponent = std::atoi(buffer + 17);
    while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
}

}  // namespace

char DecimalSeparator() {
    char separator = gDecimalSeparator.load(std::memory_order_relaxed);
    if (separator == 0) {
        separator = LocaleDecimalSeparator();
        gDecimalSeparator.store(separator, std::memory_order_relaxed);
    }
    return separator;
}

void SetDecimalSeparator(char Separator) { gDecimalSeparator.store(Separator, std::memory_order_relaxed); }

bool TryStrToFloat(const std::string& S, double& Value) { return TryStrToFloat(S, Value, DecimalSeparator()); }

bool TryStrToFloat(const std::string& S, double& Value, char Separator) {
    std::string normal;
    normal.reserve(S.size() + 1);
    if (!NormalizeFloat(TrimSpaces(S), Separator, normal)) return false;
    const double result = strtod_l(normal.c_str(), nullptr, CLocale());
    // Too large for a double is no number; too small is zero.
    if (std::isinf(result)) return false;
    Value = result;
    return true;
}

double StrToFloat(const std::string& S) { return StrToFloat(S, DecimalSeparator()); }

double StrToFloat(const std::string& S, char Separator) {
    double value = 0;
    if (!TryStrToFloat(S, value, Separator)) throw EConvertError("'" + S + "' is not a valid floating point value");
    return value;
}

std::string FloatToStr(double Value) {
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
    if (Value == 0) return "0";
    std::string digits;
    int exponent = 0;
    SignificantDigits(std::fabs(Value), digits, exponent);
    std::string out = Value < 0 ? "-" : "";
    const char separator = DecimalSeparator();
    if (exponent >= 15 || exponent < -5) {
        // d[.ddd]E[-]x
        out += digits[0];
        if (digits.size() > 1) out.append(1, separator).append(digits, 1);
        return out + "E" + IntToStr(exponent);
    }
    if (exponent < 0) return out.append("0").append(1, separator).append(-exponent - 1, '0').append(digits);
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) return out.append(digits).append(whole - digits.size(), '0');
    return out.append(digits, 0, whole).append(1, separator).append(digits, whole);
}

bool TryStrToBool(const std::string& S, bool& Value) {
    if (SameText(S, "true")) {
        Value = true;
        return true;
    }
    if (SameText(S, "false")) {
        Value = false;
        return true;
    }
    double number = 0;
    if (!TryStrToFloat(S, number)) return false;
    Value = number != 0;
    return true;
}

bool StrToBool(const std::string& S) {
    bool value = false;
    if (!TryStrToBool(S, value)) throw EConvertError("'" + S + "' is not a valid boolean value");
    return value;
}

}  // namespace orb
