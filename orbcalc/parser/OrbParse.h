// The parser component: the vocabulary of the language (keywords, operators,
// priorities, constants, rules), name identification, the conversion of an
// infix expression into postfix and prefix forms, and the rule interpreter
// that checks a script against grammar rules written as data.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orbcalc/parser/OrbParseDM.h"
#include "orbcalc/scanner/OrbSmpPrs.h"

namespace orb {

struct TCodePage;

// Kind of an identified name: 0 none, 1 operation, 2 constant, 3 method.
using TNameKind = uint8_t;

// Raised with "Exit" to end a rule application after a quiet failure;
// caught inside the interpreter, never seen by a caller of Parse.
class EParseByRuleException : public EOrbParserException { using EOrbParserException::EOrbParserException; };

class TOrbParser : public TOrbSimpleParser {
public:
    explicit TOrbParser(TComponent* AOwner);
    ~TOrbParser() override;

    // Word lists: words each preceded and followed by one space.
    std::string Keywords;
    std::string BlockWords;
    std::string EndWords;
    std::string TypeNames;
    std::string Operations;
    std::string Brackets;
    std::string UnaryOperations;
    // One word list per priority level, lowest first.
    TStringList PriorityLevels;
    std::string StartConstruction;
    // Grammar rules "Name= body", read at each application.
    TStringList Rules;
    std::string Constants;
    // The data module the rules are copied from; owned.
    std::unique_ptr<TDMParse> RuleModule;

    // Asked for every name that is neither an operator nor a constant:
    // true when the owner knows it as a method or variable.
    std::function<bool(const std::string& AName)> OnMethodIdentification;

    // ---- rule interpreter ----
    // Applies the rule of ConstructionName at Position; Trial in: try quietly,
    // out: false when the construction failed quietly.
    virtual bool ParseConstruction(const std::string& Text, int& Position, const std::string& ConstructionName,
                                   bool& Trial);
    // Applies a stretch of a rule body from RulePosition up to ClosingWord
    // ("" for the whole body, "]" or "while" for a nested part).
    virtual bool ApplyRule(const std::string& Text, int& Position, const std::string& ConstructionName,
                           const std::string& RuleText, int& RulePosition, bool& Trial,
                           const std::string& ClosingWord);
    // Checks Text against the rules from ConstructionName; true on a match,
    // otherwise one line in Messages and EParseException.
    virtual bool Parse(const std::string& Text, const std::string& ConstructionName);
    // Logs every word of Text with its kind into Messages.
    virtual void ListWords(const std::string& Text);

    // ---- expression conversion ----
    // Appends the postfix form of one expression starting at Position to
    // Output; Position ends after the last word consumed.
    //
    // For descendants: an argument of a named value is converted by a call
    // whose Output is the shared output of the whole conversion, already
    // holding everything converted before it, not a new empty string (see
    // ConvertMethodCall). An override must only append to Output, never read
    // or rewrite what stands there.
    virtual void ConvertExpression(const std::string& Text, int& Position, std::string& Output,
                                   const std::string& PendingOperator, bool InBrackets);
    // True when First binds more tightly than Second.
    virtual bool IsHigherPriority(const std::string& First, const std::string& Second);
    // The prefix form: the words of the postfix form in reverse order.
    virtual std::string ReverseWords(const std::string& Postfix);
    // Appends the item of a named value, with its argument list if one follows.
    //
    // For descendants: the arguments are converted, each by ConvertExpression,
    // in written order straight onto the end of Output, and a list of two or
    // more is turned into its last-first order only once the outermost list
    // on that output is complete, in one pass (so that nested lists are not
    // copied once per level). The postfix form is the same as if each
    // argument were converted into an output of its own and put in front of
    // the ones before it, but the text that ConvertExpression appends for an
    // argument is moved afterwards. A descendant that converts argument lists
    // differently overrides ConvertMethodCall as a whole, without calling
    // this one for the names it handles.
    virtual void ConvertMethodCall(const std::string& Name, const std::string& Text, int& Position,
                                   std::string& Output);

    // ---- names ----
    // Operation (1), constant (2) or, by the owner's answer, method (3).
    virtual bool IdentifyName(const std::string& Name, TNameKind& Kind);
    // Appends Name (trimmed) to Constants unless it is there already.
    virtual void AddConstant(const std::string& Name);
    // Takes every whole-word occurrence of Name (trimmed) out of Constants.
    virtual void RemoveConstant(const std::string& Name);

    // Equal ignoring case in the code page's sense; no trimming.
    static bool SameWord(std::string_view First, std::string_view Second);
    // Word (or adjacent words) in a word list, ignoring case; never allocates.
    static bool WordInList(std::string_view Word, std::string_view List);
    // Restores every table and re-reads Rules from RuleModule.
    void SetDefaultTables();
    // Level 1..5 of an operator by PriorityLevels; 0 for anything else.
    int PriorityOf(std::string_view Operator) const;

    // Deepest nesting of conversion calls (one per bracket pair, argument
    // list and rise in operator priority), counted across re-entrant
    // calculations; past it the conversion ends with the ParseError
    // "Expression nested too deeply". A level takes under 1 KB of stack in
    // an optimised build and under 3 KB with AddressSanitizer, so the limit
    // stays far inside an 8 MB stack.
    static constexpr int MaxConvertDepth = 1000;
    // Deepest nesting of rule applications; past it a RuleError ends the
    // check. A level costs at most about 300 bytes of stack in an optimised
    // build and about 450 (630 with clang) under AddressSanitizer, so the
    // limit stays far inside a thread's default 8 MB; a script nested 1000
    // blocks deep needs about 5000 levels.
    static constexpr int MaxRuleDepth = 6000;

protected:
    // Converts the expression at Position straight into its prefix form,
    // which Prefix (empty) receives: the same text as ReverseWords of the
    // postfix form that ConvertExpression gives, with Position, the errors
    // and the calls of IdentifyName, IsHigherPriority and ParseError as
    // ConvertExpression has them, but without the postfix form and the
    // second reading of it. For a caller whose class keeps the parser's own
    // GetWord, ConvertExpression, ConvertMethodCall and ReverseWords, and
    // only while ScansByDefault(): then it is known how GetWord reads the
    // postfix form back.
    void ConvertToPrefix(const std::string& Text, int& Position, std::string& Prefix);
    // Whether the scanner's character sets, MultiSymbols and SkipComments
    // are those of a new parser.
    bool ScansByDefault() const;

    int ConvertDepth = 0;
    int RuleDepth = 0;
    // Constructions applied per character of the text after which a check
    // remembers what each construction tried at a position gave, so that
    // rules which retry the same constructions over and over cannot take
    // exponential time. The outcome of a check is the same either way.
    int RuleMemoThreshold = 16;

private:
    // ---- rule interpreter helpers ----
    // The line of Rules a step's construction name was found at.
    struct TRuleLine {
        int Index = -1;
        uint64_t Generation = 0;
    };
    enum class TStepKind : uint8_t {
        Unknown,    // not decoded yet
        End,        // no word: the rule body ends
        Interpret,  // applied word by word: malformed, or its later words not all read yet
        Lim, Literal, Sub, Value, Optional, Repetition, Choice,
    };
    // The tail of a repetition: separator and until test, with the rule
    // positions it was read between.
    struct TRepetition {
        std::string Separator;
        std::string UntilWord;
        bool UntilKeyword = false;
        int WhilePos = 0;  // rule position of "while"
        int AfterPos = 0;  // rule position before the closing "}"
        int EndPos = 0;    // rule position after the closing "}"
    };
    // The element that starts at a rule position, decoded from the words
    // read there. Applying a rule then walks these instead of reading and
    // comparing its words again at every application. A step is decoded only
    // from words the interpreter has already read, so rule words are read,
    // and malformed ones reported, exactly when they were without it.
    struct TRuleStep {
        TStepKind Kind = TStepKind::Unknown;
        // False for a sub-construction, value or choice whose later words
        // have not all been read (or are malformed): decoded again next time.
        bool Final = false;
        // The first word of the element and whether it closes an optional
        // part or a repetition body; BracketSymbol: it is the symbol "]".
        TWordType Type = wtUnknown;
        bool ClosesOptional = false, ClosesBody = false, BracketSymbol = false;
        const std::string* Word = nullptr;
        int WordEnd = 0;    // rule position after the first word
        int NameEnd = 0;    // value: rule position after the value name
        int Next = 0;       // rule position after the whole element (not for an optional part)
        const std::string* Name = nullptr;  // the name of a sub-construction or value
        TRuleLine Line;                     // a sub-construction's line
        int AltFirst = 0, AltCount = 0;     // a choice's alternatives in TRuleBody::Alternatives
        // A repetition's tail once read; apart, so that steps stay small.
        std::unique_ptr<TRepetition> Tail;
    };
    // A rule body and the words read from it so far. Choices, repetitions
    // and retried constructions read the same rule words again and again;
    // a word read once at a position is taken from here the next time, the
    // same word GetWord gave, without scanning the body anew.
    struct TRuleBody {
        struct TReadWord {
            int End;  // the position GetWord left
            bool Found;
            TWordType Type;
            std::string Word;
        };
        std::string Text;
        std::vector<int> ReadAt;  // per position: index into Reads, or -1
        // Room for one record per position is reserved up front: the
        // records never move, so a word read can be pointed at.
        std::vector<TReadWord> Reads;
        // One step per position, sized up front so that steps never move.
        std::vector<TRuleStep> Steps;
        // The alternatives of the choices, each name with its line; a deque,
        // so that an alternative stays in place while more are added.
        struct TAlternative {
            const std::string* Name;
            TRuleLine Line;
        };
        std::deque<TAlternative> Alternatives;
    };
    // The scanner's settings that the words read from rule bodies depend on.
    struct TScannerSettings {
        TCharSet DigitChars, NumberChars, WordStartChars, WordChars, SymbolChars;
        std::string MultiSymbols;
        bool SkipComments = true;
        // Steps compare words ignoring case with the code page's upper case.
        const TCodePage* CodePage = nullptr;
        bool operator==(const TScannerSettings&) const = default;
    };
    // One rule application: positions, mode and the last rule word read.
    struct TRuleState {
        const std::string* Text = nullptr;
        const std::string* Name = nullptr;
        const std::string* RuleText = nullptr;
        TRuleBody* Body = nullptr;  // the body RuleText is, when it is one of Rules
        int Committed = 0;       // source position after the last element matched
        int Probe = 0;           // where the element under way reads the source
        int RulePos = 0;         // where the next rule word is read
        int SubPos = 0;          // source position handed to a choice's alternative
        bool Trial = false;      // a mismatch fails quietly; cleared by lim
        bool SubTrial = false;   // the mode handed to a nested application, and its answer
        TWordType WordType = wtUnknown;
        // The last rule word read: the body's record of it, or ReadWord
        // when it was read from a text that is no body of Rules.
        const std::string* Word = &ReadWord;
        std::string ReadWord;
        // The step of a text that is no body of Rules, read afresh each time.
        TRuleStep Scratch;

        TRuleState() = default;
        // A copy's Word would point at the original's ReadWord.
        TRuleState(const TRuleState&) = delete;
        TRuleState& operator=(const TRuleState&) = delete;
    };
    // The state of the applications lives here, one frame per level of rule
    // nesting, rather than on the stack: deep nesting then costs the stack
    // little, and the strings keep their capacity from one check to the next.
    struct TRuleFrame {
        TRuleState State;        // the application at this depth
        TRepetition Repetition;  // its repetition under way
        // The rule body applied one level deeper. A change of Rules while
        // it is applied retires it, so it stays until the check ends.
        TRuleBody* Body = nullptr;
        int BodyPos = 1;
    };
    // Each frame on the heap of its own, so that frames never move; a vector
    // of them is indexed faster than a deque.
    std::vector<std::unique_ptr<TRuleFrame>> FRuleFrames;
    // The bodies of the lines of Rules, made when a line is first applied,
    // and the line each construction name was found at. Both hold while
    // Rules and the scanner's settings stay as they were when they were made.
    std::vector<std::unique_ptr<TRuleBody>> FRuleBodies;
    // Bodies dropped by a change of Rules during a check, which frames may
    // still apply; freed when the next check starts.
    std::vector<std::unique_ptr<TRuleBody>> FRetiredBodies;
    std::unordered_map<std::string, int> FRuleLines;
    // Counts the times the bodies and lines were forgotten: a line kept
    // for a step's name holds while the count is the one it was kept at.
    uint64_t FRuleGeneration = 1;
    // The step whose name the next look-up is for, and where its line is
    // kept; set just before a step applies its construction.
    struct TNameHint {
        const std::string* Name = nullptr;
        TRuleLine* Line = nullptr;
    };
    TNameHint FNameHint;
    uint64_t FRulesChangeCount = 0;
    TScannerSettings FRulesScannerSettings;
    TScannerSettings ScannerSettings() const;
    // Forgets the bodies and lines when Rules or the scanner changed.
    void CheckRuleBodies(bool CheckScanner);
    TRuleBody* RuleBody(int Index) {
        return static_cast<size_t>(Index) < FRuleBodies.size() && FRuleBodies[static_cast<size_t>(Index)]
                   ? FRuleBodies[static_cast<size_t>(Index)].get()
                   : MakeRuleBody(Index);
    }
    TRuleBody* MakeRuleBody(int Index);
    void ForgetRuleBodies();
    TRuleBody* BodyOf(TRuleFrame& Caller, const std::string& RuleText);
    enum TRuleExpect : uint8_t;

    // What a construction tried at a position gave: where it ended, whether
    // it matched, and how many levels of nesting it went below its own.
    struct TRuleMemo {
        int EndPos;
        int Reach;
        bool Matched;
    };
    std::unordered_map<uint64_t, TRuleMemo> FRuleMemo;
    const std::string* FCheckText = nullptr;  // the text of the check under way
    int64_t FRuleCalls = 0;
    int64_t FRuleCallLimit = 0;
    int FPeakDepth = 0;  // deepest nesting reached since it was last set

    TRuleFrame& RuleFrame(int Depth) {
        return static_cast<size_t>(Depth) < FRuleFrames.size() ? *FRuleFrames[static_cast<size_t>(Depth)]
                                                               : AddRuleFrames(Depth);
    }
    TRuleFrame& AddRuleFrames(int Depth);
    void BeginRuleCheck(const std::string& Text);
    // The line of the first rule named Name (ignoring case); raises the rule
    // error of a missing construction when there is none or its body is blank.
    int FindRule(const std::string& Name);
    int LookUpRule(const std::string& Name);
    bool ApplyConstruction(const std::string& Text, int& Position, const std::string& Name, int Index, bool& Trial);
    bool ApplyRemembered(const std::string& Text, int& Position, const std::string& Name, int Index, bool& Trial);
    bool Remembering(const std::string& Text);
    bool Recall(int Index, int& Position, bool& Trial);
    void Remember(int Index, int Start, int End, bool Matched, int SavedPeak);
    bool ReadRuleWord(TRuleState& S, int& RulePos);
    bool RecordRuleWord(TRuleState& S, TRuleBody& Body, int& RulePos);
    void ExpectRuleWord(TRuleState& S, TRuleExpect What, bool Advance = true);
    bool ReadSourceWord(TRuleState& S);
    bool ElementMismatch(TRuleState& S, bool AtEnd);
    // The step at the rule position: decoded once per body, or, for a text
    // that is no body of Rules, made afresh from the word read there.
    TRuleStep& NextStep(TRuleState& S) {
        TRuleBody* const body = S.Body;
        if (body && S.RulePos >= 1 && static_cast<size_t>(S.RulePos) < body->Steps.size()) {
            TRuleStep& step = body->Steps[static_cast<size_t>(S.RulePos)];
            if (!step.Final) DecodeStep(S, *body, step);
            return step;
        }
        return ScratchStep(S);
    }
    TRuleStep& ScratchStep(TRuleState& S);
    static bool IsClosingStep(const TRuleStep& Step, const std::string& ClosingWord);
    static void FirstWordOfStep(TRuleStep& Step, bool Found, TWordType Type, const std::string& Word, int End);
    static const TRuleBody::TReadWord* ReadBefore(const TRuleBody& Body, int Pos);
    void DecodeStep(TRuleState& S, TRuleBody& Body, TRuleStep& Step);
    void DecodeChoice(TRuleBody& Body, TRuleStep& Step);
    bool ApplyStep(TRuleState& S, TRuleStep& Step);
    bool ApplyElement(TRuleState& S);
    bool MatchLiteral(TRuleState& S);
    bool MatchSubConstruction(TRuleState& S);
    bool MatchSubConstructionStep(TRuleState& S, TRuleStep& Step);
    bool MatchValue(TRuleState& S);
    bool MatchValueStep(TRuleState& S, const TRuleStep& Step);
    void MatchOptional(TRuleState& S);
    bool MatchRepetition(TRuleState& S, TRuleStep* Step);
    TRepetition& ReadRepetitionTail(TRuleState& S);
    void ReadRepetitionTail(TRuleState& S, TRepetition& R);
    bool RepetitionEndsBefore(TRuleState& S, const TRepetition& R);
    bool SeparatorFollows(TRuleState& S, const TRepetition& R);
    void MatchChoice(TRuleState& S);
    void MatchChoiceStep(TRuleState& S, TRuleStep& Step);

    // The last source word read; only held while one element is matched.
    std::string FSourceWord;
    TWordType FSourceType = wtUnknown;

    // ---- operator priorities ----
    // The level of each operator PriorityOf was asked for, kept while
    // PriorityLevels and the code page stay as they were: the conversion
    // asks twice per operator, and searching every level line each time
    // cost a sixth of a short calculation.
    struct TPriorityCache {
        uint64_t Changes = 0;
        const TCodePage* CodePage = nullptr;  // none yet: the first look-up fills it
        std::array<int, 256> Single{};        // per one-character word: level + 1, or 0 when not known yet
        std::vector<std::pair<std::string, int>> Words;  // longer words and their levels
    };
    mutable TPriorityCache FPriorities;
    // PriorityOf for what the cache does not answer at once.
    int RememberedPriority(std::string_view Operator) const;
    // The level by a search of PriorityLevels.
    int SearchPriority(std::string_view Operator) const;

    // ---- expression conversion: the steps of one ConvertExpression call ----
    // The output ConvertToPrefix fills: every item written on it is the
    // prefix form of its words with all characters last first.
    std::string* FPrefixOutput = nullptr;
    struct TPrefixScope;
    // Whether a word of one character is in a word list, remembered per
    // character while the list and the code page stay as they were: most
    // words of an expression are one character, and comparing the list with
    // the copy the answers came from costs half a search of it.
    struct TListMemo {
        std::string List;
        const TCodePage* CodePage = nullptr;  // none yet: the first look-up fills it
        std::array<int8_t, 256> Single{};     // per character: 1 in the list, 0 not, -1 not known yet
    };
    TListMemo FOperationsMemo, FBracketsMemo, FUnaryMemo, FKeywordsMemo;
    // WordInList, with the answers for one character remembered in Memo.
    static bool InList(TListMemo& Memo, const std::string& Word, const std::string& List);
    static bool LookUpInList(TListMemo& Memo, const std::string& Word, const std::string& List);
    struct TConvertState;
    enum class TConvertStep { Next, Stop };
    TConvertStep ConvertWord(TConvertState& S);
    TConvertStep ConvertOperatorWord(TConvertState& S, bool IsBracket);
    TConvertStep ConvertTwoOperandOperator(TConvertState& S);
    void ConvertOperand(TConvertState& S);
    void FinishExpression(TConvertState& S, bool TextEnded);
    // Arguments are converted in written order straight onto the end of the
    // output; the order of each list of two or more is turned round only
    // when the outermost list on that output is complete, in one pass over
    // it, so that no text is moved once per level of nesting.
    struct TArgList {
        size_t Start = 0;               // where the first argument begins in the output
        std::vector<size_t> Ends;       // where each argument ends
        std::vector<TArgList> Children; // lists of two or more nested in it, in written order
        // Appends the arguments, last first, each with its nested lists in
        // their final order, taking the text from the output as written.
        void Render(const std::string& Output, std::string& Out) const;
        // Puts the list into its final order where it stands in Output.
        void RenderInPlace(std::string& Output) const;
    };
    struct TArgListScope;
    std::string* FArgOutput = nullptr;  // the output of the outermost list being converted
    std::vector<TArgList> FArgLists;    // its complete lists that no enclosing list holds yet
    // Converts the arguments after "(" and returns their count; records a
    // list of two or more for reordering.
    int ConvertArguments(const std::string& Text, int& Position, std::string& Output, TWordType& WordType,
                         std::string& Word);
    // ConvertArguments for a list that no other list on Output encloses:
    // afterwards every recorded list is in its final order.
    int ConvertOutermostArguments(const std::string& Text, int& Position, std::string& Output,
                                  TWordType& WordType, std::string& Word);
    void RecordArgList(TArgList List);
    enum class TConvertError { OperandExpected, OperationExpected, ClosingBracketExpected, UnexpectedEnd,
                               CommaExpected, NestedTooDeeply };
    // The one way the conversion reports an error; Found is the word named
    // by CommaExpected.
    [[noreturn]] void ConvertError(TConvertError Error, const std::string& Text, int Position,
                                   std::string_view Found = {});
};

}  // namespace orb
