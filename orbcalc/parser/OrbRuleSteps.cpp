// Decoding rule bodies into steps; see OrbRuleSteps.h.
#include "orbcalc/parser/OrbRuleSteps.h"

#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {

// What a rule word is checked against; indexes kExpect.
enum TRuleDecoder::TExpect : uint8_t {
    reSubName,
    reValueName,
    reColon,
    reValueType,
    reCloseParen,
    reCloseBracket,
    reWhile,
    reSeparator,
    reCloseBrace,
    reExceptString,
    reSelect,
    reAltHash,
    reOrClose,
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

bool IsSymbolOrWord(TWordType Kind) { return Kind == wtSymbol || Kind == wtWord; }

// A symbol of the notation is compared exactly, a word ignoring case.
bool IsSymbol(TWordType Kind, const std::string& Word, const char* Symbol) {
    return Kind == wtSymbol && Word == Symbol;
}
bool IsWord(TWordType Kind, const std::string& Word, const char* Text) {
    return Kind == wtWord && TOrbParser::SameWord(Word, Text);
}

bool Fits(const TExpectRow& Row, TWordType Kind, const std::string& Word) {
    if (Row.AltSymbol && IsSymbol(Kind, Word, Row.AltSymbol)) return true;
    if (Kind != Row.Kind) return false;
    if (!Row.Text) return true;
    return Kind == wtSymbol ? Word == Row.Text : TOrbParser::SameWord(Word, Row.Text);
}

TRuleFault RuleFault(std::string Msg, int Pos) { return {TRuleFault::Rule, std::move(Msg), Pos}; }
// The scanner fails on the rule word read at Pos.
TRuleFault ScannerFault(int Pos) { return {TRuleFault::Scanner, {}, Pos}; }

}  // namespace

TRuleFault ClosingBracketFault(const TRuleStep& Step) {
    const TExpectRow& row = kExpect[TRuleDecoder::reCloseBracket];
    if (Step.Unreadable) return Step.Fault;
    if (!Step.Found) return RuleFault(row.AtEnd, Step.WordEnd);
    if (!Fits(row, Step.Type, Step.Word))
        return RuleFault(row.Other + MessageWord(Step.Word) + "\" found.", Step.WordEnd);
    return {};
}

TRuleFault UnexpectedCommand(const std::string& Word, int Pos) {
    return RuleFault("Unexpected command \"" + MessageWord(Word) + "\"", Pos);
}

// Reads the word at Pos and moves Pos past it. A word the scanner fails on
// leaves Pos where it was, for the fault that reads it again.
bool TRuleDecoder::Read(int& Pos, TWord& Word) {
    int probe = Pos;
    try {
        FProbe.GetWord(FText, probe, Word.Type, Word.Text);
    } catch (const EParseException&) {
        FProbe.Messages.Clear();
        Word.Found = false;
        Word.Unreadable = true;
        return false;
    }
    Word.Unreadable = false;
    Word.Found = FParser.GetWord(FText, Pos, Word.Type, Word.Text);
    return Word.Found;
}

// Reads the next rule word at Pos and makes Fault unless it is What. The
// fault's position is just after the word read or, without Advance, the
// rule position before it; only with Advance Pos moves on.
bool TRuleDecoder::Expect(int& Pos, TExpect What, TWord& Word, TRuleFault& Fault, bool Advance) {
    const TExpectRow& row = kExpect[What];
    int pos = Pos;
    const bool found = Read(pos, Word);
    if (Word.Unreadable) {
        Fault = ScannerFault(Pos);
        return false;
    }
    if (Advance) Pos = pos;
    if (!found) Fault = RuleFault(row.AtEnd, Pos);
    else if (!Fits(row, Word.Type, Word.Text)) Fault = RuleFault(row.Other + MessageWord(Word.Text) + "\" found.", Pos);
    else return true;
    return false;
}

void TRuleDecoder::DecodeElement(int Pos, TRuleStep& Step) {
    Step = TRuleStep{};
    TWord first;
    int pos = Pos;
    Step.Found = Read(pos, first);
    Step.Unreadable = first.Unreadable;
    Step.Type = first.Type;
    Step.Word = std::move(first.Text);
    Step.WordEnd = pos;
    Step.Next = pos;
    if (Step.Unreadable) {
        Step.Op = TRuleOp::Fault;
        Step.Fault = ScannerFault(Pos);
        return;
    }
    if (!Step.Found) return;  // TRuleOp::End
    const bool symbolOrWord = IsSymbolOrWord(Step.Type);
    Step.ClosesOptional = symbolOrWord && TOrbParser::SameWord(Step.Word, "]");
    Step.ClosesBody = symbolOrWord && TOrbParser::SameWord(Step.Word, "while");
    if (IsWord(Step.Type, Step.Word, "lim")) Step.Op = TRuleOp::Lim;
    else if (Step.Type == wtString) Step.Op = TRuleOp::Literal;
    else if (IsSymbol(Step.Type, Step.Word, "#")) DecodeSub(Step);
    else if (IsSymbol(Step.Type, Step.Word, "(")) DecodeValue(Step);
    else if (IsSymbol(Step.Type, Step.Word, "[")) Step.Op = TRuleOp::Optional;
    else if (IsSymbol(Step.Type, Step.Word, "{")) Step.Op = TRuleOp::Repetition;
    else if (IsSymbol(Step.Type, Step.Word, "<")) DecodeChoice(Step);
    else {
        Step.Op = TRuleOp::Fault;
        Step.Fault = UnexpectedCommand(Step.Word, Step.WordEnd);
    }
}

// "#" name.
void TRuleDecoder::DecodeSub(TRuleStep& Step) {
    TWord name;
    if (!Expect(Step.Next, reSubName, name, Step.Fault)) {
        Step.Op = TRuleOp::Fault;
        return;
    }
    Step.Op = TRuleOp::Sub;
    Step.Name = std::move(name.Text);
}

// "(" name ":" type ")". A malformed name is raised at once; the rest only
// after a source word fitted the value, since that word is read first.
void TRuleDecoder::DecodeValue(TRuleStep& Step) {
    TWord word;
    if (!Expect(Step.Next, reValueName, word, Step.Fault)) {
        Step.Op = TRuleOp::Fault;
        return;
    }
    Step.Op = TRuleOp::Value;
    Step.Name = std::move(word.Text);
    Step.NameEnd = Step.Next;
    Expect(Step.Next, reColon, word, Step.Fault) && Expect(Step.Next, reValueType, word, Step.Fault) &&
        Expect(Step.Next, reCloseParen, word, Step.Fault);
}

// "<" [except 'text' select] #A or #B ... ">". The alternatives read before
// a malformed word are kept, so that they are tried before it is raised.
void TRuleDecoder::DecodeChoice(TRuleStep& Step) {
    Step.Op = TRuleOp::Choice;
    TWord word;
    int pos = Step.Next;
    if (!Read(pos, word)) {
        Step.Fault = word.Unreadable ? ScannerFault(Step.Next) : RuleFault(kExceptOrStatement, pos);
        return;
    }
    if (IsWord(word.Type, word.Text, "except")) {
        Step.Next = pos;
        if (!Expect(Step.Next, reExceptString, word, Step.Fault) || !Expect(Step.Next, reSelect, word, Step.Fault))
            return;
    }
    while (!Step.Closed) {
        TWord name;
        if (!Expect(Step.Next, reAltHash, word, Step.Fault) || !Expect(Step.Next, reSubName, name, Step.Fault) ||
            !Expect(Step.Next, reOrClose, word, Step.Fault))
            return;
        Step.Alternatives.push_back({std::move(name.Text), {}});
        Step.Closed = word.Type == wtSymbol;  // ">"
    }
}

// The tail is read from where the body stopped: "while" when the body ended
// at it. Faults after the separator are placed just after the separator, the
// one at "}" after an until argument just after that argument.
void TRuleDecoder::DecodeTail(int Pos, TRepetitionTail& Tail) {
    Tail = TRepetitionTail{};
    TWord word;
    int pos = Pos;
    if (!Expect(pos, reWhile, word, Tail.Fault) || !Expect(pos, reSeparator, word, Tail.Fault)) return;
    Tail.Separator = std::move(word.Text);
    const int afterSeparator = pos;
    if (Read(pos, word) && IsSymbol(word.Type, word.Text, "}")) {
        Tail.EndPos = pos;
        return;
    }
    if (word.Unreadable) {
        Tail.Fault = ScannerFault(afterSeparator);
        return;
    }
    if (!word.Found || !IsWord(word.Type, word.Text, "until")) {
        Tail.Fault = RuleFault(kCloseOrUntil, afterSeparator);
        return;
    }
    const int untilEnd = pos;
    if (!Read(pos, word)) {
        Tail.Fault = word.Unreadable ? ScannerFault(untilEnd) : RuleFault(kUntilArgument, afterSeparator);
        return;
    }
    if (IsWord(word.Type, word.Text, "KeyWord")) Tail.UntilKeyword = true;
    else if (word.Type == wtString) Tail.UntilWord = std::move(word.Text);
    else {
        Tail.Fault = RuleFault(kUntilArgument, afterSeparator);
        return;
    }
    if (Expect(pos, reCloseBrace, word, Tail.Fault, false)) Read(pos, word);
    Tail.EndPos = pos;
}

// Where the interpreter reads on after Step when nothing failed: inside an
// optional part or a repetition body, past any other element, past the tail
// after a body's "while". None (0) after a fault, which ends the stretch.
int TRuleDecoder::ChainNext(TRuleStep& Step) {
    switch (Step.Op) {
        case TRuleOp::End: return 0;
        case TRuleOp::Optional:
        case TRuleOp::Repetition:
        case TRuleOp::Lim:
        case TRuleOp::Literal: return Step.WordEnd;
        case TRuleOp::Fault:
            if (Step.ClosesOptional) return Step.WordEnd;
            if (!Step.ClosesBody) return 0;
            Step.Tail = std::make_unique<TRepetitionTail>();
            DecodeTail(Step.WordEnd - static_cast<int>(Step.Word.size()), *Step.Tail);
            return Step.Tail->Fault ? 0 : Step.Tail->EndPos;
        default: return Step.Fault ? 0 : Step.Next;
    }
}

void TRuleDecoder::Compile(TRuleProgram& Program) {
    Program.Steps.clear();
    // A step takes two characters or so ("[x"): room for that many up front
    // spares moving them while a long body is compiled.
    Program.Steps.reserve(FText.size() / 2 + 2);
    std::vector<int> stepAt(FText.size() + 2, -1);
    for (int pos = 1; pos >= 1 && static_cast<size_t>(pos) < stepAt.size() && stepAt[static_cast<size_t>(pos)] < 0;) {
        TRuleStep step;
        DecodeElement(pos, step);
        const int index = static_cast<int>(Program.Steps.size());
        stepAt[static_cast<size_t>(pos)] = index;
        // A closing word is read again from where it begins, by the owner of
        // the stretch it ends: the same word, found there too.
        if (step.ClosesOptional || step.ClosesBody) {
            const auto begins = static_cast<size_t>(step.WordEnd) - step.Word.size();
            if (stepAt[begins] < 0) stepAt[begins] = index;
        }
        pos = ChainNext(step);
        Program.Steps.push_back(std::move(step));
    }
    // Pointers only now that the steps stay where they are.
    Program.StepAt.assign(stepAt.size(), nullptr);
    for (size_t pos = 0; pos < stepAt.size(); ++pos)
        if (stepAt[pos] >= 0) Program.StepAt[pos] = &Program.Steps[static_cast<size_t>(stepAt[pos])];
}

}  // namespace orb
