// The word scanner at the root of the parser family: splits a text into
// typed words, one per GetWord call, and reports errors into Messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orbcalc/platform/Classes.h"
#include "orbcalc/platform/SysUtils.h"

namespace orb {

// Kind of a scanned word.
enum TWordType { wtUnknown, wtSymbol, wtWord, wtString, wtInteger, wtFloat, wtComment };

// The identifier of a word type as spelled in the enumeration ("wtWord").
const char* WordTypeName(TWordType WordType);

// A set of single-byte characters: one flag per code, a byte each, so that
// a membership test is one load in the scanner's inner loops.
class TCharSet {
public:
    constexpr TCharSet() = default;
    constexpr bool Contains(unsigned char C) const { return FFlags[C] != 0; }
    constexpr bool Contains(char C) const { return Contains(static_cast<unsigned char>(C)); }
    constexpr TCharSet& Include(unsigned char C) {
        FFlags[C] = 1;
        return *this;
    }
    constexpr TCharSet& Exclude(unsigned char C) {
        FFlags[C] = 0;
        return *this;
    }
    constexpr TCharSet& IncludeRange(unsigned char First, unsigned char Last) {
        for (int c = First; c <= Last; ++c) Include(static_cast<unsigned char>(c));
        return *this;
    }
    constexpr bool operator==(const TCharSet&) const = default;

private:
    uint8_t FFlags[256] = {};
};

// Base of the parser family's exceptions; silent (derived from EAbort).
class EOrbParserException : public EAbort { using EAbort::EAbort; };
// Raised by ParseError and RuleError after the line is logged.
class EParseException : public EOrbParserException { using EOrbParserException::EOrbParserException; };

class TOrbSimpleParser : public TComponent {
public:
    explicit TOrbSimpleParser(TComponent* AOwner);

    TCharSet DigitChars;      // begin a number
    TCharSet NumberChars;     // continue a number
    TCharSet WordStartChars;  // begin a word
    TCharSet WordChars;       // continue a word
    TCharSet SymbolChars;     // symbol characters
    // Multi-character symbols as a word list: " := <> >= <= ".
    std::string MultiSymbols;
    // When true, GetWord passes over // comments instead of returning them.
    bool SkipComments = true;
    // Log of error and hint lines; only appended to by the scanner.
    TStringList Messages;

    // Logs "Error: Msg (line:column)" and raises EParseException with it.
    [[noreturn]] virtual void ParseError(const std::string& Msg, const std::string& Text, int Position);
    // Logs "PARSER ERROR: Msg[ pos P in construction C]" and raises EParseException.
    [[noreturn]] virtual void RuleError(const std::string& Msg, const std::string& Construction, int Position);
    // Logs "Hint: Msg (line:column)"; returns normally.
    virtual void AddHint(const std::string& Msg, const std::string& Text, int Position);
    // Reads the word at Position (1-based) and moves Position past it; false
    // when only blanks and skipped comments remain. The one scanning error is
    // a string not closed on its line ("End of string not found."); a
    // Position below 1 raises ERangeError.
    virtual bool GetWord(const std::string& Text, int& Position, TWordType& WordType, std::string& Word);

    // Assigns the default character sets and MultiSymbols.
    void SetDefaultCharSets();

private:
    static std::string PositionedLine(const char* Kind, const std::string& Msg, const std::string& Text,
                                      int Position);
    // Reads the string whose opening quote is at the 0-based index I into
    // Word and sets Position past it; reports a string left open.
    void ScanString(const std::string& Text, int& Position, size_t I, std::string& Word);
};

}  // namespace orb
