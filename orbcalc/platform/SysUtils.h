// Run-time text services: exception classes, single-byte upper-casing,
// trimming, the number conversions with their messages and the conversion
// from UTF-8 that raises. Built on the code pages, which know nothing of it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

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
class EAbort : public Exception {
    using Exception::Exception;
};
// A text that does not convert to a number or boolean.
class EConvertError : public Exception {
    using Exception::Exception;
};
// An index outside the valid range of a text, "Range check error".
class ERangeError : public Exception {
    using Exception::Exception;
};
// Floating-point faults of calculations.
class EMathError : public Exception {
    using Exception::Exception;
};
class EZeroDivide : public EMathError {
    using EMathError::EMathError;
};
class EInvalidOp : public EMathError {
    using EMathError::EMathError;
};
class EOverflow : public EMathError {
    using EMathError::EMathError;
};
// Faults of variant values: invalid operation, conversion, array index.
class EVariantError : public Exception {
    using Exception::Exception;
};
// A text that the active code page cannot hold, or malformed UTF-8, refused
// where it enters; the message is FaultMessage(Fault, Where). Utf8Text keeps
// the whole text as it came, so that it can still be shown without loss.
class ECodePageError : public Exception {
public:
    ECodePageError(const TCodePageFault& AFault, std::string AWhere, std::string AUtf8Text)
        : Exception(FaultMessage(AFault, AWhere)), Fault(AFault), Where(std::move(AWhere)),
          Utf8Text(std::move(AUtf8Text)) {}
    TCodePageFault Fault;
    std::string Where;
    std::string Utf8Text;
};
// UTF-8 to single-byte text as TryUtf8ToCodePage converts it, raising
// ECodePageError with FaultMessage(fault, Where) where it cannot.
std::string Utf8ToCodePage(std::string_view Utf8, const std::string& Where = "");
// A file that cannot be written.
class EIniFileException : public Exception {
    using Exception::Exception;
};

// Upper case in the active code page: ASCII letters plainly, the code page's
// other letters by the Unicode simple case mapping when it holds the upper
// case letter, every other byte unchanged.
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
// The same with Separator as the decimal mark, whatever the user's is.
double StrToFloat(const std::string& S, char Separator);
bool TryStrToFloat(const std::string& S, double& Value, char Separator);
// 15 significant digits, trailing zeros dropped, the user's decimal
// separator; exponent form only for very large or very small magnitudes.
std::string FloatToStr(double Value);
// "true"/"false" ignoring case, or a number (non-zero is true); otherwise
// EConvertError "'S' is not a valid boolean value".
bool StrToBool(const std::string& S);
bool TryStrToBool(const std::string& S, bool& Value);

// The upper-case form of one byte in the active code page; the table behind
// AnsiUpperCase.
inline unsigned char AnsiUpperChar(unsigned char C) { return ActiveCodePage().Upper[C]; }

}  // namespace orb
