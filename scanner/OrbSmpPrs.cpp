#include "scanner/OrbSmpPrs.h"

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

}  // namespace

const char* WordTypeName(TWordType WordType) { return kWordTypeNames[WordType]; }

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
    const int length = static_cast<int>(Text.size());
    const char* s = Text.data() - 1;  // s[P] is the character at 1-based index P
    int P = Position;
    WordType = wtUnknown;
    Word.clear();
    for (;;) {
        while (P <= length && kBlanks.Contains(s[P])) ++P;
        if (P > length) {
            Position = P;
            return false;
        }
        if (s[P] != '/' || P + 1 > length || s[P + 1] != '/') break;
        // A comment runs to the line end, which stays for the next scan.
        WordType = wtComment;
        P += 2;
        const int start = P;
        while (P <= length && s[P] != '\r' && s[P] != '\n') ++P;
        Word.assign(Text, start - 1, P - start);
        Position = P;
        if (!SkipComments) return true;
    }
    const int start = P;
    const char c = s[P];
    if (DigitChars.Contains(c)) {
        ScanNumber(Text, P, WordType);
    } else if (WordStartChars.Contains(c)) {
        WordType = wtWord;
        for (++P; P <= length && WordChars.Contains(s[P]);) ++P;
    } else if (c == '\'') {
        WordType = wtString;
        ScanString(Text, Position, P, Word);
        Position = P;
        return true;
    } else if (SymbolChars.Contains(c)) {
        WordType = wtSymbol;
        ScanSymbol(Text, P, Word);
        Position = P;
        return true;
    } else {
        ++P;
    }
    Word.assign(Text, start - 1, P - start);
    Position = P;
    return true;
}

void TOrbSimpleParser::ScanNumber(const std::string& Text, int& P, TWordType& WordType) const {
    const int length = static_cast<int>(Text.size());
    const char* s = Text.data() - 1;
    WordType = wtInteger;
    for (++P; P <= length && NumberChars.Contains(s[P]); ++P) {
        if (s[P] == '.') {
            // A point not followed by a digit stays for the next word (1.x),
            // unless it is the last character of the text.
            if (P + 1 <= length && !DigitChars.Contains(s[P + 1])) break;
            WordType = wtFloat;
        }
    }
}

void TOrbSimpleParser::ScanString(const std::string& Text, int& Position, int& P, std::string& Word) {
    const int length = static_cast<int>(Text.size());
    const char* s = Text.data() - 1;
    for (++P;;) {
        if (P > length) {
            Word.clear();  // the word stays as it was before the string began
            ParseError("End of string not found.", Text, P);
        }
        if (s[P] == '\r' || s[P] == '\n') {
            Position = P;
            ParseError("End of string not found.", Text, P);
        }
        if (s[P] == '\'') {
            if (P + 1 > length || s[P + 1] != '\'') {
                ++P;
                return;
            }
            Word += '\'';
            P += 2;
            continue;
        }
        // Copy the run up to the next quote or line end at once.
        int stop = P;
        while (stop <= length && s[stop] != '\'' && s[stop] != '\r' && s[stop] != '\n') ++stop;
        Word.append(s + P, stop - P);
        P = stop;
    }
}

void TOrbSimpleParser::ScanSymbol(const std::string& Text, int& P, std::string& Word) const {
    const int length = static_cast<int>(Text.size());
    const char* s = Text.data() - 1;
    // Longest match against MultiSymbols; the probe is " " + candidate (+ " ").
    std::string probe(1, ' ');
    probe += s[P++];
    int bestEnd = P;
    size_t bestLength = 1;
    while (P <= length && s[P] != ' ') {
        probe += s[P];
        if (MultiSymbols.find(probe) == std::string::npos) break;
        ++P;
        probe += ' ';
        if (MultiSymbols.find(probe) != std::string::npos) {
            bestEnd = P;
            bestLength = probe.size() - 2;
        }
        probe.pop_back();
    }
    Word.assign(probe, 1, bestLength);
    P = bestEnd;
}

}  // namespace orb
