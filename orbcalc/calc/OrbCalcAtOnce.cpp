// The fast way of a one-shot Calculate: a text of numbers, the variables of
// DefineVariable, the built-ins of MathFunctions, + - * / ^, unary - and
// brackets, calculated as it is read, in one pass, without a prefix form
// that is written and read again. It follows the conversion step by step
// (ConvertExpression's pending and unary operators, its priorities, powers
// from the right when the reading says so) and applies each operator where
// the conversion would write it, so that the values are those of the plain
// way, which is its twin: the tests compare the two on many texts. Its
// values are numbers only, and nothing in it asks the owner or a handler, so
// giving up half-way changes nothing: on anything else (another word or
// symbol, a string, an owner's name, any error) it gives up and Calculate
// takes the plain way, which gives the value or raises the error.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "orbcalc/calc/OrbCalcEngine.h"
#include "orbcalc/calc/OrbCalcFunctions.h"
#include "orbcalc/calc/OrbCalcOperators.h"
#include "orbcalc/platform/StackRoom.h"

namespace orb::calc {

namespace {

bool SameLines(const TStringList& A, const TStringList& B) {
    if (A.Count() != B.Count()) return false;
    for (int i = 0; i < A.Count(); ++i)
        if (A[i] != B[i]) return false;
    return true;
}

// A new parser, whose tables are the ones the fast way knows.
const TOrbParser& DefaultParser() {
    static const TOrbParser defaults(nullptr);
    return defaults;
}

// LevelsChecked is the change count of PriorityLevels when they were last
// found to be the default ones (their lines are compared once per change).
bool TablesByDefault(const TOrbParser& Parser, uint64_t& LevelsChecked) {
    const TOrbParser& defaults = DefaultParser();
    if (LevelsChecked != Parser.PriorityLevels.ChangeCount()) {
        if (!SameLines(Parser.PriorityLevels, defaults.PriorityLevels)) return false;
        LevelsChecked = Parser.PriorityLevels.ChangeCount();
    }
    return Parser.Operations == defaults.Operations && Parser.Brackets == defaults.Brackets &&
           Parser.UnaryOperations == defaults.UnaryOperations && Parser.Constants == defaults.Constants &&
           Parser.Keywords == defaults.Keywords;
}

char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// Whether Name is one of the default tables' keywords, operator words and
// constants, which the conversion and the calculator read otherwise than as
// names, compared ignoring case. A name with a character beyond ASCII is
// taken for one: its folding is the code page's. The fast way gives up at
// such a name.
bool IsReservedWord(const std::string& Name) {
    // By length: most names have no reserved word of their length at all.
    constexpr size_t kLongest = 16;
    using TByLength = std::array<std::vector<std::string>, kLongest + 1>;
    static const TByLength reserved = [] {
        TByLength words;
        const TOrbParser& defaults = DefaultParser();
        for (const std::string* list : {&defaults.Keywords, &defaults.Operations, &defaults.Constants}) {
            std::string word;
            for (const char c : *list + " ") {
                if (c != ' ') {
                    word += AsciiLower(c);
                } else {
                    if (!word.empty() && word.size() <= kLongest) words[word.size()].push_back(word);
                    word.clear();
                }
            }
        }
        return words;
    }();
    for (const char c : Name)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    if (Name.size() > kLongest) return false;
    for (const std::string& word : reserved[Name.size()]) {
        size_t i = 0;
        while (i < word.size() && AsciiLower(Name[i]) == word[i]) ++i;
        if (i == word.size()) return true;
    }
    return false;
}

// The operators of one character the fast way applies, with their levels
// in the default priority table and their rows in the operator table.
struct TQuickOperator {
    int Level = 0;  // 0: none of them
    int Row = -1;
};
using TQuickOperators = std::array<TQuickOperator, 128>;
const TQuickOperators& QuickOperators() {
    static const TQuickOperators table = [] {
        TQuickOperators operators{};
        for (const char symbol : {'+', '-', '*', '/', '^'}) {
            const std::string name(1, symbol);
            operators[static_cast<unsigned char>(symbol)] = {DefaultParser().PriorityOf(name), OperatorRowOf(name, 2)};
        }
        return operators;
    }();
    return table;
}
int NegateRow() {
    static const int row = OperatorRowOf("-", 1);
    return row;
}

}  // namespace

// One pass over the text; the members mirror the conversion's state. Giving
// up is a return value all the way out, not an exception: a text with an
// owner's name gives up at every calculation.
class TAtOnce {
public:
    TAtOnce(TEngine& Engine, TOrbCalcExpression& Calc, const std::string& Text, TSideValues& Side)
        : FEngine(Engine), FCalc(Calc), FText(Text), FSide(Side) {}

    // Whether an error came out of a checkpoint (a cancellation, the
    // owner's OnProgress): that one is the calculation's, not the text's.
    bool CheckpointFailed = false;

    // The value of the whole text; false when it is not the fast way's. An
    // error met on the way is raised.
    bool Run(Variant& Value) {
        int position = 1;
        if (Expression(position, 0, false) != TEnd::TextEnd || FDepth != 1 || !FEngine.NothingFollows(FText, position))
            return false;
        Value = FValues[0].Take(FSide);
        return true;
    }

private:
    enum class TEnd { TextEnd, Stopped, GiveUp };
    struct TWord {
        TWordType Type = wtUnknown;
        std::string Text;
        int Next = 0;  // the position after it
        bool Read = false;
    };

    TWord Read(int Position) {
        TWord word;
        word.Next = Position;
        word.Read = FCalc.GetWord(FText, word.Next, word.Type, word.Text);
        return word;
    }
    // The operator of a symbol word; nullptr when it is none of the fast way's.
    const TQuickOperator* OperatorOf(const TWord& Word) const {
        if (Word.Type != wtSymbol || Word.Text.size() != 1) return nullptr;
        const unsigned char c = static_cast<unsigned char>(Word.Text[0]);
        return c < 128 && FOperators[c].Level ? &FOperators[c] : nullptr;
    }
    static bool IsSymbol(const TWord& Word, char C) {
        return Word.Type == wtSymbol && Word.Text.size() == 1 && Word.Text[0] == C;
    }
    const TQuickOperator& Of(char Operator) const { return FOperators[static_cast<unsigned char>(Operator)]; }

    // ConvertExpression: reads one expression from Position, whose right
    // operand of Given (an operator, 0 for none) it is; Position ends after
    // the last word taken.
    TEnd Expression(int& Position, char Given, bool InBrackets) {
        if (++FNesting > kMaxNesting) return TEnd::GiveUp;
        char pending = Given;
        bool operandDone = false, unary = false;
        int p = Position;
        for (;;) {
            const TWord word = Read(p);
            if (!word.Read) {
                if (!operandDone || unary || InBrackets || (pending && !Apply(pending))) return TEnd::GiveUp;
                Position = p;
                --FNesting;
                return TEnd::TextEnd;
            }
            if (IsSymbol(word, '(')) {
                if (operandDone) return TEnd::GiveUp;
                p = word.Next;
                if (Expression(p, 0, true) != TEnd::Stopped) return TEnd::GiveUp;
                operandDone = true;
                if (!AfterOperand(p, unary)) return TEnd::GiveUp;
            } else if (IsSymbol(word, ')') || IsSymbol(word, ',')) {
                // A comma ends an argument, as a closing bracket ends what
                // is inside brackets; each is left for the caller, except
                // the bracket that closes this expression.
                if (!operandDone || (InBrackets && word.Text[0] == ',') || (pending && !Apply(pending)))
                    return TEnd::GiveUp;
                if (InBrackets) p = word.Next;
                break;
            } else if (const TQuickOperator* op = OperatorOf(word)) {
                const char symbol = word.Text[0];
                if (!operandDone && !unary && symbol == '-') {
                    unary = true;
                } else if (!operandDone) {
                    return TEnd::GiveUp;
                } else if (!pending) {
                    pending = symbol;
                    operandDone = false;
                } else if (op->Level > Of(pending).Level || (FCalc.Reading.Powers && symbol == '^' && pending == '^')) {
                    // A higher operator owns the right operand: a nested expression.
                    p = word.Next;
                    if (Expression(p, symbol, false) == TEnd::GiveUp) return TEnd::GiveUp;
                    Position = p;
                    continue;
                } else {
                    if (!Apply(pending)) return TEnd::GiveUp;
                    // Converting the right operand of an operator: the caller reads this one again.
                    if (Given) break;
                    pending = symbol;
                    operandDone = false;
                }
                p = word.Next;
            } else {
                if (operandDone) return TEnd::GiveUp;
                operandDone = true;
                p = Operand(word);
                if (p < 0 || !AfterOperand(p, unary)) return TEnd::GiveUp;
            }
            Position = p;
        }
        Position = p;
        --FNesting;
        return TEnd::Stopped;
    }

    // UnaryAfterOperand: a unary - applies to the operand just read, or,
    // reading powers, to the power of it that follows.
    bool AfterOperand(int& Position, bool& Unary) {
        if (!Unary) return true;
        if (FCalc.Reading.Powers) {
            const TWord next = Read(Position);
            if (next.Read && IsSymbol(next, '^')) {
                Position = next.Next;
                if (Expression(Position, '^', false) == TEnd::GiveUp) return false;
            }
        }
        Unary = false;
        if (FDepth < 1) return false;
        TPackedValue& top = FValues[FDepth - 1];
        top = ApplyOperator(kOperatorRows[FNegateRow], top, top, FSide);
        Counted();
        return true;
    }

    // A number, a variable, or a built-in with its argument; the position
    // after it, or -1 to give up.
    int Operand(const TWord& Word) {
        if (Word.Type == wtInteger || Word.Type == wtFloat)
            return Push(TPackedValue::Of(FEngine.ReadLiteral(FText, Word.Next, Word.Type, Word.Text), FSide))
                       ? Word.Next
                       : -1;
        if (Word.Type != wtWord || IsReservedWord(Word.Text)) return -1;
        // A variable called as a function gives up at its bracket, which
        // then follows an operand: no need to look for it here.
        if (const double* address = FCalc.VariableAddress(Word.Text))
            return Push(TPackedValue::OfDouble(*address, FSide)) ? Word.Next : -1;
        const TWord open = Read(Word.Next);
        const bool call = open.Read && IsSymbol(open, '(');
        // The owner is asked before the built-ins: a name it may know is not the fast way's.
        const TBuiltInFunction* builtIn =
            FCalc.MathFunctions && !FCalc.OnMethodIdentification ? FindBuiltIn(Word.Text) : nullptr;
        if (!builtIn) return -1;
        if (!call) {
            if (builtIn->MinArgs > 0) return -1;
            return Push(TPackedValue::Of(builtIn->Apply(Variant(), 0), FSide)) ? Word.Next : -1;
        }
        return Call(*builtIn, open.Next);
    }
    // A built-in of one number with its one argument, converted as the
    // conversion converts an argument, from Position.
    int Call(const TBuiltInFunction& BuiltIn, int Position) {
        if (!BuiltIn.OfDouble || Expression(Position, 0, false) != TEnd::Stopped) return -1;
        const TWord close = Read(Position);
        if (!IsSymbol(close, ')') || FDepth < 1) return -1;
        TPackedValue& top = FValues[FDepth - 1];
        if (!top.IsDouble() && !top.IsInteger()) return -1;
        top = TPackedValue::OfDouble(BuiltIn.OfDouble(top.IsDouble() ? top.Double() : top.Integer()), FSide);
        Counted();
        return close.Next;
    }

    // An item of the prefix form done: the evaluation's checkpoints come
    // where the interpreter's would, so a text of any length may pass.
    void Counted() {
        if (--FEngine.FStepsToCheckpoint != 0) return;
        try {
            FEngine.Checkpoint();
        } catch (...) {
            CheckpointFailed = true;
            throw;
        }
    }
    bool Push(TPackedValue Value) {
        if (FDepth == FValues.size()) return false;
        FValues[FDepth++] = Value;
        Counted();
        return true;
    }
    // A two-operand operator on the two values on top, the right one last;
    // false unless it gives a number.
    bool Apply(char Operator) {
        if (FDepth < 2) return false;
        const TPackedValue right = FValues[--FDepth];
        TPackedValue& left = FValues[FDepth - 1];
        left = ApplyOperator(kOperatorRows[Of(Operator).Row], right, left, FSide);
        Counted();
        return left.IsDouble() || left.IsInteger();
    }

    // Nesting beyond this is left to the plain way.
    static constexpr int kMaxNesting = 64;
    TEngine& FEngine;
    TOrbCalcExpression& FCalc;
    const std::string& FText;
    TSideValues& FSide;
    const TQuickOperators& FOperators = QuickOperators();
    const int FNegateRow = NegateRow();
    std::array<TPackedValue, 64> FValues{};
    size_t FDepth = 0;
    int FNesting = 0;
};

bool TEngine::CalculateAtOnce(const std::string& Text, Variant& Value) {
    // With an owner to ask and neither variables nor built-ins of its own,
    // only a text without names is the fast way's: the bodies of user
    // functions, which call each other, are spared a start that gives up.
    if (FCalc.OnMethodIdentification && FCalc.FVariables.empty() && !FCalc.MathFunctions &&
        std::any_of(Text.begin(), Text.end(), [this](char C) { return FCalc.WordStartChars.Contains(C); }))
        return false;
    // It counts a level of nesting as the evaluation of a prefix form does;
    // at the limit the plain way raises the error.
    if (FEvalDepth >= TOrbCalcExpression::MaxCalcDepth || (FEvalDepth > 0 && !StackRoomLeft()) || !Direct() ||
        !FCalc.ScansByDefault() || !TablesByDefault(FCalc, FDefaultLevelsChecked))
        return false;
    const int logged = FCalc.Messages.Count();
    TEvalStacks& stacks = Borrow();
    const auto giveBack = GiveBackAtExit(stacks);
    TAtOnce pass(*this, FCalc, Text, stacks.Side);
    try {
        return pass.Run(Value);
    } catch (...) {
        if (pass.CheckpointFailed) throw;
        // An error of the text: the plain way raises it where it belongs.
        // Reading logs a malformed word, which the plain way logs again.
        while (FCalc.Messages.Count() > logged) FCalc.Messages.Delete(FCalc.Messages.Count() - 1);
        return false;
    }
}

}  // namespace orb::calc
