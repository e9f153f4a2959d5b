// The rule interpreter behind TOrbParser: the state of a check, the rule
// bodies compiled into steps, and the remembered tries. The component's
// virtual operations (ParseConstruction, ApplyRule, GetWord, ParseError,
// RuleError) are called back through it wherever the interpreter uses them,
// so a descendant that replaces one sees it called as it would be without
// the compiled steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "orbcalc/parser/OrbRuleSteps.h"
#include "orbcalc/scanner/OrbSmpPrs.h"

namespace orb {

class TOrbParser;
struct TCodePage;

class TRuleEngine {
public:
    explicit TRuleEngine(TOrbParser& Parser);
    ~TRuleEngine();
    TRuleEngine(const TRuleEngine&) = delete;
    TRuleEngine& operator=(const TRuleEngine&) = delete;

    // The base operations of the component, with its parameters.
    bool ParseConstruction(const std::string& Text, int& Position, const std::string& Name, bool& Trial);
    bool ApplyRule(const std::string& Text, int& Position, const std::string& Name, const std::string& RuleText,
                   int& RulePosition, bool& Trial, const std::string& ClosingWord);
    // Raises the source mismatch of a word found at Position where the text
    // should end; blanks and comments may stand there.
    void RequireTextEnd(const std::string& Text, int Position);

private:
    // One rule application: positions, mode, and the body it reads.
    struct TRuleState {
        const std::string* Text = nullptr;
        const std::string* Name = nullptr;
        const std::string* RuleText = nullptr;
        TRuleProgram* Program = nullptr;  // RuleText compiled, when it is a body of Rules
        int Committed = 0;                // source position after the last element matched
        int Probe = 0;                    // where the element under way reads the source
        int RulePos = 0;                  // where the next rule word is read
        int SubPos = 0;                   // source position handed to a choice's alternative
        bool Trial = false;               // a mismatch fails quietly; cleared by lim
        bool SubTrial = false;            // the mode handed to a nested application, and its answer
    };
    // The state of the applications lives here, one frame per level of rule
    // nesting, rather than on the stack: deep nesting then costs the stack
    // little, and the strings keep their capacity from one check to the next.
    // The frames form a chain, each made the first time its depth is reached.
    struct TRuleFrame {
        TRuleState State;
        std::unique_ptr<TRuleFrame> Deeper;
        // The body applied one level deeper. A change of Rules while it is
        // applied retires it, so it stays until the check ends.
        TRuleProgram* Program = nullptr;
        int BodyPos = 1;
        // Steps decoded afresh: the element under way, a closing word, a tail.
        TRuleStep Fresh;
        TRuleStep FreshClose;
        TRepetitionTail FreshTail;
    };
    // The scanner's settings that the words read from rule bodies depend on.
    struct TScannerSettings {
        TCharSet DigitChars, NumberChars, WordStartChars, WordChars, SymbolChars;
        std::string MultiSymbols;
        bool SkipComments = true;
        TReadingOptions Reading;
        const TCodePage* CodePage = nullptr;  // steps compare words ignoring case by it
        bool operator==(const TScannerSettings&) const = default;
    };
    // What a construction tried at a position gave: where it ended, whether
    // it matched, and how many levels of nesting it went below its own.
    struct TRuleMemo {
        int EndPos;
        int Reach;
        bool Matched;
    };
    // The step whose name the next look-up is for, and where its line is
    // kept; set just before a step applies its construction.
    struct TNameHint {
        const std::string* Name = nullptr;
        TRuleLine* Line = nullptr;
    };

    // ---- a check, and the bodies of Rules ----
    void BeginCheck(const std::string& Text);
    TScannerSettings ScannerSettings() const;
    void CheckPrograms(bool AtCheckStart);
    void SetProbeScanner();
    void ForgetPrograms();
    TRuleProgram* ProgramOf(int Index) {
        const auto i = static_cast<size_t>(Index);
        return i < FPrograms.size() && FPrograms[i] ? FPrograms[i].get() : MakeProgram(Index);
    }
    TRuleProgram* MakeProgram(int Index);
    TRuleProgram* ProgramRead(TRuleFrame& Caller, const std::string& RuleText);
    TRuleFrame& DeeperFrame(TRuleFrame& F) { return F.Deeper ? *F.Deeper : AddFrame(F); }
    TRuleFrame& AddFrame(TRuleFrame& F);
    int FindRule(const std::string& Name);
    int LookUpRule(const std::string& Name);
    bool ApplyConstruction(const std::string& Text, int& Position, const std::string& Name, int Index, bool& Trial);

    // ---- remembered tries ----
    bool Remembering(const std::string& Text);
    bool ApplyRemembered(const std::string& Text, int& Position, const std::string& Name, int Index, bool& Trial);
    bool Recall(int Index, int& Position, bool& Trial);
    void Remember(int Index, int Start, int End, bool Matched, int SavedPeak);

    // ---- steps ----
    // The step at Pos of the application's body: compiled, or decoded into Fresh.
    TRuleStep& StepAt(TRuleFrame& F, int Pos, TRuleStep& Fresh) {
        if (F.State.Program)
            if (TRuleStep* step = F.State.Program->At(Pos)) return *step;
        return DecodeFresh(F, Pos, Fresh);
    }
    TRuleStep& DecodeFresh(TRuleFrame& F, int Pos, TRuleStep& Fresh);
    bool ApplyStep(TRuleFrame& F, TRuleStep& Step);
    [[noreturn]] void Raise(const TRuleState& S, const TRuleFault& Fault);
    bool ReadSourceWord(TRuleState& S);
    bool ElementMismatch(const TRuleState& S, const std::string& Expected, bool AtEnd);
    bool MatchLiteral(TRuleState& S, const std::string& Literal);
    bool MatchSub(TRuleState& S, TRuleStep& Step);
    bool MatchValue(TRuleState& S, const TRuleStep& Step);
    void MatchOptional(TRuleFrame& F);
    bool MatchRepetition(TRuleFrame& F);
    const TRepetitionTail& TailAt(TRuleFrame& F, int Pos);
    bool RepetitionEndsBefore(TRuleState& S, const TRepetitionTail& Tail);
    bool SeparatorFollows(TRuleState& S, const TRepetitionTail& Tail);
    void MatchChoice(TRuleState& S, TRuleStep& Step);

    TOrbParser& P;
    // Reads rule words beside the component's GetWord to learn, without a
    // logged line, where the scanner fails on a rule text.
    TOrbSimpleParser FProbeScanner;
    TRuleFrame FRoot;           // the frame of depth 0, where a check starts
    TRuleFrame* FTop = &FRoot;  // the frame of the current depth
    // The compiled bodies of the lines of Rules, made when a line is first
    // applied, and the line each construction name was found at. Both hold
    // while Rules and the scanner's settings stay as they were.
    std::vector<std::unique_ptr<TRuleProgram>> FPrograms;
    // Bodies dropped by a change of Rules during a check, which frames may
    // still apply; freed when the next check starts.
    std::vector<std::unique_ptr<TRuleProgram>> FRetired;
    std::unordered_map<std::string, int> FRuleLines;
    // Counts the times the bodies and lines were forgotten: a line kept for
    // a step's name holds while the count is the one it was kept at.
    uint64_t FGeneration = 1;
    TNameHint FNameHint;
    uint64_t FRulesChangeCount = 0;
    TScannerSettings FSettings;
    bool FCompiled = true;  // the programs hold steps (the component's switch at the check's start)

    std::unordered_map<uint64_t, TRuleMemo> FMemo;
    const std::string* FCheckText = nullptr;  // the text of the check under way
    int64_t FCalls = 0;
    int64_t FCallLimit = 0;
    int FPeakDepth = 0;  // deepest nesting reached since it was last set

    // The last source word read; only held while one element is matched.
    std::string FSourceWord;
    TWordType FSourceType = wtUnknown;
};

}  // namespace orb
