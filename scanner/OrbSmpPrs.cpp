#include "scanner/OrbSmpPrs.h"

#include <algorithm>
#include <cstring>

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

// Word-at-a-time search: eight characters per step instead of a branch per
// character, for the ends of comments and strings, the longest words.
constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;

// Non-zero when some byte of Chunk equals C.
constexpr uint64_t HasByte(uint64_t Chunk, char C) {
    const uint64_t x = Chunk ^ (kOnes * static_cast<unsigned char>(C));
    return (x - kOnes) & ~x & kHighs;
}

// Index of the first of the characters Stops at or after I, or the length.
template <char... Stops>
size_t FindFirstOf(std::string_view Text, size_t I) {
    for (; I + 8 <= Text.size(); I += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, Text.data() + I, 8);
        if ((HasByte(chunk, Stops) | ...)) break;
    }
    while (I < Text.size() && ((Text[I] != Stops) && ...)) ++I;
    return I;
}

// End (0-based) of the number that starts at I, and its kind. A point joins
// the number when a digit follows it or when it ends the text (1.x: 1, ., x).
size_t NumberEnd(std::string_view Text, size_t I, const TCharSet& Digits, const TCharSet& NumberChars,
                 TWordType& Type) {
    const size_t length = Text.size();
    Type = wtInteger;
    for (++I; I < length && NumberChars.Contains(Text[I]); ++I) {
        if (Text[I] == '.') {
            if (I + 1 < length && !Digits.Contains(Text[I + 1])) break;
            Type = wtFloat;
        }
    }
    return I;
}

// Where the string opened by the quote at I ends: its closing quote, the CR
// or LF that ends its line first, or the length when the text ends first.
// Doubled tells whether a doubled quote stands inside.
size_t StringEnd(std::string_view Text, size_t I, bool& Doubled) {
    Doubled = false;
    for (size_t end = I + 1;; end += 2) {
        end = FindFirstOf<'\'', '\r', '\n'>(Text, end);
        if (end + 1 >= Text.size() || Text[end] != '\'' || Text[end + 1] != '\'') return end;
        Doubled = true;
    }
}

// Word := the characters from First up to End, each doubled quote reduced to one.
void StringContent(std::string_view Text, size_t First, size_t End, std::string& Word) {
    const std::string_view content = Text.substr(0, End);
    Word.clear();
    while (First < End) {
        const size_t quote = std::min(content.find('\'', First), End);
        Word.append(Text.data() + First, quote - First);
        if (quote == End) break;
        Word += '\'';
        First = quote + 2;
    }
}

// Length of the symbol at I: the longest entry of MultiSymbols there, else 1.
// The scan grows a candidate while " candidate" occurs in MultiSymbols and
// takes it when " candidate " does; a space-free text between two spaces is
// one entry, so that is the longest entry the text holds at I.
size_t SymbolLength(std::string_view Text, size_t I, std::string_view MultiSymbols) {
    const size_t length = Text.size(), count = MultiSymbols.size();
    // Most symbols stand alone: the next character appears in no entry.
    if (I + 1 >= length || Text[I + 1] == ' ' || MultiSymbols.find(Text[I + 1]) == std::string_view::npos)
        return 1;
    size_t best = 1;
    for (size_t k = 0; k + 1 < count; ++k) {
        if (MultiSymbols[k] != ' ' || MultiSymbols[k + 1] != Text[I]) continue;
        // An entry starts at k + 1 with the symbol character; match it on.
        size_t n = 1;
        while (k + 1 + n < count && I + n < length && MultiSymbols[k + 1 + n] != ' ' &&
               MultiSymbols[k + 1 + n] == Text[I + n])
            ++n;
        const bool wholeEntry = k + 1 + n < count && MultiSymbols[k + 1 + n] == ' ';
        if (wholeEntry && n > best) best = n;
    }
    return best;
}

struct TextRange {
    size_t Start = 0;
    size_t Length = std::string::npos;  // npos: no range
};

// Moves I past blanks and comments up to the next word or the end of the
// text. Each comment passed sets Position to its line end and becomes
// Comment; with SkipComments false the first one ends the walk and the
// result is true. The comment's text is not copied here: most are followed
// by a word that would replace it at once.
bool PassBlanksAndComments(std::string_view Text, bool SkipComments, size_t& I, int& Position, TextRange& Comment) {
    const size_t length = Text.size();
    for (;;) {
        // Text views a std::string: the NUL after its characters is no blank
        // and ends this loop without a bound check.
        if (I < length)
            while (kBlanks.Contains(Text[I])) ++I;
        if (I >= length || Text[I] != '/' || I + 1 >= length || Text[I + 1] != '/') return false;
        // A comment runs to the line end, which stays for the next scan.
        Comment.Start = I + 2;
        I = FindFirstOf<'\r', '\n'>(Text, Comment.Start);
        Comment.Length = I - Comment.Start;
        Position = static_cast<int>(I + 1);
        if (!SkipComments) return true;
    }
}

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
    // A view keeps the text's address and length in registers: the compiler
    // need not reload them after every write to Word.
    const std::string_view text(Text);
    size_t i = static_cast<size_t>(Position) - 1;  // 0-based working index
    WordType = wtUnknown;
    Word.clear();
    TextRange comment;
    const bool commentFound = PassBlanksAndComments(text, SkipComments, i, Position, comment);
    if (comment.Length != std::string::npos) {
        WordType = wtComment;
        // The last comment passed stays in Word if no word replaces it, and
        // also before a string, which may fail before it sets Word.
        if (commentFound || i >= text.size() || text[i] == '\'')
            Word.assign(text.data() + comment.Start, comment.Length);
        if (commentFound) return true;
    }
    if (i >= text.size()) {
        Position = static_cast<int>(i + 1);
        return false;
    }
    // The order of the tests matters: '.', '/' and the quote are symbols too.
    const size_t start = i;
    const char c = text[i];
    if (DigitChars.Contains(c)) {
        i = NumberEnd(text, i, DigitChars, NumberChars, WordType);
    } else if (WordStartChars.Contains(c)) {
        WordType = wtWord;
        for (++i; i < text.size() && WordChars.Contains(text[i]);) ++i;
    } else if (c == '\'') {
        WordType = wtString;
        ScanString(Text, Position, i, Word);
        return true;
    } else if (SymbolChars.Contains(c)) {
        WordType = wtSymbol;
        i += SymbolLength(text, i, MultiSymbols);
    } else {
        ++i;
    }
    Word.append(text.data() + start, i - start);
    Position = static_cast<int>(i + 1);
    return true;
}

void TOrbSimpleParser::ScanString(const std::string& Text, int& Position, size_t I, std::string& Word) {
    // The end comes first, so that a string still open at the end of the
    // text leaves Word and Position as they were.
    bool doubled;
    const size_t end = StringEnd(Text, I, doubled);
    if (end >= Text.size()) ParseError(kEndOfStringNotFound, Text, static_cast<int>(Text.size() + 1));
    if (doubled) StringContent(Text, I + 1, end, Word);
    else Word.assign(Text, I + 1, end - I - 1);
    Position = static_cast<int>(end + 1);
    if (Text[end] != '\'') ParseError(kEndOfStringNotFound, Text, Position);
    Position = static_cast<int>(end + 2);  // past the closing quote
}

}  // namespace orb
