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

// Where an evaluation error lies in the text the user typed: the word that
// caused it (for an error inside a function called by name, the outermost
// call of it in the user's text), as line (from 1), column (from 0, in
// characters), position (from 1) and length in bytes, and the function in
// whose body the error arose ("" for none). SourceLine is 0 where no word
// is known. Every exception carries one, so that the value errors of the
// operations are placed as well as the calculator's own.
struct TSourcePlace {
    int SourceLine = 0;
    int SourceColumn = 0;
    int SourcePosition = 0;
    int SourceLength = 0;
    std::string SourceFunction;
    bool HasSourcePlace() const { return SourceLine > 0; }
};

// Base of every exception the library raises; what() is the full message.
class Exception : public std::exception, public TSourcePlace {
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
// case letter, every other byte unchanged. Under UTF-8 only ASCII letters
// change (and the length never does): names compare by FoldCase, not by it.
std::string AnsiUpperCase(std::string_view S);
// Whether A and B are the same text when case is ignored: equal after
// AnsiUpperCase of both in a single-byte code page, equal character by
// character after simple case folding (FoldChar) under UTF-8; without
// building either copy.
bool SameText(std::string_view A, std::string_view B);
// The form in which a name is compared and looked up: SameText(A, B) exactly
// when FoldCase(A) == FoldCase(B). AnsiUpperCase in a single-byte code page,
// the simple case folding of every character under UTF-8 (a byte that is no
// UTF-8 kept as it is).
std::string FoldCase(std::string_view S);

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
