// The word scanner at the root of the parser family: splits a text into
// typed words, one per GetWord call, and reports errors into Messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orbcalc/platform/Classes.h"
#include "orbcalc/platform/SysUtils.h"

namespace orb {

// Kind of a scanned word.
enum TWordType { wtUnknown, wtSymbol, wtWord, wtString, wtInteger, wtFloat, wtComment };

// The identifier of a word type as spelled in the enumeration ("wtWord").
const char* WordTypeName(TWordType WordType);

// A set of single-byte characters: one flag per code, a byte each, so that
// a membership test is one load in the scanner's inner loops. Every change
// (Include, Exclude, IncludeRange, assignment) raises the set's stamp, which
// never goes down, so that a table derived from the set can tell cheaply
// whether it is still current. Equality compares the members only.
class TCharSet {
public:
    constexpr TCharSet() = default;
    constexpr TCharSet(const TCharSet& Other) = default;
    constexpr TCharSet& operator=(const TCharSet& Other) {
        std::copy(std::begin(Other.FFlags), std::end(Other.FFlags), std::begin(FFlags));
        ++FStamp;
        return *this;
    }
    constexpr bool Contains(unsigned char C) const { return FFlags[C] != 0; }
    constexpr bool Contains(char C) const { return Contains(static_cast<unsigned char>(C)); }
    constexpr TCharSet& Include(unsigned char C) {
        FFlags[C] = 1;
        ++FStamp;
        return *this;
    }
    constexpr TCharSet& Exclude(unsigned char C) {
        FFlags[C] = 0;
        ++FStamp;
        return *this;
    }
    constexpr TCharSet& IncludeRange(unsigned char First, unsigned char Last) {
        for (int c = First; c <= Last; ++c) Include(static_cast<unsigned char>(c));
        return *this;
    }
    constexpr bool operator==(const TCharSet& Other) const {
        return std::equal(std::begin(FFlags), std::end(FFlags), std::begin(Other.FFlags));
    }
    // Raised by every change of this object; a copy starts from its source's.
    constexpr uint64_t Stamp() const { return FStamp; }

private:
    uint8_t FFlags[256] = {};
    uint64_t FStamp = 0;
};

// Where a positioned error lies, as numbers beside its message: the line
// (from 1) and the column (from 0) that the message shows, and the position
// in the text (from 1) they were taken from. An error whose message shows no
// line and column has Line = Column = 0 and HasPosition() false; Position
// then holds the position the message names otherwise (the "pos P" of a
// rule error), or 0.
struct TErrorPlace {
    int Line = 0;
    int Column = 0;
    int Position = 0;
    bool HasPosition() const { return Line > 0; }
};

// Base of the parser family's exceptions; silent (derived from EAbort).
class EOrbParserException : public EAbort {
    using EAbort::EAbort;
};
// Raised by ParseError and RuleError after the line is logged.
class EParseException : public EOrbParserException, public TErrorPlace {
public:
    using EOrbParserException::EOrbParserException;
    EParseException(std::string Msg, const TErrorPlace& Place)
        : EOrbParserException(std::move(Msg)), TErrorPlace(Place) {}
};

// How the parser family reads a text. Every part is off by default: that is
// the classic reading, which the library keeps unless its user turns a part
// on. Everyday() turns every part on: numbers, lines and powers as people
// write them today, and evaluation errors placed in the text the user typed
// (the programs read so, unless asked for the classic reading). Whether a
// text is UTF-8 is not a part of it: that follows the active code page
// (CodePage.h), which is also what every comparison of names follows.
struct TReadingOptions {
    // Numbers: an exponent right after a number (e or E, an optional sign,
    // at least one digit: 1e6, 1.5E-3) is part of it and makes it a float;
    // a point followed by a digit begins a number (.5); an integer word
    // beyond the 32-bit range is a floating value rather than an error.
    bool Numbers = false;
    // Lines: a line feed ends a line as a carriage return does (a CR LF pair
    // counts once) in every line number, and a tab is a blank.
    bool LineFeeds = false;
    // Powers: ^ groups from the right (2^3^2 = 2^9) and binds more tightly
    // than a leading minus, or any unary operator (-3^2 = -(3^2)).
    bool Powers = false;
    // Errors: an evaluation error's message shows its place in the text the
    // user typed (the word that caused it; for an error inside a function
    // called by name, that call, and the message names the function), and an
    // unknown name called as a function is reported as unknown.
    bool ErrorsInText = false;

    static constexpr TReadingOptions Everyday() { return {true, true, true, true}; }
    bool operator==(const TReadingOptions&) const = default;
};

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
    // How texts are read; the classic reading by default.
    TReadingOptions Reading;
    // Log of error and hint lines; only appended to by the scanner, so it
    // grows with every error until its owner clears it (a long-lived
    // component clears it before each check or calculation, as the
    // programs do).
    TStringList Messages;

    // Logs "Error: Msg (line:column)" and raises EParseException with it.
    [[noreturn]] virtual void ParseError(const std::string& Msg, const std::string& Text, int Position);
    // Logs "PARSER ERROR: Msg[ pos P in construction C]" and raises EParseException.
    [[noreturn]] virtual void RuleError(const std::string& Msg, const std::string& Construction, int Position);
    // Logs "Hint: Msg (line:column)"; returns normally.
    virtual void AddHint(const std::string& Msg, const std::string& Text, int Position);
    // Reads the word at Position (1-based) and moves Position past it; false
    // when only blanks and skipped comments remain. The scanning errors are a
    // string not closed on its line ("End of string not found.") and, under
    // UTF-8, a character outside strings and comments that is no letter,
    // digit or operator, or a byte that is no UTF-8; a Position below 1
    // raises ERangeError. Whether the text is UTF-8 follows the code page
    // active when a reading starts at position 1.
    virtual bool GetWord(const std::string& Text, int& Position, TWordType& WordType, std::string& Word);

    // Assigns the default character sets and MultiSymbols.
    void SetDefaultCharSets();
    // Reads as Source does: takes its character sets, MultiSymbols,
    // SkipComments and Reading (a helper scanner of a component).
    void ScanLike(const TOrbSimpleParser& Source);

private:
    // The entries of MultiSymbols of two or more characters, as places in
    // FSymbolsSeen, longest first: the first that the text holds is the longest.
    struct TSymbolEntry {
        size_t Offset, Length;
        char First, Second;  // its first two characters, compared before the rest
    };

    static std::string PositionedLine(const char* Kind, const std::string& Msg, const TErrorPlace& Place);
    // The parts of GetWord; I is a 0-based index into Text.
    bool GetWordAfterChecks(const std::string& Text, int& Position, TWordType& WordType, std::string& Word);
    bool WordAfterComments(const std::string& Text, size_t I, int& Position, TWordType& WordType, std::string& Word);
    bool WordAt(const std::string& Text, size_t I, uint8_t Class, int& Position, TWordType& WordType,
                std::string& Word);
    // GetWord after its checks.
    bool ReadWord(const std::string& Text, int& Position, TWordType& WordType, std::string& Word);
    // Reads the word at I, a point that begins no word by its class.
    bool PointAt(std::string_view Text, size_t I, int& Position, TWordType& WordType, std::string& Word);
    // Reads the string whose opening quote is at I into Word and sets
    // Position past it; reports a string left open.
    bool ScanString(const std::string& Text, int& Position, size_t I, std::string& Word);
    // The class of the character at I (FClasses; the NUL after the text at the end).
    uint8_t ClassAt(std::string_view Text, size_t I) const {
        return FClasses[static_cast<unsigned char>(Text.data()[I])];
    }
    // The sum of the five sets' stamps: it grows with every change of any of them.
    uint64_t SetsStamp() const {
        return DigitChars.Stamp() + NumberChars.Stamp() + WordStartChars.Stamp() + WordChars.Stamp() +
               SymbolChars.Stamp();
    }
    // Derives FClasses from the sets, the blanks and the reading.
    void BuildClasses();
    // Derives the symbol entries from MultiSymbols when it differs from FSymbolsSeen.
    void UpdateSymbols();
    // Reads the word that begins with the character of several bytes at I
    // (UTF-8), or raises the error for a character that begins none.
    bool Utf8WordAt(const std::string& Text, size_t I, int& Position, TWordType& WordType, std::string& Word);
    // Reads the symbol at I, followed by a character other than a space.
    bool SymbolAt(std::string_view Text, size_t I, int& Position, std::string& Word);
    // Length of the symbol at I when a character other than a space follows it.
    size_t SymbolLength(std::string_view Text, size_t I);
    // Length of the longest entry that the text holds at I, or 1.
    size_t LongestSymbol(std::string_view Text, size_t I) const;

    // Each byte's role in a word, derived from the sets (see the scanner's
    // source for the bits); valid while SetsStamp() equals FClassesStamp
    // and Reading, as one number, equals FClassesReading, and the active code
    // page is FClassesCodePage (checked at position 1).
    uint8_t FClasses[256] = {};
    uint64_t FClassesStamp = ~uint64_t{0};
    uint32_t FClassesReading = 0;
    const TCodePage* FClassesCodePage = nullptr;
    bool FWordCharsHoldNul = false;
    uint8_t FNumberEnds = 0;  // what a number's end depends on beyond NumberChars (see the source)
    // MultiSymbols as the symbol entries were last derived from it.
    std::string FSymbolsSeen;
    std::vector<TSymbolEntry> FSymbolEntries;
    uint8_t FSymbolSeconds[256] = {};  // 1 for the second characters of the entries
};

}  // namespace orb
