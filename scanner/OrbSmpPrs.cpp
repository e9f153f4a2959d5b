#include "orbcalc/scanner/OrbSmpPrs.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "orbcalc/text/OrbTools.h"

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
// In a chunk, the lowest flagged byte is always a true match (a false flag
// can only follow a true one), so its index comes straight from the mask.
template <char... Stops>
size_t FindFirstOf(std::string_view Text, size_t I) {
    for (; I + 8 <= Text.size(); I += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, Text.data() + I, 8);
        const uint64_t found = (HasByte(chunk, Stops) | ...);
        if (found == 0) continue;
        if constexpr (std::endian::native == std::endian::little)
            return I + static_cast<size_t>(std::countr_zero(found)) / 8;
        break;
    }
    while (I < Text.size() && ((Text[I] != Stops) && ...)) ++I;
    return I;
}

// Whether the character at I is in Set. Text views a whole std::string,
// whose characters are followed by a NUL: when Set leaves NUL out, that NUL
// answers false at the end of the text and the bound check can go. Sets are
// data and may hold NUL, so callers pick the variant per call.
template <bool SetHasNul>
bool InSet(std::string_view Text, size_t I, const TCharSet& Set) {
    if constexpr (SetHasNul) return I < Text.size() && Set.Contains(Text[I]);
    else return Set.Contains(Text.data()[I]);
}

// Index of the first character at or after I that is not in Set.
template <bool SetHasNul>
size_t SpanEnd(std::string_view Text, size_t I, const TCharSet& Set) {
    while (InSet<SetHasNul>(Text, I, Set)) ++I;
    return I;
}

size_t SpanEnd(std::string_view Text, size_t I, const TCharSet& Set) {
    return Set.Contains('\0') ? SpanEnd<true>(Text, I, Set) : SpanEnd<false>(Text, I, Set);
}

// End (0-based) of the number that starts at I, and its kind. A point joins
// the number when a digit follows it or when it ends the text (1.x: 1, ., x).
template <bool SetHasNul>
size_t NumberEnd(std::string_view Text, size_t I, const TCharSet& Digits, const TCharSet& NumberChars,
                 TWordType& Type) {
    Type = wtInteger;
    for (++I; InSet<SetHasNul>(Text, I, NumberChars); ++I) {
        if (Text[I] != '.') continue;
        if (I + 1 < Text.size() && !Digits.Contains(Text[I + 1])) break;
        Type = wtFloat;
    }
    return I;
}

size_t NumberEnd(std::string_view Text, size_t I, const TCharSet& Digits, const TCharSet& NumberChars,
                 TWordType& Type) {
    return NumberChars.Contains('\0') ? NumberEnd<true>(Text, I, Digits, NumberChars, Type)
                                       : NumberEnd<false>(Text, I, Digits, NumberChars, Type);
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

// Length of the longest entry of MultiSymbols that the text holds at I, or 1.
// The scan grows a candidate while " candidate" occurs in MultiSymbols and
// takes it when " candidate " does; a space-free text between two spaces is
// one entry, so that is the longest entry the text holds at I.
[[gnu::noinline]] size_t LongestSymbol(std::string_view Text, size_t I, std::string_view MultiSymbols) {
    const size_t length = Text.size(), count = MultiSymbols.size();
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

// Length of the symbol at I. Most symbols stand alone: the next character
// is a blank or appears in no entry of MultiSymbols.
size_t SymbolLength(std::string_view Text, size_t I, std::string_view MultiSymbols) {
    if (I + 1 >= Text.size() || Text[I + 1] == ' ' || MultiSymbols.find(Text[I + 1]) == std::string_view::npos)
        return 1;
    return LongestSymbol(Text, I, MultiSymbols);
}

// Index of the first non-blank at or after I. Text views a std::string: the
// NUL after its characters is no blank and ends the loop without a bound check.
size_t SkipBlanks(std::string_view Text, size_t I) {
    if (I < Text.size())
        while (kBlanks.Contains(Text.data()[I])) ++I;
    return I;
}

// Whether a comment ("//") starts at I; the NUL after the text is no slash.
bool CommentAt(std::string_view Text, size_t I) {
    return I < Text.size() && Text[I] == '/' && Text.data()[I + 1] == '/';
}

// Moves I past the comment at I and past any blanks and comments that
// follow, up to the next word or the end of the text. Each comment passed
// sets Position to its line end and becomes the last one, [Start, End);
// with SkipComments false the first one ends the walk and the result is
// true. Kept out of line so that the common path stays small.
[[gnu::noinline]] bool PassComments(std::string_view Text, bool SkipComments, size_t& I, int& Position,
                                    size_t& Start, size_t& End) {
    do {
        // A comment runs to the line end, which stays for the next scan.
        Start = I + 2;
        End = FindFirstOf<'\r', '\n'>(Text, Start);
        Position = static_cast<int>(End + 1);
        if (!SkipComments) {
            I = End;
            return true;
        }
        I = SkipBlanks(Text, End);
    } while (CommentAt(Text, I));
    return false;
}

[[noreturn, gnu::noinline]] void RaiseRangeError() { throw ERangeError(kRangeCheckError); }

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

std::string TOrbSimpleParser::PositionedLine(const char* Kind, const std::string& Msg, const TErrorPlace& Place) {
    return std::string(Kind) + Msg + " (" + IntToStr(Place.Line) + ":" + IntToStr(Place.Column) + ")";
}

void TOrbSimpleParser::ParseError(const std::string& Msg, const std::string& Text, int Position) {
    const TErrorPlace place{LineOfPos(Text, Position), ColumnOfPos(Text, Position), Position};
    std::string line = PositionedLine("Error: ", Msg, place);
    Messages.Add(line);
    throw EParseException(std::move(line), place);
}

void TOrbSimpleParser::RuleError(const std::string& Msg, const std::string& Construction, int Position) {
    std::string line = "PARSER ERROR: " + Msg;
    TErrorPlace place;
    if (HasNonSpace(Construction)) {
        line += " pos " + IntToStr(Position) + " in construction " + Construction;
        place.Position = Position;
    }
    Messages.Add(line);
    throw EParseException(std::move(line), place);
}

void TOrbSimpleParser::AddHint(const std::string& Msg, const std::string& Text, int Position) {
    Messages.Add(PositionedLine("Hint: ", Msg, {LineOfPos(Text, Position), ColumnOfPos(Text, Position), Position}));
}

bool TOrbSimpleParser::GetWord(const std::string& Text, int& Position, TWordType& WordType, std::string& Word) {
    if (Position < 1) RaiseRangeError();
    // A view keeps the text's address and length in registers: the compiler
    // need not reload them after every write to Word.
    const std::string_view text(Text);
    size_t i = SkipBlanks(text, static_cast<size_t>(Position) - 1);  // 0-based working index
    WordType = wtUnknown;
    Word.clear();
    if (CommentAt(text, i)) [[unlikely]] {
        size_t start, end;
        const bool commentFound = PassComments(text, SkipComments, i, Position, start, end);
        WordType = wtComment;
        // The last comment passed stays in Word if no word replaces it, and
        // also before a string, which may fail before it sets Word.
        if (commentFound || i >= text.size() || text[i] == '\'') Word.assign(text.data() + start, end - start);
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
        i = SpanEnd(text, i + 1, WordChars);
    } else if (c == '\'') {
        WordType = wtString;
        ScanString(Text, Position, i, Word);
        return true;
    } else if (SymbolChars.Contains(c)) {
        WordType = wtSymbol;
        i += SymbolLength(text, i, MultiSymbols);
    } else {
        WordType = wtUnknown;  // a comment passed on the way typed the word wtComment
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
    else {
        // clear and append: the short inline path, not the general replace.
        Word.clear();
        Word.append(Text.data() + I + 1, end - I - 1);
    }
    Position = static_cast<int>(end + 1);
    if (Text[end] != '\'') ParseError(kEndOfStringNotFound, Text, Position);
    Position = static_cast<int>(end + 2);  // past the closing quote
}

}  // namespace orb
