#include "scanner/OrbSmpPrs.h"

#include <algorithm>

#include "text/OrbTools.h"

namespace orb {

namespace {

// Blanks are fixed, not data: backspace, LF, CR and space. Tab is no blank.
constexpr TCharSet MakeBlanks() {
    TCharSet s;
    s.Include(8).Include(10).Include(13).Include(32);
    return s;
}
constexpr TCharSet kBlanks = MakeBlanks();

constexpr const char* kWordTypeNames[] = {"wtUnknown", "wtSymbol", "wtWord",   "wtString",
                                          "wtInteger", "wtFloat",  "wtComment"};

// The messages of the scanner.
constexpr const char* kEndOfStringNotFound = "End of string not found.";
constexpr const char* kRangeCheckError = "Range check error";

}  // namespace

const char* WordTypeName(TWordType WordType) {
    return WordType >= wtUnknown && WordType <= wtComment ? kWordTypeNames[WordType] : "";
}

TOrbSimpleParser::TOrbSimpleParser(TComponent* AOwner) : TComponent(AOwner) { SetDefaultCharSets(); }

void TOrbSimpleParser::SetDefaultCharSets() {
    DigitChars = TCharSet().IncludeRange('0', '9');
    NumberChars = TCharSet(DigitChars).Include('.');
    WordStartChars = TCharSet().IncludeRange('A', 'Z').IncludeRange('a', 'z').Include('_').IncludeRange(192, 255);
    WordChars = TCharSet(WordStartChars).IncludeRange('0', '9');
    SymbolChars = TCharSet().IncludeRange(33, 47).IncludeRange(58, 64).IncludeRange(91, 94).Include(96).IncludeRange(
        123, 126);
    MultiSymbols = " := <> >= <= ";
}

std::string TOrbSimpleParser::PositionedLine(const char* Kind, const std::string& Msg, const std::string& Text,
                                             int Position) {
    return std::string(Kind) + Msg + " (" + IntToStr(LineOfPos(Text, Position)) + ":" +
           IntToStr(ColumnOfPos(Text, Position)) + ")";
}

void TOrbSimpleParser::ParseError(const std::string& Msg, const std::string& Text, int Position) {
    std::string line = PositionedLine("Error: ", Msg, Text, Position);
    Messages.Add(line);
    throw EParseException(std::move(line));
}

void TOrbSimpleParser::RuleError(const std::string& Msg, const std::string& Construction, int Position) {
    std::string line = "PARSER ERROR: " + Msg;
    if (HasNonSpace(Construction)) line += " pos " + IntToStr(Position) + " in construction " + Construction;
    Messages.Add(line);
    throw EParseException(std::move(line));
}

void TOrbSimpleParser::AddHint(const std::string& Msg, const std::string& Text, int Position) {
    Messages.Add(PositionedLine("Hint: ", Msg, Text, Position));
}

bool TOrbSimpleParser::GetWord(const std::string& Text, int& Position, TWordType& WordType, std::string& Word) {
    if (Position < 1) throw ERangeError(kRangeCheckError);
    const size_t length = Text.size();
    size_t i = static_cast<size_t>(Position) - 1;  // 0-based working index
    WordType = wtUnknown;
    Word.clear();
    for (;;) {
        while (i < length && kBlanks.Contains(Text[i])) ++i;
        if (i >= length) {
            Position = static_cast<int>(i + 1);
            return false;
        }
        if (Text[i] != '/' || i + 1 >= length || Text[i + 1] != '/') break;
        // A comment runs to the line end, which stays for the next scan.
        WordType = wtComment;
        const size_t start = i + 2;
        i = start;
        while (i < length && Text[i] != '\r' && Text[i] != '\n') ++i;
        Word.assign(Text, start, i - start);
        Position = static_cast<int>(i + 1);
        if (!SkipComments) return true;
    }
    // The order of the tests matters: '.', '/' and the quote are symbols too.
    const size_t start = i;
    const char c = Text[i];
    if (DigitChars.Contains(c)) {
        WordType = ScanNumber(Text, i);
    } else if (WordStartChars.Contains(c)) {
        WordType = wtWord;
        for (++i; i < length && WordChars.Contains(Text[i]);) ++i;
    } else if (c == '\'') {
        WordType = wtString;
        ScanString(Text, Position, i, Word);
    } else if (SymbolChars.Contains(c)) {
        WordType = wtSymbol;
        ScanSymbol(Text, i, Word);
    } else {
        ++i;
    }
    if (WordType != wtString && WordType != wtSymbol) Word.assign(Text, start, i - start);
    Position = static_cast<int>(i + 1);
    return true;
}

TWordType TOrbSimpleParser::ScanNumber(std::string_view Text, size_t& I) const {
    const size_t length = Text.size();
    TWordType type = wtInteger;
    for (++I; I < length && NumberChars.Contains(Text[I]); ++I) {
        if (Text[I] == '.') {
            // A point not followed by a digit stays for the next word (1.x),
            // unless it is the last character of the text.
            if (I + 1 < length && !DigitChars.Contains(Text[I + 1])) break;
            type = wtFloat;
        }
    }
    return type;
}

void TOrbSimpleParser::ScanString(const std::string& Text, int& Position, size_t& I, std::string& Word) {
    const size_t length = Text.size();
    // Find the end first, so that an unclosed string at the end of the text
    // leaves Word and Position as they were.
    size_t end = I + 1;
    for (; end < length; ++end) {
        const char c = Text[end];
        if (c == '\r' || c == '\n') break;
        if (c == '\'') {
            if (end + 1 >= length || Text[end + 1] != '\'') break;
            ++end;  // a doubled quote stands for one
        }
    }
    if (end >= length) ParseError(kEndOfStringNotFound, Text, static_cast<int>(length + 1));
    // The content, each doubled quote reduced to one.
    const std::string_view content(Text.data(), end);
    Word.clear();
    for (size_t from = I + 1; from < end;) {
        const size_t quote = std::min(content.find('\'', from), end);
        Word.append(Text, from, quote - from);
        if (quote == end) break;
        Word += '\'';
        from = quote + 2;
    }
    if (Text[end] != '\'') {
        Position = static_cast<int>(end + 1);
        ParseError(kEndOfStringNotFound, Text, Position);
    }
    I = end + 1;
}

void TOrbSimpleParser::ScanSymbol(std::string_view Text, size_t& I, std::string& Word) const {
    const size_t length = Text.size();
    // Longest match against MultiSymbols: a candidate grows while " cand" is
    // found there, and it is a symbol when " cand " is found.
    std::string probe(1, ' ');
    probe += Text[I++];
    size_t bestEnd = I;
    size_t bestLength = 1;
    while (I < length && Text[I] != ' ') {
        probe += Text[I];
        if (MultiSymbols.find(probe) == std::string::npos) break;
        ++I;
        probe += ' ';
        if (MultiSymbols.find(probe) != std::string::npos) {
            bestEnd = I;
            bestLength = probe.size() - 2;
        }
        probe.pop_back();
    }
    Word.assign(probe, 1, bestLength);
    I = bestEnd;
}

}  // namespace orb
