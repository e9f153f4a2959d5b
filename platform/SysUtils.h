// Run-time text services: exception classes, single-byte upper-casing,
// trimming and the number conversions with their messages.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "orbcalc/platform/CodePage.h"

namespace orb {

// Base of every exception the library raises; what() is the full message.
class Exception : public std::exception {
public:
    explicit Exception(std::string Msg) : Message(std::move(Msg)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

// The silent exception: the application's default handler shows nothing.
class EAbort : public Exception { using Exception::Exception; };
// A text that does not convert to a number or boolean.
class EConvertError : public Exception { using Exception::Exception; };
// An index outside the valid range of a text, "Range check error".
class ERangeError : public Exception { using Exception::Exception; };
// Floating-point faults of calculations.
class EMathError : public Exception { using Exception::Exception; };
class EZeroDivide : public EMathError { using EMathError::EMathError; };
class EInvalidOp : public EMathError { using EMathError::EMathError; };
class EOverflow : public EMathError { using EMathError::EMathError; };
// Faults of variant values: invalid operation, conversion, array index.
class EVariantError : public Exception { using Exception::Exception; };
// A file that cannot be written.
class EIniFileException : public Exception { using Exception::Exception; };

// Upper case in the single-byte code page (Windows-1251): Latin and Cyrillic
// letters by their Unicode case mapping, every other byte unchanged.
std::string AnsiUpperCase(std::string_view S);
// Equal after AnsiUpperCase of both, without building either copy.
bool SameText(std::string_view A, std::string_view B);

// S without leading and trailing characters of code 32 or below.
std::string Trim(std::string_view S);

std::string IntToStr(int64_t Value);
// Decimal (optionally signed, leading blanks allowed) or $hex, 32-bit range;
// otherwise EConvertError "'S' is not a valid integer value".
int32_t StrToInt(const std::string& S);
bool TryStrToInt(const std::string& S, int32_t& Value);

// The user's decimal separator, read once from LC_NUMERIC; tests may set it.
char DecimalSeparator();
void SetDecimalSeparator(char Separator);
// A decimal number written with the user's decimal separator (leading and
// trailing blanks allowed, optional sign and exponent); otherwise
// EConvertError "'S' is not a valid floating point value".
double StrToFloat(const std::string& S);
bool TryStrToFloat(const std::string& S, double& Value);
// 15 significant digits, trailing zeros dropped, the user's decimal
// separator; exponent form only for very large or very small magnitudes.
std::string FloatToStr(double Value);
// "true"/"false" ignoring case, or a number (non-zero is true); otherwise
// EConvertError "'S' is not a valid boolean value".
bool StrToBool(const std::string& S);
bool TryStrToBool(const std::string& S, bool& Value);

namespace detail {
constexpr char32_t UnicodeUpper(char32_t U) {
    if (U >= 'a' && U <= 'z') return U - 0x20;
    if (U >= 0x0430 && U <= 0x044F) return U - 0x20;  // Cyrillic a..ya
    if (U >= 0x0450 && U <= 0x045F) return U - 0x50;  // Cyrillic ie-grave..dzhe
    if (U == 0x0491) return 0x0490;                    // ghe with upturn
    return U;
}
constexpr std::array<unsigned char, 256> MakeUpperTable() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const char32_t u = CodePageToUnicode(static_cast<unsigned char>(c));
        const char32_t up = UnicodeUpper(u);
        t[c] = up == u ? static_cast<unsigned char>(c) : UnicodeToCodePage(up);
    }
    return t;
}
inline constexpr std::array<unsigned char, 256> kUpperTable = MakeUpperTable();
}  // namespace detail

// The upper-case form of one byte; the table behind AnsiUpperCase.
constexpr unsigned char AnsiUpperChar(unsigned char C) { return detail::kUpperTable[C]; }

}  // namespace orb
