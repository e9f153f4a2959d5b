// The rule interpreter: checks a source text against grammar rules that are
// held as text in Rules and read word by word at each application.
#include "orbcalc/parser/OrbParse.h"

#include <algorithm>

#include "orbcalc/text/OrbTools.h"

namespace orb {

// What a rule word is checked against; indexes kExpect.
enum TOrbParser::TRuleExpect : uint8_t {
    reSubName, reValueName, reColon, reValueType, reCloseParen, reCloseBracket, reWhile,
    reSeparator, reCloseBrace, reExceptString, reSelect, reAltHash, reOrClose,
};

namespace {

// A rule word that must stand at a place, and the two messages when it does
// not: one when the rule body ends there, one (completed by the word read
// and "\" found.") when another word stands there.
struct TExpectRow {
    TWordType Kind;         // wtWord, wtSymbol or wtString
    const char* Text;       // the word or symbol; nullptr: any word of Kind
    const char* AltSymbol;  // a symbol accepted instead; nullptr: none
    const char* AtEnd;
    const char* Other;
};

constexpr TExpectRow kExpect[] = {
    {wtWord, nullptr, nullptr, "Sub construction name expected, but end of rule found.",
     "Sub construction name expected, but \""},
    {wtWord, nullptr, nullptr, "Value name expected, but end of rule found.", "Value name expected, but \""},
    {wtSymbol, ":", nullptr, "\":\" expected, but end of rule found.", "\":\" expected, but \""},
    {wtWord, nullptr, nullptr, "Value type expected, but end of rule found.", "Value type expected, but \""},
    {wtSymbol, ")", nullptr, "\")\" expected, but end of rule found.", "\")\" expected, but \""},
    {wtSymbol, "]", nullptr, "\"]\" expected, but end of rule found.", "\"]\" expected, but \""},
    {wtWord, "while", nullptr, "\"while\" expected, but end of rule found.", "\"while\" expected, but \""},
    {wtString, nullptr, nullptr, "String after while expected, but end of rule found.",
     "String after while expected, but \""},
    {wtSymbol, "}", nullptr, "\"}\" expected, but end of rule found.", "\"}\" expected, but \""},
    {wtString, nullptr, nullptr, "Except string expected, but end of rule found.", "Except string expected, but \""},
    {wtWord, "select", nullptr, "\"select\" word expected, but end of rule found.", "\"select\" word expected, but \""},
    {wtSymbol, "#", nullptr, "\"#SubConsruction\" expected, but end of rule found.",
     "\"#SubConsruction\" expected, but \""},
    {wtWord, "or", ">", "\"or\" or \">\" expected, but end of rule found.", "\"or\" or \">\" expected, but \""},
};

// Rule errors with a message of their own.
constexpr const char* kExceptOrStatement = "\"except\" or Statement expected, but end of rule found.";
constexpr const char* kCloseOrUntil = "\"}\" or \"until\" expected, but end of rule found.";
constexpr const char* kUntilArgument = "String or \"KeyWord\" expected after until, but end of rule found.";
constexpr const char* kNestedTooDeeply = "Rules nested too deeply";

// The error paths build their messages out of line, away from the frames of
// the recursion. RuleError and ParseError never return; should a
// descendant's replacement do so, the check still ends here.
[[noreturn, gnu::cold, gnu::noinline]] void RuleFault(TOrbParser& P, const std::string& Msg, const std::string& Name,
                                                      int RulePos) {
    P.RuleError(Msg, Name, RulePos);
    throw EParseException(Msg);
}
[[noreturn, gnu::cold, gnu::noinline]] void RuleFault(TOrbParser& P, const char* Msg, const std::string& Name,
                                                      int RulePos) {
    RuleFault(P, std::string(Msg), Name, RulePos);
}
[[noreturn, gnu::cold, gnu::noinline]] void RuleWordFault(TOrbParser& P, const char* Piece, const std::string& Word,
                                                          const std::string& Name, int RulePos) {
    RuleFault(P, Piece + MessageWord(Word) + "\" found.", Name, RulePos);
}
[[noreturn, gnu::cold, gnu::noinline]] void UnexpectedCommand(TOrbParser& P, const std::string& Word,
                                                              const std::string& Name, int RulePos) {
    RuleFault(P, "Unexpected command \"" + MessageWord(Word) + "\"", Name, RulePos);
}
[[noreturn, gnu::cold, gnu::noinline]] void ConstructionNotFound(TOrbParser& P, const std::string& Name) {
    RuleFault(P, "Construction \"" + MessageWord(Name) + "\" not found.", "", 0);
}
// A literal or value Expected that meets another source word (Found) or the
// end of the text (Found null).
[[noreturn, gnu::cold, gnu::noinline]] void SourceMismatch(TOrbParser& P, const std::string& Expected,
                                                           const std::string* Found, const std::string& Text,
                                                           int Position) {
    const std::string found = Found ? "\"" + MessageWord(*Found) + "\"" : std::string("end of file");
    const std::string msg = "\"" + MessageWord(Expected) + "\" expected, but " + found + " found.";
    P.ParseError(msg, Text, Position);
    throw EParseException(msg);
}

// One level of rule nesting for as long as it lives.
class TNestingGuard {
public:
    explicit TNestingGuard(int& Depth) : FDepth(Depth) { ++FDepth; }
    ~TNestingGuard() { --FDepth; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
    int& FDepth;
};

// The closing words of the nested stretches of a rule body.
const std::string kNoClosing;
const std::string kOptionalClosing = "]";
const std::string kBodyClosing = "while";

[[gnu::noinline]] void CopyRuleBody(const std::string& Line, std::string& Body) {
    Body.assign(Line, Line.find('=') + 1);
}

bool IsSymbolOrWord(TWordType Kind) { return Kind == wtSymbol || Kind == wtWord; }

// A symbol of the notation is compared exactly, a word ignoring case. Out
// of line, as the other comparisons the recursion makes, so that their
// temporaries stay out of its frames.
[[gnu::noinline]] bool IsSymbol(TWordType Kind, const std::string& Word, const char* Symbol) {
    return Kind == wtSymbol && Word == Symbol;
}
[[gnu::noinline]] bool IsWord(TWordType Kind, const std::string& Word, const char* Text) {
    return Kind == wtWord && TOrbParser::SameWord(Word, Text);
}
// A word or symbol equal to Closing ignoring case; never true for "".
[[gnu::noinline]] bool IsClosing(TWordType Kind, const std::string& Word, const std::string& Closing) {
    return IsSymbolOrWord(Kind) && TOrbParser::SameWord(Word, Closing);
}

bool Fits(const TExpectRow& Row, TWordType Kind, const std::string& Word) {
    if (Row.AltSymbol && IsSymbol(Kind, Word, Row.AltSymbol)) return true;
    if (Kind != Row.Kind) return false;
    if (!Row.Text) return true;
    return Kind == wtSymbol ? Word == Row.Text : TOrbParser::SameWord(Word, Row.Text);
}

}  // namespace

// Whether the step's first word closes the stretch that ClosingWord ends;
// for the notation's two closing words that was found when the step was made.
inline bool TOrbParser::IsClosingStep(const TRuleStep& Step, const std::string& ClosingWord) {
    if (ClosingWord.empty()) return false;
    if (&ClosingWord == &kOptionalClosing) return Step.ClosesOptional;
    if (&ClosingWord == &kBodyClosing) return Step.ClosesBody;
    return IsClosing(Step.Type, *Step.Word, ClosingWord);
}

// ---- public operations ----

bool TOrbParser::Parse(const std::string& Text, const std::string& ConstructionName) {
    Messages.Clear();
    int position = 1;
    bool trial = false;
    return ParseConstruction(Text, position, ConstructionName, trial);
}

void TOrbParser::ListWords(const std::string& Text) {
    Messages.Clear();
    int position = 1;
    TWordType type;
    std::string word;
    while (GetWord(Text, position, type, word)) Messages.Add("\"" + word + "\" is " + WordTypeName(type));
}

bool TOrbParser::ParseConstruction(const std::string& Text, int& Position, const std::string& ConstructionName,
                                   bool& Trial) {
    if (RuleDepth == 0) BeginRuleCheck(Text);
    const int index = FindRule(ConstructionName);
    // Only tries are remembered: a strict application either matches or
    // ends the check, and retrying happens only after a try failed.
    if (Trial && Remembering(Text)) return ApplyRemembered(Text, Position, ConstructionName, index, Trial);
    return ApplyConstruction(Text, Position, ConstructionName, index, Trial);
}

bool TOrbParser::ApplyRule(const std::string& Text, int& Position, const std::string& ConstructionName,
                           const std::string& RuleText, int& RulePosition, bool& Trial,
                           const std::string& ClosingWord) {
    // Left recursion, rules that call each other without consuming a word,
    // and very deep sources end here instead of exhausting the stack.
    if (RuleDepth >= MaxRuleDepth) RuleFault(*this, kNestedTooDeeply, ConstructionName, RulePosition);
    TRuleBody* const body = BodyOf(RuleFrame(RuleDepth), RuleText);
    TRuleState& S = RuleFrame(RuleDepth + 1).State;
    // A guard rather than catch and rethrow: an error raised deep down then
    // unwinds every level in one pass instead of being thrown anew at each.
    const TNestingGuard nesting(RuleDepth);
    if (RuleDepth > FPeakDepth) FPeakDepth = RuleDepth;
    S.Text = &Text;
    S.Name = &ConstructionName;
    S.Body = body;
    S.RuleText = &RuleText;
    S.Committed = Position;
    S.RulePos = RulePosition;
    S.Trial = Trial;
    for (;;) {
        S.Probe = S.Committed;
        TRuleStep& step = NextStep(S);
        if (step.Kind == TStepKind::End) break;  // the stretch has matched
        if (IsClosingStep(step, ClosingWord)) {
            // Leave the closing word for the owner, which reads and checks it.
            RulePosition = step.WordEnd - static_cast<int>(ClosingWord.size());
            break;
        }
        S.RulePos = step.WordEnd;
        if (!ApplyStep(S, step)) {  // failed quietly
            Trial = false;
            RulePosition = S.RulePos;
            break;
        }
    }
    Position = S.Committed;
    return true;
}

// ---- reading rules and source ----

// Frames are made out of line, the first time a depth is reached.
[[gnu::noinline]] TOrbParser::TRuleFrame& TOrbParser::AddRuleFrames(int Depth) {
    while (static_cast<int>(FRuleFrames.size()) <= Depth) FRuleFrames.push_back(std::make_unique<TRuleFrame>());
    return *FRuleFrames[static_cast<size_t>(Depth)];
}

int TOrbParser::FindRule(const std::string& Name) {
    if (FRulesChangeCount != Rules.ChangeCount()) CheckRuleBodies(false);
    // A step names its construction with a word kept in its body; the line
    // found for that word is kept with the step, which spares hashing the
    // name at every application. Any other name is looked up as it is.
    const TNameHint hint = std::exchange(FNameHint, TNameHint{});
    if (hint.Name != &Name) return LookUpRule(Name);
    if (hint.Line->Generation == FRuleGeneration) return hint.Line->Index;
    const int index = LookUpRule(Name);
    *hint.Line = {index, FRuleGeneration};
    return index;
}

[[gnu::noinline]] int TOrbParser::LookUpRule(const std::string& Name) {
    // Each name is looked up in Rules once while Rules stays as it is.
    if (const auto known = FRuleLines.find(Name); known != FRuleLines.end()) return known->second;
    // The name of a rule is everything before the first "=", so a name that
    // holds "=" names none; otherwise a line names it when its "=" stands
    // right after a prefix equal to it, which spares searching each line.
    const size_t n = Name.size();
    if (Name.find('=') == std::string::npos) {
        for (int i = 0; i < Rules.Count(); ++i) {
            const std::string_view line = Rules[i];
            if (line.size() <= n || line[n] != '=' || !SameWord(line.substr(0, n), Name)) continue;
            if (IsBlank(line.substr(n + 1))) break;
            FRuleLines.emplace(Name, i);
            return i;
        }
    }
    ConstructionNotFound(*this, Name);
}

// Applies the rule of line Index. Its body is kept apart from Rules: Rules
// may change, the body being applied may not. The frame of this depth holds
// it while it is applied one level deeper.
bool TOrbParser::ApplyConstruction(const std::string& Text, int& Position, const std::string& Name,
                                                     int Index, bool& Trial) {
    TRuleFrame& frame = RuleFrame(RuleDepth);
    frame.Body = RuleBody(Index);
    frame.BodyPos = 1;
    return ApplyRule(Text, Position, Name, frame.Body->Text, frame.BodyPos, Trial, kNoClosing);
}

// ---- rule bodies and the words read from them ----

TOrbParser::TScannerSettings TOrbParser::ScannerSettings() const {
    return {DigitChars,   NumberChars,  WordStartChars, WordChars,
            SymbolChars,  MultiSymbols, SkipComments,   &ActiveCodePage()};
}

// The words read from the bodies depend on the lines of Rules and on the
// scanner's settings. A change of Rules shows in its change count, checked
// at every look-up; the settings are compared once per check.
void TOrbParser::CheckRuleBodies(bool CheckScanner) {
    bool changed = FRulesChangeCount != Rules.ChangeCount();
    if (CheckScanner) {
        TScannerSettings now = ScannerSettings();
        if (!(now == FRulesScannerSettings)) {
            changed = true;
            FRulesScannerSettings = std::move(now);
        }
    }
    if (!changed) return;
    if (RuleDepth > 0) {
        for (auto& body : FRuleBodies)
            if (body) FRetiredBodies.push_back(std::move(body));
    } else {
        ForgetRuleBodies();
    }
    FRuleBodies.clear();
    FRuleLines.clear();
    ++FRuleGeneration;
    FRulesChangeCount = Rules.ChangeCount();
}

// No check runs: the bodies retired during the last one go, and no frame
// may point at them, nor at the current ones, which are about to go too.
void TOrbParser::ForgetRuleBodies() {
    FNameHint = {};
    for (auto& frame : FRuleFrames) frame->Body = nullptr;
    FRetiredBodies.clear();
}

TOrbParser::TRuleBody* TOrbParser::MakeRuleBody(int Index) {
    if (FRuleBodies.size() < static_cast<size_t>(Rules.Count())) FRuleBodies.resize(Rules.Count());
    std::unique_ptr<TRuleBody>& body = FRuleBodies[static_cast<size_t>(Index)];
    if (!body) {
        body = std::make_unique<TRuleBody>();
        CopyRuleBody(Rules[Index], body->Text);
        body->ReadAt.assign(body->Text.size() + 2, -1);
        body->Reads.reserve(body->ReadAt.size());
        body->Steps.resize(body->ReadAt.size());
    }
    return body.get();
}

// The body, among those of Rules, that RuleText is: the one the construction
// at this depth applies, or the one the application at this depth reads (an
// optional part or a repetition reads on in it). None for any other text.
TOrbParser::TRuleBody* TOrbParser::BodyOf(TRuleFrame& Caller, const std::string& RuleText) {
    TRuleFrame& caller = Caller;
    if (caller.Body && &caller.Body->Text == &RuleText) return caller.Body;
    if (RuleDepth > 0 && caller.State.RuleText == &RuleText) return caller.State.Body;
    return nullptr;
}

// ---- remembering tries ----

namespace {
uint64_t MemoKey(int Index, int Position) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(Index)) << 32) | static_cast<uint32_t>(Position);
}
}  // namespace

// A check starts: nothing is remembered from an earlier one, whose rules
// may have been different.
void TOrbParser::BeginRuleCheck(const std::string& Text) {
    FNameHint = {};
    if (!FRetiredBodies.empty()) ForgetRuleBodies();
    CheckRuleBodies(true);
    if (!FRuleMemo.empty()) FRuleMemo = {};
    FCheckText = &Text;
    FRuleCalls = 0;
    FRuleCallLimit = static_cast<int64_t>(RuleMemoThreshold) * (static_cast<int64_t>(Text.size()) + 1);
    FPeakDepth = RuleDepth;
}

bool TOrbParser::Remembering(const std::string& Text) {
    return &Text == FCheckText && ++FRuleCalls > FRuleCallLimit;
}

// A try at a construction, remembered once made.
[[gnu::noinline]] bool TOrbParser::ApplyRemembered(const std::string& Text, int& Position, const std::string& Name,
                                                   int Index, bool& Trial) {
    if (Recall(Index, Position, Trial)) return true;
    const int start = Position;
    const int savedPeak = FPeakDepth;
    FPeakDepth = RuleDepth;
    ApplyConstruction(Text, Position, Name, Index, Trial);
    Remember(Index, start, Position, Trial, savedPeak);
    return true;
}

// The remembered outcome of the try, unless applying it again here would
// reach the nesting limit, which only the application itself reports.
[[gnu::noinline]] bool TOrbParser::Recall(int Index, int& Position, bool& Trial) {
    const auto found = FRuleMemo.find(MemoKey(Index, Position));
    if (found == FRuleMemo.end() || RuleDepth + found->second.Reach > MaxRuleDepth) return false;
    FPeakDepth = std::max(FPeakDepth, RuleDepth + found->second.Reach);
    Position = found->second.EndPos;
    Trial = found->second.Matched;
    return true;
}

[[gnu::noinline]] void TOrbParser::Remember(int Index, int Start, int End, bool Matched, int SavedPeak) {
    FRuleMemo[MemoKey(Index, Start)] = {End, FPeakDepth - RuleDepth, Matched};
    FPeakDepth = std::max(FPeakDepth, SavedPeak);
}

// A rule word read at this position before comes from the body's record
// of it; any other is read with GetWord (and recorded, out of line, so
// that the common path saves no registers).
bool TOrbParser::ReadRuleWord(TRuleState& S, int& RulePos) {
    TRuleBody* body = S.Body;
    if (!body || RulePos < 1 || static_cast<size_t>(RulePos) >= body->ReadAt.size()) {
        S.Word = &S.ReadWord;
        return GetWord(*S.RuleText, RulePos, S.WordType, S.ReadWord);
    }
    const int known = body->ReadAt[static_cast<size_t>(RulePos)];
    if (known < 0) return RecordRuleWord(S, *body, RulePos);
    // The word is not copied: S.Word points at the record, which stays as
    // long as the body does.
    const TRuleBody::TReadWord& read = body->Reads[static_cast<size_t>(known)];
    S.WordType = read.Type;
    S.Word = &read.Word;
    RulePos = read.End;
    return read.Found;
}

[[gnu::noinline]] bool TOrbParser::RecordRuleWord(TRuleState& S, TRuleBody& Body, int& RulePos) {
    const size_t at = static_cast<size_t>(RulePos);
    const bool found = GetWord(*S.RuleText, RulePos, S.WordType, S.ReadWord);
    Body.Reads.push_back({RulePos, found, S.WordType, S.ReadWord});
    Body.ReadAt[at] = static_cast<int>(Body.Reads.size() - 1);
    S.Word = &Body.Reads.back().Word;
    return found;
}

// ---- steps: the elements of a body, decoded once ----

// The record of the word read at Pos of Body, if one was found there; a
// step is decoded from these only, so decoding never reads the rule itself.
const TOrbParser::TRuleBody::TReadWord* TOrbParser::ReadBefore(const TRuleBody& Body, int Pos) {
    if (Pos < 1 || static_cast<size_t>(Pos) >= Body.ReadAt.size()) return nullptr;
    const int known = Body.ReadAt[static_cast<size_t>(Pos)];
    if (known < 0 || !Body.Reads[static_cast<size_t>(known)].Found) return nullptr;
    return &Body.Reads[static_cast<size_t>(known)];
}

// The step of a text that is no body of Rules (a descendant may apply one):
// its first word read afresh, applied word by word.
[[gnu::noinline]] TOrbParser::TRuleStep& TOrbParser::ScratchStep(TRuleState& S) {
    int pos = S.RulePos;
    const bool found = ReadRuleWord(S, pos);
    FirstWordOfStep(S.Scratch, found, S.WordType, *S.Word, pos);
    return S.Scratch;
}

void TOrbParser::FirstWordOfStep(TRuleStep& Step, bool Found, TWordType Type, const std::string& Word, int End) {
    Step.Kind = Found ? TStepKind::Interpret : TStepKind::End;
    Step.Type = Type;
    Step.Word = &Word;
    Step.WordEnd = End;
    Step.ClosesOptional = Found && IsClosing(Type, Word, kOptionalClosing);
    Step.ClosesBody = Found && IsClosing(Type, Word, kBodyClosing);
    Step.BracketSymbol = Found && IsSymbol(Type, Word, "]");
}

// Reads the element's first word (as the interpreter would at this moment)
// and decodes the element from it and the words after it that have been
// read before. Until all of them have, and for a malformed element, the
// step stays Interpret: it is applied word by word and tried again later.
[[gnu::noinline]] void TOrbParser::DecodeStep(TRuleState& S, TRuleBody& Body, TRuleStep& Step) {
    int pos = S.RulePos;
    const bool found = ReadRuleWord(S, pos);
    FirstWordOfStep(Step, found, S.WordType, *S.Word, pos);
    const TWordType type = S.WordType;
    const std::string& word = *S.Word;
    // Only a sub-construction, a value and a choice need words after the
    // first; a step of any other first word is what it will stay.
    const bool needsMore = found && type == wtSymbol && word.size() == 1 &&
                           (word[0] == '#' || word[0] == '(' || word[0] == '<');
    Step.Final = !needsMore;
    if (!found) return;
    auto read = [&](int At) { return ReadBefore(Body, At); };
    Step.Next = pos;
    if (IsWord(type, word, "lim")) {
        Step.Kind = TStepKind::Lim;
    } else if (type == wtString) {
        Step.Kind = TStepKind::Literal;
    } else if (type == wtSymbol && word.size() == 1) {
        switch (word[0]) {
            case '#':
                if (const auto* name = read(pos); name && name->Type == wtWord) {
                    Step.Final = true;
                    Step.Kind = TStepKind::Sub;
                    Step.Name = &name->Word;
                    Step.Next = name->End;
                }
                break;
            case '(': {
                const auto* name = read(pos);
                if (!name || name->Type != wtWord) break;
                const auto* colon = read(name->End);
                if (!colon || !IsSymbol(colon->Type, colon->Word, ":")) break;
                const auto* valueType = read(colon->End);
                if (!valueType || valueType->Type != wtWord) break;
                const auto* close = read(valueType->End);
                if (!close || !IsSymbol(close->Type, close->Word, ")")) break;
                Step.Final = true;
                Step.Kind = TStepKind::Value;
                Step.Name = &name->Word;
                Step.NameEnd = name->End;
                Step.Next = close->End;
                break;
            }
            case '[': Step.Kind = TStepKind::Optional; break;
            case '{': Step.Kind = TStepKind::Repetition; break;
            case '<': DecodeChoice(Body, Step); break;
            default: break;
        }
    }
}

// "<" [except 'text' select] #A or #B ... ">", from the words read before.
void TOrbParser::DecodeChoice(TRuleBody& Body, TRuleStep& Step) {
    auto read = [&](int At) { return ReadBefore(Body, At); };
    const auto* first = read(Step.Next);
    if (!first) return;
    int at = Step.Next;
    if (IsWord(first->Type, first->Word, "except")) {
        const auto* text = read(first->End);
        if (!text || text->Type != wtString) return;
        const auto* select = read(text->End);
        if (!select || !IsWord(select->Type, select->Word, "select")) return;
        at = select->End;
    }
    const size_t start = Body.Alternatives.size();
    for (;;) {
        const auto* hash = read(at);
        const auto* name = hash && IsSymbol(hash->Type, hash->Word, "#") ? read(hash->End) : nullptr;
        const auto* next = name && name->Type == wtWord ? read(name->End) : nullptr;
        if (!next || !Fits(kExpect[reOrClose], next->Type, next->Word)) {
            Body.Alternatives.resize(start);
            return;
        }
        Body.Alternatives.push_back({&name->Word, {}});
        at = next->End;
        if (next->Type == wtSymbol) break;  // ">"
    }
    Step.Final = true;
    Step.Kind = TStepKind::Choice;
    Step.AltFirst = static_cast<int>(start);
    Step.AltCount = static_cast<int>(Body.Alternatives.size() - start);
    Step.Next = at;
}

// Reads the next rule word into S.Word and raises a RuleError unless it is
// What. The error position is just after the word read, or, when Advance is
// false, the rule position before it; only with Advance the position moves on.
[[gnu::noinline]] void TOrbParser::ExpectRuleWord(TRuleState& S, TRuleExpect What, bool Advance) {
    const TExpectRow& row = kExpect[What];
    int pos = S.RulePos;
    const bool found = ReadRuleWord(S, pos);
    if (Advance) S.RulePos = pos;
    if (!found) RuleFault(*this, row.AtEnd, *S.Name, S.RulePos);
    if (!Fits(row, S.WordType, *S.Word)) RuleWordFault(*this, row.Other, *S.Word, *S.Name, S.RulePos);
}

bool TOrbParser::ReadSourceWord(TRuleState& S) { return GetWord(*S.Text, S.Probe, FSourceType, FSourceWord); }

// A literal or value (S.Word) that does not match the source: quiet on
// trial, otherwise an error just after the offending source word.
bool TOrbParser::ElementMismatch(TRuleState& S, bool AtEnd) {
    if (!S.Trial) SourceMismatch(*this, *S.Word, AtEnd ? nullptr : &FSourceWord, *S.Text, S.Probe);
    return false;
}

// ---- elements ----

// Applies the element of Step, whose first word has been read; false when
// it failed quietly.
bool TOrbParser::ApplyStep(TRuleState& S, TRuleStep& Step) {
    switch (Step.Kind) {
        case TStepKind::Lim: S.Trial = false; return true;  // the rest of this stretch is certain
        case TStepKind::Literal: S.Word = Step.Word; return MatchLiteral(S);
        case TStepKind::Sub: return MatchSubConstructionStep(S, Step);
        case TStepKind::Value: return MatchValueStep(S, Step);
        case TStepKind::Optional: MatchOptional(S); return true;
        case TStepKind::Repetition: return MatchRepetition(S, &Step);
        case TStepKind::Choice: MatchChoiceStep(S, Step); return true;
        default:
            S.WordType = Step.Type;
            S.Word = Step.Word;
            return ApplyElement(S);
    }
}

// Applies the element that S.Word begins, reading its words one by one;
// false when it failed quietly.
bool TOrbParser::ApplyElement(TRuleState& S) {
    if (IsWord(S.WordType, *S.Word, "lim")) {
        S.Trial = false;  // the rest of this stretch is certain
        return true;
    }
    if (S.WordType == wtString) return MatchLiteral(S);
    if (S.WordType == wtSymbol && S.Word->size() == 1) {
        switch ((*S.Word)[0]) {
            case '#': return MatchSubConstruction(S);
            case '(': return MatchValue(S);
            case '[': MatchOptional(S); return true;
            case '{': return MatchRepetition(S, nullptr);
            case '<': MatchChoice(S); return true;
            default: break;
        }
    }
    UnexpectedCommand(*this, *S.Word, *S.Name, S.RulePos);
}

// A quoted text (S.Word): the next source word, a word or a symbol,
// ignoring case.
bool TOrbParser::MatchLiteral(TRuleState& S) {
    if (!ReadSourceWord(S)) return ElementMismatch(S, true);
    // Words of different lengths never match; most words are told apart
    // by that alone, without the comparison's call.
    if (!IsSymbolOrWord(FSourceType) || FSourceWord.size() != S.Word->size() || !SameWord(FSourceWord, *S.Word))
        return ElementMismatch(S, false);
    S.Committed = S.Probe;
    return true;
}

// "#" name: the named construction, on trial while this one is.
bool TOrbParser::MatchSubConstruction(TRuleState& S) {
    ExpectRuleWord(S, reSubName);
    S.SubTrial = S.Trial;
    ParseConstruction(*S.Text, S.Probe, *S.Word, S.SubTrial);
    if (S.Trial && !S.SubTrial) return false;
    S.Committed = S.Probe;
    return true;
}

bool TOrbParser::MatchSubConstructionStep(TRuleState& S, TRuleStep& Step) {
    S.RulePos = Step.Next;
    S.SubTrial = S.Trial;
    FNameHint = {Step.Name, &Step.Line};
    ParseConstruction(*S.Text, S.Probe, *Step.Name, S.SubTrial);
    if (S.Trial && !S.SubTrial) return false;
    S.Committed = S.Probe;
    return true;
}

// "(" name ":" type ")": one source word of kind wtWord. The source word is
// checked before the rest of the element is read from the rule.
bool TOrbParser::MatchValue(TRuleState& S) {
    ExpectRuleWord(S, reValueName);
    if (!ReadSourceWord(S)) return ElementMismatch(S, true);
    if (FSourceType != wtWord) return ElementMismatch(S, false);
    ExpectRuleWord(S, reColon);
    ExpectRuleWord(S, reValueType);
    ExpectRuleWord(S, reCloseParen);
    S.Committed = S.Probe;
    return true;
}

bool TOrbParser::MatchValueStep(TRuleState& S, const TRuleStep& Step) {
    S.RulePos = Step.NameEnd;
    S.Word = Step.Name;
    if (!ReadSourceWord(S)) return ElementMismatch(S, true);
    if (FSourceType != wtWord) return ElementMismatch(S, false);
    S.RulePos = Step.Next;
    S.Committed = S.Probe;
    return true;
}

// "[" ... "]": always tried quietly; after a quiet failure inside, what the
// inner application had committed stays consumed.
void TOrbParser::MatchOptional(TRuleState& S) {
    S.SubTrial = true;
    ApplyRule(*S.Text, S.Probe, *S.Name, *S.RuleText, S.RulePos, S.SubTrial, kOptionalClosing);
    // The "]" where the inner application stopped is known when its step is.
    const TRuleStep* close = S.Body && S.RulePos >= 1 && static_cast<size_t>(S.RulePos) < S.Body->Steps.size()
                                 ? &S.Body->Steps[static_cast<size_t>(S.RulePos)]
                                 : nullptr;
    if (close && close->Kind != TStepKind::Unknown && close->BracketSymbol) S.RulePos = close->WordEnd;
    else ExpectRuleWord(S, reCloseBracket);
    S.Committed = S.Probe;
}

// "{" body "while" 'sep' ["until" (KeyWord | 'word')] "}": the body once,
// then again after every separator. The tail is read after the first pass,
// so the until test never runs before it. A body's step keeps the tail once
// read, and the tail found again at the same place is not read anew.
bool TOrbParser::MatchRepetition(TRuleState& S, TRuleStep* Step) {
    const TRepetition* const known = Step ? Step->Tail.get() : nullptr;
    const TRepetition* tail = nullptr;
    TRepetition* read = nullptr;
    const int loopStart = S.RulePos;
    for (bool firstPass = true;; firstPass = false) {
        if (!firstPass && RepetitionEndsBefore(S, *tail)) break;
        S.SubTrial = S.Trial;
        ApplyRule(*S.Text, S.Probe, *S.Name, *S.RuleText, S.RulePos, S.SubTrial, kBodyClosing);
        if (S.Trial && !S.SubTrial) return false;
        S.Committed = S.Probe;
        if (firstPass) {
            if (known && S.RulePos == known->WhilePos) tail = known;
            else tail = read = &ReadRepetitionTail(S);
        }
        S.RulePos = loopStart;  // the body is read again on the next pass
        if (!SeparatorFollows(S, *tail)) break;
        S.Committed = S.Probe;  // the separator is consumed
    }
    // A word read in place of a separator stays unconsumed: the next element
    // starts again from the committed position.
    if (tail == known) {
        S.RulePos = known->EndPos;
        return true;
    }
    S.RulePos = read->AfterPos;
    ExpectRuleWord(S, reCloseBrace);
    // Kept once, never replaced: an application of the same repetition
    // further up may be using the tail kept.
    if (Step && !Step->Tail) {
        read->EndPos = S.RulePos;
        Step->Tail = std::make_unique<TRepetition>(*read);
    }
    return true;
}

// The tail read into the frame of this depth, where one repetition per
// application is under way at a time.
[[gnu::noinline]] TOrbParser::TRepetition& TOrbParser::ReadRepetitionTail(TRuleState& S) {
    TRepetition& R = RuleFrame(RuleDepth).Repetition;
    R.Separator.clear();
    R.UntilWord.clear();
    R.UntilKeyword = false;
    R.WhilePos = S.RulePos;
    R.AfterPos = 0;
    ReadRepetitionTail(S, R);
    return R;
}

// Reads "while" 'sep' and the optional until clause up to, not past, "}".
// Errors after the separator are positioned just after the separator, the
// one at "}" after an until argument just after that argument.
[[gnu::noinline]] void TOrbParser::ReadRepetitionTail(TRuleState& S, TRepetition& R) {
    ExpectRuleWord(S, reWhile);
    ExpectRuleWord(S, reSeparator);
    R.Separator = *S.Word;
    int pos = S.RulePos;
    const bool found = ReadRuleWord(S, pos);
    if (found && IsSymbol(S.WordType, *S.Word, "}")) {
        R.AfterPos = S.RulePos;
        return;
    }
    if (!found || !IsWord(S.WordType, *S.Word, "until")) RuleFault(*this, kCloseOrUntil, *S.Name, S.RulePos);
    if (!ReadRuleWord(S, pos)) RuleFault(*this, kUntilArgument, *S.Name, S.RulePos);
    if (IsWord(S.WordType, *S.Word, "KeyWord")) R.UntilKeyword = true;
    else if (S.WordType == wtString) R.UntilWord = *S.Word;
    else RuleFault(*this, kUntilArgument, *S.Name, S.RulePos);
    S.RulePos = pos;
    ExpectRuleWord(S, reCloseBrace, false);
    R.AfterPos = S.RulePos;
}

// Reads the next source word; true when it is the separator.
[[gnu::noinline]] bool TOrbParser::SeparatorFollows(TRuleState& S, const TRepetition& R) {
    return ReadSourceWord(S) && IsSymbolOrWord(FSourceType) && SameWord(FSourceWord, R.Separator);
}

// The until test, made after a separator: a look-ahead that consumes nothing.
[[gnu::noinline]] bool TOrbParser::RepetitionEndsBefore(TRuleState& S, const TRepetition& R) {
    if (!R.UntilKeyword && !HasNonSpace(R.UntilWord)) return false;
    int pos = S.Probe;
    if (!GetWord(*S.Text, pos, FSourceType, FSourceWord) || FSourceType != wtWord) return false;
    if (R.UntilKeyword) return WordInList(FSourceWord, BlockWords);
    return SameWord(FSourceWord, R.UntilWord);
}

// "<" [except 'text' select] #A or #B ... ">": each alternative but the last
// on trial, the last strictly; the first that matches is taken. The later
// alternatives are still read, which checks their form.
void TOrbParser::MatchChoice(TRuleState& S) {
    const int start = S.RulePos;
    if (!ReadRuleWord(S, S.RulePos)) RuleFault(*this, kExceptOrStatement, *S.Name, S.RulePos);
    if (IsWord(S.WordType, *S.Word, "except")) {
        ExpectRuleWord(S, reExceptString);
        ExpectRuleWord(S, reSelect);
    } else {
        S.RulePos = start;  // the word is the first alternative
    }
    for (bool chosen = false;;) {
        ExpectRuleWord(S, reAltHash);
        const int namePos = S.RulePos;
        ExpectRuleWord(S, reSubName);
        ExpectRuleWord(S, reOrClose);
        const bool last = S.WordType == wtSymbol;
        if (!chosen) {
            // Read the name again rather than keep a copy of it.
            const int nextPos = S.RulePos;
            S.RulePos = namePos;
            ReadRuleWord(S, S.RulePos);
            S.RulePos = nextPos;
            S.SubTrial = !last;
            S.SubPos = S.Probe;
            ParseConstruction(*S.Text, S.SubPos, *S.Word, S.SubTrial);
            if (last || S.SubTrial) {
                S.Probe = S.SubPos;
                chosen = true;
            }
        }
        if (last) break;
    }
    S.Committed = S.Probe;
}

// A choice whose words were all read before: the same alternatives in turn.
void TOrbParser::MatchChoiceStep(TRuleState& S, TRuleStep& Step) {
    for (int i = 0; i < Step.AltCount; ++i) {
        const bool last = i + 1 == Step.AltCount;
        S.SubTrial = !last;
        S.SubPos = S.Probe;
        TRuleBody::TAlternative& alternative = S.Body->Alternatives[static_cast<size_t>(Step.AltFirst + i)];
        FNameHint = {alternative.Name, &alternative.Line};
        ParseConstruction(*S.Text, S.SubPos, *alternative.Name, S.SubTrial);
        if (last || S.SubTrial) {
            S.Probe = S.SubPos;
            break;
        }
    }
    S.RulePos = Step.Next;
    S.Committed = S.Probe;
}

}  // namespace orb
