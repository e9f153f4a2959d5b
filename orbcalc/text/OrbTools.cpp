#include "orbcalc/text/OrbTools.h"

#include <string.h>  // memmem

#include <algorithm>
#include <vector>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/platform/Unicode.h"

namespace orb {

namespace {

// The markers of the one-line form and the characters they stand for.
struct TextMarker {
    std::string_view Marker;
    char Char;
};
constexpr TextMarker kLineMarkers[] = {{"{^CR}", '\r'}, {"{^LN}", '\n'}};
// In the escaped form, the brace of a "{^" that belongs to the text.
constexpr TextMarker kBraceMarker = {"{^LB}", '{'};
constexpr std::string_view kMarkerStart = "{^";
// Begins the escaped form, which is written only for a text that holds a
// line marker itself. The plain form always begins with a double quote, so
// every value written in it (by earlier versions too) reads as it always
// has, and a text that holds a marker itself still comes back as it was.
constexpr std::string_view kEscapedForm = "{^}";

// The character of the marker at Index of Text, if one starts there; the
// brace marker counts only in the escaped form.
const TextMarker* MarkerAt(std::string_view Text, size_t Index, bool Escaped) {
    const std::string_view rest = Text.substr(Index);
    if (!rest.starts_with(kMarkerStart)) return nullptr;
    for (const TextMarker& marker : kLineMarkers)
        if (rest.starts_with(marker.Marker)) return &marker;
    return Escaped && rest.starts_with(kBraceMarker.Marker) ? &kBraceMarker : nullptr;
}

bool HoldsLineMarker(std::string_view Text) {
    for (const TextMarker& marker : kLineMarkers)
        if (Text.find(marker.Marker) != std::string_view::npos) return true;
    return false;
}

bool IsUtf8Continuation(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

// Text case folded character by character, and for each of its bytes the
// place in Text of the character it comes from, or npos inside a character
// (a match must begin at a character); Origins ends with Text's length.
std::string FoldedWithOrigins(std::string_view Text, std::vector<size_t>& Origins) {
    std::string folded;
    folded.reserve(Text.size());
    Origins.clear();
    Origins.reserve(Text.size() + 1);
    for (size_t i = 0; i < Text.size();) {
        const size_t start = i;
        AppendUtf8(folded, FoldChar(ReadUtf8Char(Text, i)));
        Origins.push_back(start);
        Origins.resize(folded.size(), std::string_view::npos);
    }
    Origins.push_back(Text.size());
    return folded;
}

// ReplaceAll ignoring case under UTF-8: folding may change the length of a
// character (the Kelvin sign and k), so matches are found in folded copies
// and mapped back to Text by the origins of their bytes.
[[gnu::noinline]] std::string ReplaceAllFolded(const std::string& Text, const std::string& Pattern,
                                               const std::string& Replacement) {
    std::vector<size_t> origins, unused;
    const std::string haystack = FoldedWithOrigins(Text, origins);
    const std::string needle = FoldedWithOrigins(Pattern, unused);
    std::string result;
    size_t from = 0, taken = 0;  // in haystack, in Text
    for (;;) {
        const void* hit = memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
        if (!hit) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - haystack.data());
        const size_t end = at + needle.size();
        if (origins[at] == std::string_view::npos || origins[end] == std::string_view::npos) {
            from = at + 1;  // a match inside a character is none
            continue;
        }
        result.append(Text, taken, origins[at] - taken);
        result += Replacement;
        from = end;
        taken = origins[end];
    }
    if (taken == 0) return Text;
    result.append(Text, taken);
    return result;
}

// Word's first Count characters and "…" when it has more; whole as it is else.
std::string CutUtf8(std::string_view Word, size_t Count) {
    size_t characters = 0;
    for (size_t i = 0; i < Word.size(); ++i) {
        if (IsUtf8Continuation(Word[i])) continue;
        if (characters++ == Count) return std::string(Word.substr(0, i)) + "\u2026";
    }
    return std::string(Word);
}

}  // namespace

std::string EncodeText(const std::string& Text) {
    const bool escaped = HoldsLineMarker(Text);
    std::string line(escaped ? kEscapedForm : std::string_view());
    line += '"';
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\r') line += kLineMarkers[0].Marker;
        else if (Text[i] == '\n') line += kLineMarkers[1].Marker;
        else if (escaped && Text.compare(i, kMarkerStart.size(), kMarkerStart) == 0) line += kBraceMarker.Marker;
        else line += Text[i];
    }
    return line + '"';
}

std::string DecodeText(const std::string& Text) {
    std::string_view s(Text);
    const bool escaped = s.starts_with(kEscapedForm);
    if (escaped) s.remove_prefix(kEscapedForm.size());
    if (!s.empty() && s.front() == '"') s.remove_prefix(1);
    if (!s.empty() && s.back() == '"') s.remove_suffix(1);
    std::string text;
    text.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (const TextMarker* marker = MarkerAt(s, i, escaped)) {
            text += marker->Char;
            i += marker->Marker.size();
        } else {
            text += s[i++];
        }
    }
    return text;
}

int LineOfPos(const std::string& Text, int Position, bool LineFeeds) {
    const int length = static_cast<int>(Text.size());
    int line = 1;
    if (Position > length + 1) {
        line = 2;
        Position = length;
    }
    // Positions of 1 or less have nothing before them (and no Position - 1 to overflow).
    const auto stop = Text.begin() + (Position <= 1 ? 0 : Position - 1);
    line += static_cast<int>(std::count(Text.begin(), stop, '\r'));
    if (!LineFeeds) return line;
    // An LF ends a line unless it completes a CR LF pair, counted at its CR.
    for (auto i = std::find(Text.begin(), stop, '\n'); i != stop; i = std::find(i + 1, stop, '\n'))
        if (i == Text.begin() || i[-1] != '\r') ++line;
    return line;
}

int ColumnOfPos(const std::string& Text, int Position) {
    const int length = static_cast<int>(Text.size());
    if (Position <= 1 || Position > length + 1) return 0;
    // Under UTF-8 a column is a character: continuation bytes do not count.
    const bool utf8 = ActiveCodePage().Utf8;
    int column = 0;
    for (int i = Position - 1; i >= 1; --i) {
        const char c = Text[i - 1];
        if (c == '\r' || c == '\n') break;
        column += !utf8 || !IsUtf8Continuation(c);
    }
    return column;
}

std::string ReplaceAll(const std::string& Text, const std::string& Pattern, const std::string& Replacement,
                       bool IgnoreCase) {
    if (Pattern.empty()) return Text;
    if (IgnoreCase && ActiveCodePage().Utf8) return ReplaceAllFolded(Text, Pattern, Replacement);
    // Upper-casing keeps the length, so indices in the copies are indices in Text.
    const std::string upperText = IgnoreCase ? AnsiUpperCase(Text) : std::string();
    const std::string upperPattern = IgnoreCase ? AnsiUpperCase(Pattern) : std::string();
    const std::string& haystack = IgnoreCase ? upperText : Text;
    const std::string& needle = IgnoreCase ? upperPattern : Pattern;
    // The search resumes after each match in the original, so a replacement
    // is never searched again; memmem keeps every search linear in the text.
    std::string result;
    size_t from = 0;
    for (;;) {
        const void* hit = memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
        if (!hit) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - haystack.data());
        result.append(Text, from, at - from);
        result += Replacement;
        from = at + needle.size();
    }
    if (from == 0) return Text;
    result.append(Text, from);
    return result;
}

bool HasNonSpace(std::string_view Text) { return Text.find_first_not_of(' ') != std::string_view::npos; }

bool IsBlank(std::string_view Text) { return !HasNonSpace(Text); }

bool HasContent(std::string_view Text) { return Text.find_first_not_of(" \r\n") != std::string_view::npos; }

std::string MessageWord(std::string_view Word) {
    constexpr size_t kShown = 100;
    if (Word.size() <= kShown) return std::string(Word);
    if (ActiveCodePage().Utf8) return CutUtf8(Word, kShown);
    std::string shown(Word.substr(0, kShown));
    // Every code page the library offers has the ellipsis; three points otherwise.
    unsigned char ellipsis;
    if (ActiveCodePage().Find(U'\u2026', ellipsis)) shown += static_cast<char>(ellipsis);
    else shown += "...";
    return shown;
}

// ---- TOrbStringList ----

bool TOrbStringList::IsSeparatorLine(const std::string& Line, const std::string& FoldedSeparator) const {
    return FoldCase(Trim(Line)) == FoldedSeparator;
}

int TOrbStringList::ScriptCount() const {
    if (IsBlank(Separator))
        return std::any_of(begin(), end(), [](const Item& line) { return HasContent(line.Text); }) ? 1 : 0;
    const std::string foldedSeparator = FoldCase(Separator);
    int count = 0;
    bool runHasContent = false;
    for (const Item& line : *this) {
        if (IsSeparatorLine(line.Text, foldedSeparator)) {
            count += runHasContent;
            runHasContent = false;
        } else {
            runHasContent = runHasContent || HasContent(line.Text);
        }
    }
    return count + runHasContent;
}

std::string TOrbStringList::GetScript(int Index) const {
    if (Index == -1) return Text();
    const auto outOfRange = [Index] { return Exception("Script index out of range (" + IntToStr(Index) + ")"); };
    if (Index < 0 || Index >= ScriptCount()) throw outOfRange();
    if (IsBlank(Separator)) return Text();
    const std::string foldedSeparator = FoldCase(Separator);
    int script = 0;
    std::string run;
    bool first = true, runHasContent = false;
    const auto runEnds = [&]() {
        if (runHasContent && script++ == Index) return true;
        run.clear();
        first = true;
        runHasContent = false;
        return false;
    };
    for (const Item& line : *this) {
        if (IsSeparatorLine(line.Text, foldedSeparator)) {
            if (runEnds()) return run;
            continue;
        }
        if (!first) run += "\r\n";
        run += line.Text;
        first = false;
        runHasContent = runHasContent || HasContent(line.Text);
    }
    if (runEnds()) return run;
    throw outOfRange();
}

}  // namespace orb
