#include "orbcalc/scanner/OrbSmpPrs.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/Unicode.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {

namespace {

// Blanks are fixed, not data: backspace, LF, CR and space. Tab is no blank
// in the classic reading; reading lines as people write them, it is one.
constexpr TCharSet MakeBlanks(bool TabIsBlank) {
    TCharSet s;
    s.Include(8).Include(10).Include(13).Include(32);
    if (TabIsBlank) s.Include(9);
    return s;
}
constexpr TCharSet kBlanks = MakeBlanks(false);
constexpr TCharSet kBlanksWithTab = MakeBlanks(true);

constexpr const char* kWordTypeNames[] = {"wtUnknown", "wtSymbol", "wtWord",   "wtString",
                                          "wtInteger", "wtFloat",  "wtComment"};

// The messages of the scanner.
constexpr const char* kEndOfStringNotFound = "End of string not found.";
constexpr const char* kRangeCheckError = "Range check error";
// Under UTF-8: "The character "−" (U+2212) is no letter, digit or operator".
constexpr const char* kCharacterPrefix = "The character ";
constexpr const char* kNoWordCharacter = " is no letter, digit or operator";
constexpr const char* kCannotBeginWord = " cannot begin a word";
// "The byte 0xFF is not valid UTF-8".
constexpr const char* kBytePrefix = "The byte 0x";
constexpr const char* kNotUtf8 = " is not valid UTF-8";

// Word-at-a-time search: eight characters per step instead of a branch per
// character, for the ends of comments and strings, the longest words.
constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;

// Non-zero when some byte of Chunk equals C.
constexpr uint64_t HasByte(uint64_t Chunk, char C) {
    const uint64_t x = Chunk ^ (kOnes * static_cast<unsigned char>(C));
    return (x - kOnes) & ~x & kHighs;
}

// Index of the first of the characters Stops at or after I, or the length.
// Sixteen characters a step where SSE2 is there (every x86-64), else eight:
// in a chunk, the lowest flagged byte is always a true match (a false flag
// can only follow a true one), so its index comes straight from the mask.
template <char... Stops>
size_t FindFirstOf(std::string_view Text, size_t I) {
#if defined(__SSE2__)
    for (; I + 16 <= Text.size(); I += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text.data() + I));
        __m128i found = _mm_setzero_si128();
        ((found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Stops)))), ...);
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found));  // bit k: byte k matched
        if (mask != 0) return I + static_cast<size_t>(std::countr_zero(mask));
    }
#endif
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

// Each byte's class in FClasses: bits for the kind of a word that begins
// with it (at most one; a quote or a character of no set has none, a blank
// begins no word) and for the loops that find where a word or number ends.
// The NUL is left out of the continuation bits: the NUL after a
// std::string's characters then stops those loops without a bound check,
// and a set that holds NUL is followed over NULs inside the text by a
// second look. Under UTF-8 every byte from 0x80 on has the slash's bit
// alone (kWide), which keeps it out of the common path: it is part of a
// character of several bytes, read out of line, and the sets' members
// among those bytes (single-byte letters) are not used.
enum : uint8_t {
    kWordStart = 1,    // begins a word (WordStartChars)
    kSymbol = 2,       // begins a symbol (SymbolChars)
    kDigitStart = 4,   // begins a number (DigitChars)
    kWordChar = 8,     // in WordChars
    kNumberChar = 16,  // in NumberChars
    kDigit = 32,       // in DigitChars (NUL included as the set has it)
    kSlash = 64,       // may begin a // comment
    kBlank = 128,
    kWide = kSlash,  // alone: a byte from 0x80 on under UTF-8
};

// The kind bit of a character that begins a word. The order matters: '.',
// '/' and the quote are symbols too, a digit may be a word character.
uint8_t StartOf(unsigned char C, const TCharSet& Blanks, const TCharSet& Digits, const TCharSet& WordStarts,
                const TCharSet& Symbols) {
    if (Blanks.Contains(C)) return 0;
    if (Digits.Contains(C)) return kDigitStart;
    if (WordStarts.Contains(C)) return kWordStart;
    if (C == '\'') return 0;
    return Symbols.Contains(C) ? kSymbol : 0;
}

// Index past the UTF-8 word characters (IsWordChar) that stand at I, or I.
size_t Utf8WordCharsEnd(std::string_view Text, size_t I) {
    char32_t u;
    for (size_t next = I; next < Text.size() && DecodeUtf8(Text, next, u) && u >= 0x80 && IsWordChar(u);) I = next;
    return I;
}

// The rest of WordEnd from a byte at I that is no ASCII word character nor
// any other ASCII but the NUL: a word goes on over a NUL inside the text
// when WordChars holds it, and under UTF-8 over word characters of several
// bytes. Out of line, so that the common path keeps its registers.
[[gnu::noinline]] size_t WordEndAfterSecondLook(std::string_view Text, size_t I, const uint8_t* Classes,
                                                bool WordCharsHoldNul) {
    for (;;) {
        const auto c = static_cast<unsigned char>(Text.data()[I]);
        size_t next = I;
        if (c == '\0') next = WordCharsHoldNul && I < Text.size() ? I + 1 : I;
        else if (Classes[c] & kWide) next = Utf8WordCharsEnd(Text, I);
        if (next == I) return I;
        I = next;
        while (Classes[static_cast<unsigned char>(Text.data()[I])] & kWordChar) ++I;
    }
}

// Index of the first character at or after I that is no word character.
// An ASCII character other than the NUL ends a word at once: the one test
// of the common path.
[[gnu::always_inline]] inline size_t WordEnd(std::string_view Text, size_t I, const uint8_t* Classes,
                                             bool WordCharsHoldNul) {
    while (Classes[static_cast<unsigned char>(Text.data()[I])] & kWordChar) ++I;
    if (static_cast<signed char>(Text.data()[I]) > 0) [[likely]]
        return I;
    return WordEndAfterSecondLook(Text, I, Classes, WordCharsHoldNul);
}

// How a number's end is found beyond its characters (TOrbSimpleParser's
// FNumberEnds): 0 when the first character outside NumberChars ends it.
enum : uint8_t {
    kNulsInNumbers = 1,  // NumberChars hold the NUL: a NUL inside the text continues a number
    kExponents = 2,      // an exponent may follow (e or E, an optional sign, digits)
};

// Whether the character at I is in DigitChars; false at the end of the text.
inline bool DigitAt(std::string_view Text, size_t I, const uint8_t* Classes) {
    return I < Text.size() && (Classes[static_cast<unsigned char>(Text[I])] & kDigit);
}

// End of the exponent that may stand at I, right after a number's
// characters, or I when none does: e or E, an optional sign, and at least
// one digit. A number with an exponent is a float.
size_t ExponentEnd(std::string_view Text, size_t I, const uint8_t* Classes, TWordType& Type) {
    if (I >= Text.size() || (Text[I] != 'e' && Text[I] != 'E')) return I;
    size_t digits = I + 1;
    if (digits < Text.size() && (Text[digits] == '+' || Text[digits] == '-')) ++digits;
    if (!DigitAt(Text, digits, Classes)) return I;
    while (DigitAt(Text, digits, Classes)) ++digits;
    Type = wtFloat;
    return digits;
}

// End (0-based) of a number whose characters up to I are read, Type its
// kind so far. A point joins the number when a digit follows it or when it
// ends the text (1.x: 1, ., x), and makes it a float. Ends says what else
// the end depends on; the common case, none, costs one test per number.
inline size_t NumberRest(std::string_view Text, size_t I, const uint8_t* Classes, uint8_t Ends, TWordType& Type) {
    for (;; ++I) {
        const char c = Text.data()[I];
        if (!(Classes[static_cast<unsigned char>(c)] & kNumberChar)) {
            if (Ends == 0) [[likely]]
                return I;
            if ((Ends & kNulsInNumbers) && c == '\0' && I < Text.size()) continue;
            return (Ends & kExponents) ? ExponentEnd(Text, I, Classes, Type) : I;
        }
        if (c != '.') continue;
        if (I + 1 < Text.size() && !(Classes[static_cast<unsigned char>(Text[I + 1])] & kDigit)) return I;
        Type = wtFloat;
    }
}

// End (0-based) of the number that starts at I, and its kind.
inline size_t NumberEnd(std::string_view Text, size_t I, const uint8_t* Classes, uint8_t Ends, TWordType& Type) {
    Type = wtInteger;
    return NumberRest(Text, I + 1, Classes, Ends, Type);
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

// Whether A and B hold the same characters: eight at a time, the last
// eight overlapping, so that a short settings string takes one or two steps
// and no library call.
inline bool SameChars(std::string_view A, std::string_view B) {
    const size_t n = A.size();
    if (n != B.size()) return false;
    if (n < 8) {
        for (size_t k = 0; k < n; ++k)
            if (A[k] != B[k]) return false;
        return true;
    }
    const auto load = [](std::string_view S, size_t K) {
        uint64_t chunk;
        std::memcpy(&chunk, S.data() + K, 8);
        return chunk;
    };
    if (n <= 16) return load(A, 0) == load(B, 0) && load(A, n - 8) == load(B, n - 8);
    for (size_t k = 0; k + 8 < n; k += 8)
        if (load(A, k) != load(B, k)) return false;
    return load(A, n - 8) == load(B, n - 8);
}

// Word := the N characters of Text from Start; true. clear and append: the
// short inline path that reuses Word's room, not the general replace of
// assign. A word of fewer than 16 characters with 15 characters of the text
// from its start is copied as 15 (two fixed moves instead of a call that
// branches on the length) and then cut to its length: Word's room is
// written only through its own operations, as C++20 allows.
[[gnu::always_inline]] inline bool SetWord(std::string& Word, std::string_view Text, size_t Start, size_t N) {
    Word.clear();
    if (N < 16 && Start + 15 <= Text.size() && Word.capacity() >= 15) [[likely]] {
        Word.append(Text.data() + Start, 15);
        Word.resize(N);
    } else {
        Word.append(Text.data() + Start, N);
    }
    return true;
}

// Index of the first non-blank at or after I, by the classes of the
// characters. Text views a std::string: the NUL after its characters is no
// blank and ends the loop without a bound check.
size_t SkipBlanks(std::string_view Text, size_t I, const uint8_t* Classes) {
    if (I < Text.size())
        while (Classes[static_cast<unsigned char>(Text.data()[I])] & kBlank) ++I;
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
[[gnu::noinline]] bool PassComments(std::string_view Text, const uint8_t* Classes, bool SkipComments, size_t& I,
                                    int& Position, size_t& Start, size_t& End) {
    do {
        // A comment runs to the line end, which stays for the next scan.
        Start = I + 2;
        End = FindFirstOf<'\r', '\n'>(Text, Start);
        Position = static_cast<int>(End + 1);
        if (!SkipComments) {
            I = End;
            return true;
        }
        I = SkipBlanks(Text, End, Classes);
    } while (CommentAt(Text, I));
    return false;
}

// The parts of a reading as one number, so that GetWord compares the
// reading with the one the classes were made for in one comparison.
uint32_t ReadingBits(const TReadingOptions& Reading) {
    static_assert(sizeof(TReadingOptions) == sizeof(uint32_t) && std::is_trivially_copyable_v<TReadingOptions>);
    uint32_t bits;
    std::memcpy(&bits, &Reading, sizeof bits);
    return bits;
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
    SymbolChars =
        TCharSet().IncludeRange(33, 47).IncludeRange(58, 64).IncludeRange(91, 94).Include(96).IncludeRange(123, 126);
    MultiSymbols = " := <> >= <= ";
    // Derived now, so that scanning takes no memory until the settings change.
    BuildClasses();
    UpdateSymbols();
}

void TOrbSimpleParser::ScanLike(const TOrbSimpleParser& Source) {
    DigitChars = Source.DigitChars;
    NumberChars = Source.NumberChars;
    WordStartChars = Source.WordStartChars;
    WordChars = Source.WordChars;
    SymbolChars = Source.SymbolChars;
    MultiSymbols = Source.MultiSymbols;
    SkipComments = Source.SkipComments;
    Reading = Source.Reading;
}

void TOrbSimpleParser::BuildClasses() {
    FClassesCodePage = &ActiveCodePage();
    const bool utf8 = FClassesCodePage->Utf8;
    const TCharSet& blanks = Reading.LineFeeds ? kBlanksWithTab : kBlanks;
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<unsigned char>(c);
        if (utf8 && c >= 0x80) {
            FClasses[c] = kWide;
            continue;
        }
        uint8_t cls = StartOf(b, blanks, DigitChars, WordStartChars, SymbolChars);
        if (blanks.Contains(b)) cls |= kBlank;
        if (WordChars.Contains(b) && c != 0) cls |= kWordChar;
        if (NumberChars.Contains(b) && c != 0) cls |= kNumberChar;
        if (DigitChars.Contains(b)) cls |= kDigit;
        if (c == '/') cls |= kSlash;
        FClasses[c] = cls;
    }
    // A point that may begin a number is no symbol's start: it is read out
    // of line (PointAt), which keeps the common paths as they are.
    if (Reading.Numbers && FClasses[static_cast<unsigned char>('.')] & kSymbol)
        FClasses[static_cast<unsigned char>('.')] &= static_cast<uint8_t>(~kSymbol);
    FWordCharsHoldNul = WordChars.Contains('\0');
    FNumberEnds =
        static_cast<uint8_t>((NumberChars.Contains('\0') ? kNulsInNumbers : 0) | (Reading.Numbers ? kExponents : 0));
    FClassesStamp = SetsStamp();
    FClassesReading = ReadingBits(Reading);
}

// An entry is the text between two spaces of MultiSymbols; text before the
// first space or after the last one is none.
void TOrbSimpleParser::UpdateSymbols() {
    FSymbolsSeen = MultiSymbols;
    FSymbolEntries.clear();
    std::fill(std::begin(FSymbolSeconds), std::end(FSymbolSeconds), uint8_t{0});
    const std::string_view symbols(FSymbolsSeen);
    for (size_t space = symbols.find(' '); space != std::string_view::npos;) {
        const size_t first = space + 1, next = symbols.find(' ', first);
        if (next == std::string_view::npos) break;
        // One character is a symbol without an entry.
        if (next - first >= 2) {
            FSymbolEntries.push_back({first, next - first, symbols[first], symbols[first + 1]});
            FSymbolSeconds[static_cast<unsigned char>(symbols[first + 1])] = 1;
        }
        space = next;
    }
    std::stable_sort(FSymbolEntries.begin(), FSymbolEntries.end(),
                     [](const TSymbolEntry& a, const TSymbolEntry& b) { return a.Length > b.Length; });
}

std::string TOrbSimpleParser::PositionedLine(const char* Kind, const std::string& Msg, const TErrorPlace& Place) {
    return std::string(Kind) + Msg + " (" + IntToStr(Place.Line) + ":" + IntToStr(Place.Column) + ")";
}

void TOrbSimpleParser::ParseError(const std::string& Msg, const std::string& Text, int Position) {
    const TErrorPlace place{LineOfPos(Text, Position, Reading.LineFeeds), ColumnOfPos(Text, Position), Position};
    std::string line = PositionedLine("Error: ", Msg, place);
    Messages.Add(line);
    throw EParseException(std::move(line), place);
}

void TOrbSimpleParser::RuleError(const std::string& Msg, const std::string& Construction, int Position) {
    std::string line = "PARSER ERROR: " + Msg;
    TErrorPlace place;
    if (HasNonSpace(Construction)) {
        line += " pos " + IntToStr(Position) + " in construction " + MessageWord(Construction);
        place.Position = Position;
    }
    Messages.Add(line);
    throw EParseException(std::move(line), place);
}

void TOrbSimpleParser::AddHint(const std::string& Msg, const std::string& Text, int Position) {
    Messages.Add(PositionedLine("Hint: ", Msg,
                                {LineOfPos(Text, Position, Reading.LineFeeds), ColumnOfPos(Text, Position), Position}));
}

// Called when a symbol is followed by a character other than a space,
// which no entry holds. The entries are checked against MultiSymbols here
// only, when they are needed: most symbols stand alone.
inline size_t TOrbSimpleParser::SymbolLength(std::string_view Text, size_t I) {
    if (!SameChars(MultiSymbols, FSymbolsSeen)) [[unlikely]]
        UpdateSymbols();
    if (!FSymbolSeconds[static_cast<unsigned char>(Text[I + 1])]) return 1;
    return LongestSymbol(Text, I);
}

size_t TOrbSimpleParser::LongestSymbol(std::string_view Text, size_t I) const {
    for (const TSymbolEntry& entry : FSymbolEntries) {
        if (entry.First != Text[I] || entry.Second != Text[I + 1] || entry.Length > Text.size() - I) continue;
        if (entry.Length == 2 ||
            Text.compare(I + 2, entry.Length - 2, FSymbolsSeen, entry.Offset + 2, entry.Length - 2) == 0)
            return entry.Length;
    }
    return 1;
}

bool TOrbSimpleParser::GetWord(const std::string& Text, int& Position, TWordType& WordType, std::string& Word) {
    // The sets and the reading are public and may have changed since the
    // last call. The code page, which decides whether a text is UTF-8, is
    // checked where a reading starts, at position 1: it changes at a
    // program's start, not in a text.
    if (Position <= 1 || SetsStamp() != FClassesStamp || ReadingBits(Reading) != FClassesReading) [[unlikely]]
        return GetWordAfterChecks(Text, Position, WordType, Word);
    return ReadWord(Text, Position, WordType, Word);
}

bool TOrbSimpleParser::ReadWord(const std::string& Text, int& Position, TWordType& WordType, std::string& Word) {
    // A view keeps the text's address and length in registers: the compiler
    // need not reload them after every write to Word.
    const std::string_view text(Text);
    size_t i = static_cast<size_t>(Position) - 1;  // 0-based working index
    uint8_t cls = 0;
    // The NUL after the text is no blank and ends the loop without a bound check.
    if (i < text.size())
        while ((cls = ClassAt(text, i)) & kBlank) ++i;
    WordType = wtUnknown;
    if (i >= text.size()) {
        Word.clear();
        Position = static_cast<int>(i + 1);
        return false;
    }
    // Comments, rare, are passed out of line so that this path stays small.
    if ((cls & kSlash) && text.data()[i + 1] == '/') [[unlikely]]
        return WordAfterComments(Text, i, Position, WordType, Word);
    return WordAt(Text, i, cls, Position, WordType, Word);
}

// Rebuilds the classes after a change of the sets, the reading or the code
// page and reads the word; raises ERangeError for a Position below 1.
[[gnu::noinline]] bool TOrbSimpleParser::GetWordAfterChecks(const std::string& Text, int& Position, TWordType& WordType,
                                                            std::string& Word) {
    if (Position < 1) RaiseRangeError();
    if (SetsStamp() != FClassesStamp || ReadingBits(Reading) != FClassesReading || &ActiveCodePage() != FClassesCodePage)
        BuildClasses();
    return ReadWord(Text, Position, WordType, Word);
}

[[gnu::noinline]] bool TOrbSimpleParser::WordAfterComments(const std::string& Text, size_t I, int& Position,
                                                           TWordType& WordType, std::string& Word) {
    // Under UTF-8 a byte from 0x80 on shares the slash's bit.
    if (Text[I] != '/') return WordAt(Text, I, ClassAt(Text, I), Position, WordType, Word);
    size_t start, end;
    const bool commentFound = PassComments(Text, FClasses, SkipComments, I, Position, start, end);
    // The last comment passed stays in Word if no word replaces it, and
    // also before a string, which may fail before it sets Word.
    WordType = wtComment;
    if (commentFound || I >= Text.size() || Text[I] == '\'') Word.assign(Text.data() + start, end - start);
    if (commentFound) return true;
    if (I >= Text.size()) {
        Position = static_cast<int>(I + 1);
        return false;
    }
    return WordAt(Text, I, ClassAt(Text, I), Position, WordType, Word);
}

// Reads the word that begins at I, a non-blank inside the text, of the
// class Class: its kind comes from one look-up of its first character.
[[gnu::always_inline]] inline bool TOrbSimpleParser::WordAt(const std::string& String, size_t I, uint8_t Class,
                                                            int& Position, TWordType& WordType, std::string& Word) {
    const std::string_view Text(String);
    const size_t start = I;
    // Kinds in the order of their frequency in scripts: one test for a name.
    if (Class & kWordStart) {
        WordType = wtWord;
        I = WordEnd(Text, I + 1, FClasses, FWordCharsHoldNul);
    } else if (Class & kSymbol) {
        WordType = wtSymbol;
        // A space ends every symbol (no entry of MultiSymbols holds one);
        // the others are measured out of line.
        if (I + 1 < Text.size() && Text[I + 1] != ' ') return SymbolAt(Text, I, Position, Word);
        ++I;
    } else if (Class & kDigitStart) {
        I = NumberEnd(Text, I, FClasses, FNumberEnds, WordType);
    } else if (Text[I] == '\'') {
        if (WordType != wtComment) Word.clear();  // what a string left open leaves
        WordType = wtString;
        return ScanString(String, Position, I, Word);
    } else if (Text[I] == '.') {
        return PointAt(Text, I, Position, WordType, Word);
    } else {
        // Under UTF-8 a character of several bytes; else a character of no set.
        if ((Class & kWide) && static_cast<signed char>(Text[I]) < 0)
            return Utf8WordAt(String, I, Position, WordType, Word);
        WordType = wtUnknown;  // a comment passed on the way typed the word wtComment
        ++I;
    }
    Position = static_cast<int>(I + 1);
    return SetWord(Word, Text, start, I - start);
}

// A word begins with a letter; any other character, or a byte that begins
// no UTF-8 sequence, is refused with its place.
[[gnu::noinline]] bool TOrbSimpleParser::Utf8WordAt(const std::string& String, size_t I, int& Position,
                                                    TWordType& WordType, std::string& Word) {
    const std::string_view Text(String);
    size_t next = I;
    char32_t u;
    if (!DecodeUtf8(Text, next, u)) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(Text[I]));
        ParseError(kBytePrefix + std::string(hex) + kNotUtf8, String, static_cast<int>(I + 1));
    }
    if (!IsLetterChar(u))
        ParseError(kCharacterPrefix + QuotedCharacter(u) + (IsWordChar(u) ? kCannotBeginWord : kNoWordCharacter),
                   String, static_cast<int>(I + 1));
    WordType = wtWord;
    const size_t end = WordEnd(Text, next, FClasses, FWordCharsHoldNul);
    Position = static_cast<int>(end + 1);
    return SetWord(Word, Text, I, end - I);
}

[[gnu::noinline]] bool TOrbSimpleParser::SymbolAt(std::string_view Text, size_t I, int& Position, std::string& Word) {
    const size_t length = SymbolLength(Text, I);
    Position = static_cast<int>(I + length + 1);
    return SetWord(Word, Text, I, length);
}

// A point that no set makes the start of a word or number (with the
// reading of numbers, one that SymbolChars hold too): a number when the
// reading of numbers is on and a digit follows, else a symbol when it is
// one, else a word of its own.
[[gnu::noinline]] bool TOrbSimpleParser::PointAt(std::string_view Text, size_t I, int& Position, TWordType& WordType,
                                                 std::string& Word) {
    size_t end = I + 1;
    if (Reading.Numbers && DigitAt(Text, I + 1, FClasses)) {
        WordType = wtFloat;
        end = NumberRest(Text, I + 1, FClasses, FNumberEnds, WordType);
    } else if (SymbolChars.Contains('.')) {
        WordType = wtSymbol;
        if (I + 1 < Text.size() && Text[I + 1] != ' ') return SymbolAt(Text, I, Position, Word);
    } else {
        WordType = wtUnknown;
    }
    Position = static_cast<int>(end + 1);
    return SetWord(Word, Text, I, end - I);
}

bool TOrbSimpleParser::ScanString(const std::string& Text, int& Position, size_t I, std::string& Word) {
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
    return true;
}

}  // namespace orb
