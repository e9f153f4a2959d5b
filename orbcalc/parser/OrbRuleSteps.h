// Rule bodies decoded into steps. A step is one element of a body with all
// its words read and checked up front; a word that is not well formed
// becomes a fault kept in the step, which the interpreter raises only when it
// reaches the place where reading word by word would have met that word. So
// a body is decoded once, and its errors still come in the order, and at the
// moment, of a reading that goes word by word.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orbcalc/scanner/OrbSmpPrs.h"

namespace orb {

class TOrbParser;

// The line of Rules a construction name was found at, kept beside the name
// while Rules stays as it was (Generation).
struct TRuleLine {
    int Index = -1;
    uint64_t Generation = 0;
};

// A malformed rule word: a rule error with its message and rule position, or
// the scanner's own error (an unclosed string), raised by reading the rule
// text again at Pos so that the scanner reports it in its own words.
struct TRuleFault {
    enum TKind : uint8_t { None, Rule, Scanner };
    TKind Kind = None;
    std::string Msg;
    int Pos = 0;
    explicit operator bool() const { return Kind != None; }
};

enum class TRuleOp : uint8_t {
    End,         // no word: the body, or the stretch of it, has matched
    Lim,         // the rest of the stretch is certain
    Literal,     // Word: a quoted text
    Sub,         // "#" Name
    Value,       // "(" Name ":" type ")"
    Optional,    // "[": its inside starts at WordEnd
    Repetition,  // "{": its body starts at WordEnd
    Choice,      // "<" ... ">"
    Fault,       // a word that starts no element, or a malformed head: raises Fault
};

// "while" 'separator' ["until" (KeyWord | 'word')] "}" after a repetition's
// body, read after its first pass; Fault is raised then.
struct TRepetitionTail {
    std::string Separator;
    std::string UntilWord;
    bool UntilKeyword = false;
    int EndPos = 0;  // rule position after "}"
    TRuleFault Fault;
};

struct TRuleAlternative {
    std::string Name;
    TRuleLine Line;
};

struct TRuleStep {
    TRuleOp Op = TRuleOp::End;
    // The element's first word as GetWord read it, and where it ended.
    bool Found = false;       // false at the end of the body
    bool Unreadable = false;  // the scanner fails on it: Op is Fault
    TWordType Type = wtUnknown;
    std::string Word;
    int WordEnd = 0;
    // Whether the first word ends an optional part ("]") or a repetition
    // body ("while"): compared once here rather than at every application.
    bool ClosesOptional = false;
    bool ClosesBody = false;
    int Next = 0;      // after the whole element: Sub, Value, Choice
    std::string Name;  // Sub: the construction; Value: the value name
    int NameEnd = 0;   // Value: after the value name
    TRuleLine Line;    // Sub: the line Name was last found at
    std::vector<TRuleAlternative> Alternatives;
    bool Closed = false;  // Choice: ">" ends it, so its last alternative is strict
    // Fault: raised at once. Value: after a source word fitted it. Choice:
    // after the well-formed alternatives before it.
    TRuleFault Fault;
    std::unique_ptr<TRepetitionTail> Tail;  // a "while" word: the tail it starts
};

// A rule body compiled once: the steps, found by the rule position they
// start at. Positions the compiled chain does not reach (after a malformed
// element, or where a descendant sends the interpreter) have no step and are
// decoded afresh.
struct TRuleProgram {
    std::string Text;
    std::vector<TRuleStep> Steps;
    std::vector<TRuleStep*> StepAt;  // per rule position: the step there, or null

    TRuleStep* At(int Pos) {
        // Position 0 has no step, and a negative one compares as too large.
        return static_cast<size_t>(Pos) < StepAt.size() ? StepAt[static_cast<size_t>(Pos)] : nullptr;
    }
};

// The fault of a rule whose optional part does not end in "]" where the
// step Step begins (an empty fault when it does).
TRuleFault ClosingBracketFault(const TRuleStep& Step);
// The fault of a rule word that starts no element.
TRuleFault UnexpectedCommand(const std::string& Word, int Pos);

// Decodes the elements of one rule text. Words are read with the
// component's GetWord; whether the scanner would fail on a word is found
// first with a scanner of the same settings that logs nowhere, so decoding
// never raises and the failure becomes a fault in its place.
class TRuleDecoder {
public:
    TRuleDecoder(TOrbParser& Parser, TOrbSimpleParser& Probe, const std::string& Text)
        : FParser(Parser), FProbe(Probe), FText(Text) {}
    // The element that starts at Pos.
    void DecodeElement(int Pos, TRuleStep& Step);
    // The tail of a repetition whose body stopped at Pos.
    void DecodeTail(int Pos, TRepetitionTail& Tail);
    // Every element the interpreter reaches from the start of a well-formed
    // stretch, each decoded once.
    void Compile(TRuleProgram& Program);
    // What a rule word is checked against (OrbRuleSteps.cpp).
    enum TExpect : uint8_t;

private:
    struct TWord {
        bool Found = false;
        bool Unreadable = false;
        TWordType Type = wtUnknown;
        std::string Text;
    };
    bool Read(int& Pos, TWord& Word);
    bool Expect(int& Pos, TExpect What, TWord& Word, TRuleFault& Fault, bool Advance = true);
    void DecodeSub(TRuleStep& Step);
    void DecodeValue(TRuleStep& Step);
    void DecodeChoice(TRuleStep& Step);
    int ChainNext(TRuleStep& Step);

    TOrbParser& FParser;
    TOrbSimpleParser& FProbe;
    const std::string& FText;
};

}  // namespace orb
