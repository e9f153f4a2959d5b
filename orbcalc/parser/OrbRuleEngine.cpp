// The rule interpreter: checks a source text against grammar rules held as
// text in Rules. Each body is compiled into steps once (OrbRuleSteps); a text
// that is no body of Rules, and every body while the component's switch
// CompileRules is off, is decoded afresh element by element as it is read.
#include "orbcalc/parser/OrbRuleEngine.h"

#include <algorithm>

#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/ScopeGuard.h"
#include "orbcalc/platform/StackRoom.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {

namespace {

constexpr const char* kNestedTooDeeply = "Rules nested too deeply";

// The closing words of the nested stretches of a rule body.
const std::string kNoClosing;
const std::string kOptionalClosing = "]";
const std::string kBodyClosing = "while";

// RuleError and ParseError never return; should a descendant's replacement
// do so, the check still ends here.
[[noreturn]] void RuleFault(TOrbParser& P, const std::string& Msg, const std::string& Name, int RulePos) {
    P.RuleError(Msg, Name, RulePos);
    throw EParseException(Msg);
}

// A literal or value Expected that meets another source word (Found) or the
// end of the text (Found null).
[[noreturn]] void SourceMismatch(TOrbParser& P, const std::string& Expected, const std::string* Found,
                                 const std::string& Text, int Position) {
    const std::string found = Found ? "\"" + MessageWord(*Found) + "\"" : std::string("end of file");
    const std::string msg = "\"" + MessageWord(Expected) + "\" expected, but " + found + " found.";
    P.ParseError(msg, Text, Position);
    throw EParseException(msg);
}

bool IsSymbolOrWord(TWordType Kind) { return Kind == wtSymbol || Kind == wtWord; }

// Whether the step's first word ends the stretch that ClosingWord ends; for
// the notation's two closing words that was found when the step was made.
bool Closes(const TRuleStep& Step, const std::string& ClosingWord) {
    if (ClosingWord.empty() || !Step.Found) return false;
    if (&ClosingWord == &kOptionalClosing) return Step.ClosesOptional;
    if (&ClosingWord == &kBodyClosing) return Step.ClosesBody;
    return IsSymbolOrWord(Step.Type) && TOrbParser::SameWord(Step.Word, ClosingWord);
}

uint64_t MemoKey(int Index, int Position) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(Index)) << 32) | static_cast<uint32_t>(Position);
}

}  // namespace

TRuleEngine::TRuleEngine(TOrbParser& Parser) : P(Parser), FProbeScanner(nullptr) {}

// The chain is freed from its top down, one frame at a time, rather than by
// a recursion as deep as the deepest check.
TRuleEngine::~TRuleEngine() {
    while (FRoot.Deeper) FRoot.Deeper = std::move(FRoot.Deeper->Deeper);
}

// Inline: their one caller is the component's operation of the same name
// below, which then costs no call of its own.
inline bool TRuleEngine::ParseConstruction(const std::string& Text, int& Position, const std::string& Name,
                                           bool& Trial) {
    if (P.RuleDepth == 0) BeginCheck(Text);
    const int index = FindRule(Name);
    // Only tries are remembered: a strict application either matches or
    // ends the check, and retrying happens only after a try failed.
    if (Trial && Remembering(Text)) return ApplyRemembered(Text, Position, Name, index, Trial);
    return ApplyConstruction(Text, Position, Name, index, Trial);
}

inline bool TRuleEngine::ApplyRule(const std::string& Text, int& Position, const std::string& Name,
                                   const std::string& RuleText, int& RulePosition, bool& Trial,
                                   const std::string& ClosingWord) {
    // Left recursion, rules that call each other without consuming a word,
    // and very deep sources end here instead of exhausting the stack, also
    // when the stack is smaller than the limit assumes.
    if (P.RuleDepth >= TOrbParser::MaxRuleDepth || !StackRoomLeft()) RuleFault(P, kNestedTooDeeply, Name, RulePosition);
    TRuleFrame& caller = *FTop;
    TRuleProgram* const program = ProgramRead(caller, RuleText);
    TRuleFrame& F = DeeperFrame(caller);
    TRuleState& S = F.State;
    // Guards rather than catch and rethrow: an error raised deep down then
    // unwinds every level in one pass instead of being thrown anew at each.
    const auto nesting = Exchanged(P.RuleDepth, P.RuleDepth + 1);
    const auto top = Exchanged(FTop, &F);
    FPeakDepth = std::max(FPeakDepth, P.RuleDepth);
    // Probe, SubPos and SubTrial are set before each use.
    S.Text = &Text;
    S.Name = &Name;
    S.RuleText = &RuleText;
    S.Program = program;
    S.Committed = Position;
    S.RulePos = RulePosition;
    S.Trial = Trial;
    for (;;) {
        S.Probe = S.Committed;
        TRuleStep& step = StepAt(F, S.RulePos, F.Fresh);
        if (step.Op == TRuleOp::End) break;  // the stretch has matched
        if (Closes(step, ClosingWord)) {
            // Leave the closing word for the owner, which reads and checks it.
            RulePosition = step.WordEnd - static_cast<int>(ClosingWord.size());
            break;
        }
        S.RulePos = step.WordEnd;
        if (!ApplyStep(F, step)) {  // failed quietly
            Trial = false;
            RulePosition = S.RulePos;
            break;
        }
    }
    Position = S.Committed;
    return true;
}

void TRuleEngine::RequireTextEnd(const std::string& Text, int Position) {
    do {
        if (!P.GetWord(Text, Position, FSourceType, FSourceWord)) return;
    } while (FSourceType == wtComment);
    SourceMismatch(P, "End of text", &FSourceWord, Text, Position);
}

// ---- a check, and the bodies of Rules ----

// A check starts: nothing is remembered from an earlier one, whose rules may
// have been different.
void TRuleEngine::BeginCheck(const std::string& Text) {
    FNameHint = {};
    if (!FRetired.empty()) ForgetPrograms();
    CheckPrograms(true);
    if (!FMemo.empty()) FMemo = {};
    FCheckText = &Text;
    FCalls = 0;
    FCallLimit = static_cast<int64_t>(P.RuleMemoThreshold) * (static_cast<int64_t>(Text.size()) + 1);
    FPeakDepth = P.RuleDepth;
}

TRuleEngine::TScannerSettings TRuleEngine::ScannerSettings() const {
    return {P.DigitChars,   P.NumberChars,  P.WordStartChars, P.WordChars,      P.SymbolChars,
            P.MultiSymbols, P.SkipComments, P.Reading,        &ActiveCodePage()};
}

// The compiled bodies depend on the lines of Rules, on the scanner's
// settings and on the switch. A change of Rules shows in its change count,
// checked at every look-up; the rest is compared once per check.
void TRuleEngine::CheckPrograms(bool AtCheckStart) {
    bool changed = FRulesChangeCount != P.Rules.ChangeCount();
    if (AtCheckStart) {
        TScannerSettings now = ScannerSettings();
        if (!(now == FSettings) || FCompiled != P.CompileRules) {
            changed = true;
            FSettings = std::move(now);
            FCompiled = P.CompileRules;
            SetProbeScanner();
        }
    }
    if (!changed) return;
    if (P.RuleDepth > 0) {
        for (auto& program : FPrograms)
            if (program) FRetired.push_back(std::move(program));
    } else {
        ForgetPrograms();
    }
    FPrograms.clear();
    FRuleLines.clear();
    ++FGeneration;
    FRulesChangeCount = P.Rules.ChangeCount();
}

// The probe scanner reads rule words as the component does.
void TRuleEngine::SetProbeScanner() { FProbeScanner.ScanLike(P); }

// No check runs: the bodies retired during the last one go, and no frame may
// point at them, nor at the current ones, which are about to go too.
void TRuleEngine::ForgetPrograms() {
    FNameHint = {};
    for (TRuleFrame* frame = &FRoot; frame; frame = frame->Deeper.get())
        frame->Program = frame->State.Program = nullptr;
    FRetired.clear();
}

// The body of line Index, copied out of Rules (which may change while it is
// applied) and compiled unless the switch is off.
TRuleProgram* TRuleEngine::MakeProgram(int Index) {
    if (FPrograms.size() < static_cast<size_t>(P.Rules.Count())) FPrograms.resize(P.Rules.Count());
    std::unique_ptr<TRuleProgram>& program = FPrograms[static_cast<size_t>(Index)];
    program = std::make_unique<TRuleProgram>();
    const std::string& line = P.Rules[Index];
    program->Text.assign(line, line.find('=') + 1);
    if (FCompiled) TRuleDecoder(P, FProbeScanner, program->Text).Compile(*program);
    return program.get();
}

// The body, among those of Rules, that RuleText is: the one the construction
// at the caller's depth applies, or the one the caller's application reads
// (an optional part or a repetition reads on in it). None for any other text.
TRuleProgram* TRuleEngine::ProgramRead(TRuleFrame& Caller, const std::string& RuleText) {
    if (Caller.Program && &Caller.Program->Text == &RuleText) return Caller.Program;
    if (P.RuleDepth > 0 && Caller.State.RuleText == &RuleText) return Caller.State.Program;
    return nullptr;
}

TRuleEngine::TRuleFrame& TRuleEngine::AddFrame(TRuleFrame& F) {
    F.Deeper = std::make_unique<TRuleFrame>();
    return *F.Deeper;
}

int TRuleEngine::FindRule(const std::string& Name) {
    if (FRulesChangeCount != P.Rules.ChangeCount()) CheckPrograms(false);
    // A step names its construction with a word kept in it; the line found
    // for that word is kept with the step, which spares hashing the name at
    // every application. Any other name is looked up as it is.
    const TNameHint hint = std::exchange(FNameHint, TNameHint{});
    if (hint.Name != &Name) return LookUpRule(Name);
    if (hint.Line->Generation == FGeneration) return hint.Line->Index;
    const int index = LookUpRule(Name);
    *hint.Line = {index, FGeneration};
    return index;
}

// The line of the first rule named Name (ignoring case); raises the rule
// error of a missing construction when there is none or its body is blank.
int TRuleEngine::LookUpRule(const std::string& Name) {
    if (const auto known = FRuleLines.find(Name); known != FRuleLines.end()) return known->second;
    // The name of a rule is everything before the first "=", so a name that
    // holds "=" names none; otherwise a line names it when its "=" stands
    // right after a prefix equal to it, which spares searching each line.
    const size_t n = Name.size();
    if (Name.find('=') == std::string::npos) {
        for (int i = 0; i < P.Rules.Count(); ++i) {
            const std::string_view line = P.Rules[i];
            if (line.size() <= n || line[n] != '=' || !TOrbParser::SameWord(line.substr(0, n), Name)) continue;
            if (IsBlank(line.substr(n + 1))) break;
            FRuleLines.emplace(Name, i);
            return i;
        }
    }
    RuleFault(P, "Construction \"" + MessageWord(Name) + "\" not found.", "", 0);
}

// Applies the rule of line Index; the frame of this depth holds its body
// while it is applied one level deeper.
bool TRuleEngine::ApplyConstruction(const std::string& Text, int& Position, const std::string& Name, int Index,
                                    bool& Trial) {
    TRuleFrame& frame = *FTop;
    frame.Program = ProgramOf(Index);
    frame.BodyPos = 1;
    return P.ApplyRule(Text, Position, Name, frame.Program->Text, frame.BodyPos, Trial, kNoClosing);
}

// ---- remembered tries ----

bool TRuleEngine::Remembering(const std::string& Text) { return &Text == FCheckText && ++FCalls > FCallLimit; }

// A try at a construction, remembered once made.
bool TRuleEngine::ApplyRemembered(const std::string& Text, int& Position, const std::string& Name, int Index,
                                  bool& Trial) {
    if (Recall(Index, Position, Trial)) return true;
    const int start = Position;
    const int savedPeak = FPeakDepth;
    FPeakDepth = P.RuleDepth;
    ApplyConstruction(Text, Position, Name, Index, Trial);
    Remember(Index, start, Position, Trial, savedPeak);
    return true;
}

// The remembered outcome of the try, unless applying it again here would
// reach the nesting limit, which only the application itself reports.
bool TRuleEngine::Recall(int Index, int& Position, bool& Trial) {
    const auto found = FMemo.find(MemoKey(Index, Position));
    if (found == FMemo.end() || P.RuleDepth + found->second.Reach > TOrbParser::MaxRuleDepth) return false;
    FPeakDepth = std::max(FPeakDepth, P.RuleDepth + found->second.Reach);
    Position = found->second.EndPos;
    Trial = found->second.Matched;
    return true;
}

void TRuleEngine::Remember(int Index, int Start, int End, bool Matched, int SavedPeak) {
    FMemo[MemoKey(Index, Start)] = {End, FPeakDepth - P.RuleDepth, Matched};
    FPeakDepth = std::max(FPeakDepth, SavedPeak);
}

// ---- steps ----

inline bool TRuleEngine::ReadSourceWord(TRuleState& S) { return P.GetWord(*S.Text, S.Probe, FSourceType, FSourceWord); }

TRuleStep& TRuleEngine::DecodeFresh(TRuleFrame& F, int Pos, TRuleStep& Fresh) {
    TRuleDecoder(P, FProbeScanner, *F.State.RuleText).DecodeElement(Pos, Fresh);
    return Fresh;
}

// Applies the element of Step, whose first word has been read; false when it
// failed quietly.
bool TRuleEngine::ApplyStep(TRuleFrame& F, TRuleStep& Step) {
    TRuleState& S = F.State;
    switch (Step.Op) {
        case TRuleOp::Lim: S.Trial = false; return true;  // the rest of this stretch is certain
        case TRuleOp::Literal: return MatchLiteral(S, Step.Word);
        case TRuleOp::Sub: return MatchSub(S, Step);
        case TRuleOp::Value: return MatchValue(S, Step);
        case TRuleOp::Optional: MatchOptional(F); return true;
        case TRuleOp::Repetition: return MatchRepetition(F);
        case TRuleOp::Choice: MatchChoice(S, Step); return true;
        case TRuleOp::End:
        case TRuleOp::Fault: break;
    }
    Raise(S, Step.Fault);
}

// A malformed rule word, now that the interpreter has reached it. The
// scanner's error is raised by reading the word again through GetWord.
void TRuleEngine::Raise(const TRuleState& S, const TRuleFault& Fault) {
    if (Fault.Kind == TRuleFault::Scanner) {
        int pos = Fault.Pos;
        P.GetWord(*S.RuleText, pos, FSourceType, FSourceWord);
        // A descendant's GetWord read what the scanner could not.
        Raise(S, UnexpectedCommand(FSourceWord, pos));
    }
    RuleFault(P, Fault.Msg, *S.Name, Fault.Pos);
}

// A literal or value that does not match the source: quiet on trial,
// otherwise an error just after the offending source word.
bool TRuleEngine::ElementMismatch(const TRuleState& S, const std::string& Expected, bool AtEnd) {
    if (!S.Trial) SourceMismatch(P, Expected, AtEnd ? nullptr : &FSourceWord, *S.Text, S.Probe);
    return false;
}

// A quoted text: the next source word, a word or a symbol, ignoring case.
bool TRuleEngine::MatchLiteral(TRuleState& S, const std::string& Literal) {
    if (!ReadSourceWord(S)) return ElementMismatch(S, Literal, true);
    // Words of different lengths never match; most words are told apart by
    // that alone, without the comparison's call.
    if (!IsSymbolOrWord(FSourceType) || FSourceWord.size() != Literal.size() ||
        !TOrbParser::SameWord(FSourceWord, Literal))
        return ElementMismatch(S, Literal, false);
    S.Committed = S.Probe;
    return true;
}

// "#" name: the named construction, on trial while this one is.
bool TRuleEngine::MatchSub(TRuleState& S, TRuleStep& Step) {
    S.RulePos = Step.Next;
    S.SubTrial = S.Trial;
    FNameHint = {&Step.Name, &Step.Line};
    P.ParseConstruction(*S.Text, S.Probe, Step.Name, S.SubTrial);
    if (S.Trial && !S.SubTrial) return false;
    S.Committed = S.Probe;
    return true;
}

// "(" name ":" type ")": one source word of kind wtWord. The source word is
// checked before the rest of the element is, as it is read first.
bool TRuleEngine::MatchValue(TRuleState& S, const TRuleStep& Step) {
    S.RulePos = Step.NameEnd;
    if (!ReadSourceWord(S)) return ElementMismatch(S, Step.Name, true);
    if (FSourceType != wtWord) return ElementMismatch(S, Step.Name, false);
    if (Step.Fault) Raise(S, Step.Fault);
    S.RulePos = Step.Next;
    S.Committed = S.Probe;
    return true;
}

// "[" ... "]": always tried quietly; after a quiet failure inside, what the
// inner application had committed stays consumed, and "]" is expected where
// it stopped.
void TRuleEngine::MatchOptional(TRuleFrame& F) {
    TRuleState& S = F.State;
    S.SubTrial = true;
    P.ApplyRule(*S.Text, S.Probe, *S.Name, *S.RuleText, S.RulePos, S.SubTrial, kOptionalClosing);
    const TRuleStep& close = StepAt(F, S.RulePos, F.FreshClose);
    if (const TRuleFault fault = ClosingBracketFault(close)) Raise(S, fault);
    S.RulePos = close.WordEnd;
    S.Committed = S.Probe;
}

// "{" body "while" 'sep' ["until" (KeyWord | 'word')] "}": the body once,
// then again after every separator. The tail is read after the first pass,
// so the until test never runs before it.
bool TRuleEngine::MatchRepetition(TRuleFrame& F) {
    TRuleState& S = F.State;
    const int loopStart = S.RulePos;
    const TRepetitionTail* tail = nullptr;
    for (;;) {
        if (tail && RepetitionEndsBefore(S, *tail)) break;
        S.SubTrial = S.Trial;
        P.ApplyRule(*S.Text, S.Probe, *S.Name, *S.RuleText, S.RulePos, S.SubTrial, kBodyClosing);
        if (S.Trial && !S.SubTrial) return false;
        S.Committed = S.Probe;
        if (!tail) {
            tail = &TailAt(F, S.RulePos);
            if (tail->Fault) Raise(S, tail->Fault);
        }
        S.RulePos = loopStart;  // the body is read again on the next pass
        if (!SeparatorFollows(S, *tail)) break;
        S.Committed = S.Probe;  // the separator is consumed
    }
    // A word read in place of a separator stays unconsumed: the next element
    // starts again from the committed position.
    S.RulePos = tail->EndPos;
    return true;
}

// The tail read from where the first pass of the body stopped: kept with the
// compiled "while" that starts it, or decoded afresh.
const TRepetitionTail& TRuleEngine::TailAt(TRuleFrame& F, int Pos) {
    if (F.State.Program)
        if (const TRuleStep* step = F.State.Program->At(Pos); step && step->Tail) return *step->Tail;
    TRuleDecoder(P, FProbeScanner, *F.State.RuleText).DecodeTail(Pos, F.FreshTail);
    return F.FreshTail;
}

// Reads the next source word; true when it is the separator.
bool TRuleEngine::SeparatorFollows(TRuleState& S, const TRepetitionTail& Tail) {
    return ReadSourceWord(S) && IsSymbolOrWord(FSourceType) && TOrbParser::SameWord(FSourceWord, Tail.Separator);
}

// The until test, made after a separator: a look-ahead that consumes nothing.
bool TRuleEngine::RepetitionEndsBefore(TRuleState& S, const TRepetitionTail& Tail) {
    if (!Tail.UntilKeyword && !HasNonSpace(Tail.UntilWord)) return false;
    int pos = S.Probe;
    if (!P.GetWord(*S.Text, pos, FSourceType, FSourceWord) || FSourceType != wtWord) return false;
    if (Tail.UntilKeyword) return TOrbParser::WordInList(FSourceWord, P.BlockWords);
    return TOrbParser::SameWord(FSourceWord, Tail.UntilWord);
}

// "<" [except 'text' select] #A or #B ... ">": each alternative but the last
// on trial, the last strictly; the first that matches is taken. The later
// alternatives have been read all the same, and a malformed word among them
// is raised after the alternatives before it.
void TRuleEngine::MatchChoice(TRuleState& S, TRuleStep& Step) {
    bool chosen = false;
    const size_t count = Step.Alternatives.size();
    for (size_t i = 0; i < count && !chosen; ++i) {
        TRuleAlternative& alternative = Step.Alternatives[i];
        const bool last = Step.Closed && i + 1 == count;
        S.SubTrial = !last;
        S.SubPos = S.Probe;
        FNameHint = {&alternative.Name, &alternative.Line};
        P.ParseConstruction(*S.Text, S.SubPos, alternative.Name, S.SubTrial);
        if (last || S.SubTrial) {
            S.Probe = S.SubPos;
            chosen = true;
        }
    }
    if (Step.Fault) Raise(S, Step.Fault);
    S.RulePos = Step.Next;
    S.Committed = S.Probe;
}

// ---- the component's operations ----

bool TOrbParser::ParseConstruction(const std::string& Text, int& Position, const std::string& ConstructionName,
                                   bool& Trial) {
    return FRuleEngine->ParseConstruction(Text, Position, ConstructionName, Trial);
}

bool TOrbParser::ApplyRule(const std::string& Text, int& Position, const std::string& ConstructionName,
                           const std::string& RuleText, int& RulePosition, bool& Trial,
                           const std::string& ClosingWord) {
    return FRuleEngine->ApplyRule(Text, Position, ConstructionName, RuleText, RulePosition, Trial, ClosingWord);
}

}  // namespace orb
