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
#include <array>
#include <string_view>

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

// The tables the fast way knows: those of a new parser.
bool TablesByDefault(const TOrbParser& Parser) {
    static const TOrbParser defaults(nullptr);
    return Parser.Operations == defaults.Operations && Parser.Brackets == defaults.Brackets &&
           Parser.UnaryOperations == defaults.UnaryOperations && Parser.Constants == defaults.Constants &&
           Parser.Keywords == defaults.Keywords && SameLines(Parser.PriorityLevels, defaults.PriorityLevels);
}

// The operators of one character the fast way applies, their levels in the
// default priority table, and their rows.
struct TQuickOperator {
    int Level = 0;  // 0: none of them
    int Row = -1;
};
constexpr std::array<TQuickOperator, 128> QuickOperators() {
    std::array<TQuickOperator, 128> table{};
    table['+'] = {3, 2};
    table['-'] = {3, 3};
    table['*'] = {4, 4};
    table['/'] = {4, 5};
    table['^'] = {5, 6};
    return table;
}
constexpr std::array<TQuickOperator, 128> kQuickOperators = QuickOperators();
constexpr int kNegateRow = 0;

// Gives up the fast way.
struct TGiveUp {};

}  // namespace

// One pass over the text; the members mirror the conversion's state.
class TAtOnce {
public:
    TAtOnce(TEngine& Engine, TOrbCalcExpression& Calc, const std::string& Text, TSideValues& Side)
        : FEngine(Engine), FCalc(Calc), FText(Text), FSide(Side) {}

    // The value of the whole text; TGiveUp or any error when it is not the fast way's.
    Variant Run() {
        int position = 1;
        if (Expression(position, 0, false) != TEnd::TextEnd || FDepth != 1 || !FEngine.NothingFollows(FText, position))
            throw TGiveUp();
        return FValues[0].Take(FSide);
    }
    size_t Items() const { return FItems; }

private:
    enum class TEnd { TextEnd, Stopped };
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
    static const TQuickOperator* OperatorOf(const TWord& Word) {
        if (Word.Type != wtSymbol || Word.Text.size() != 1) return nullptr;
        const unsigned char c = static_cast<unsigned char>(Word.Text[0]);
        return c < 128 && kQuickOperators[c].Level ? &kQuickOperators[c] : nullptr;
    }
    static bool IsSymbol(const TWord& Word, char C) {
        return Word.Type == wtSymbol && Word.Text.size() == 1 && Word.Text[0] == C;
    }

    // ConvertExpression: reads one expression from Position, whose right
    // operand of Given (an operator, 0 for none) it is; Position ends after
    // the last word taken.
    TEnd Expression(int& Position, char Given, bool InBrackets) {
        if (++FNesting > 64) throw TGiveUp();
        char pending = Given;
        bool operandDone = false, unary = false;
        int p = Position;
        for (;;) {
            const TWord word = Read(p);
            if (!word.Read) {
                if (pending) Apply(pending);
                if (!operandDone || unary || InBrackets) throw TGiveUp();
                --FNesting;
                return TEnd::TextEnd;
            }
            if (IsSymbol(word, '(')) {
                if (operandDone) throw TGiveUp();
                p = word.Next;
                if (Expression(p, 0, true) != TEnd::Stopped) throw TGiveUp();
                operandDone = true;
                AfterOperand(p, unary);
            } else if (IsSymbol(word, ')') || IsSymbol(word, ',')) {
                // A comma ends an argument, as a closing bracket does.
                if (!operandDone || (InBrackets && word.Text[0] == ',')) throw TGiveUp();
                if (pending) Apply(pending);
                if (InBrackets) p = word.Next;
                break;
            } else if (const TQuickOperator* op = OperatorOf(word)) {
                if (!operandDone && !unary && word.Text[0] == '-') {
                    unary = true;
                    p = word.Next;
                    continue;
                }
                if (!operandDone) throw TGiveUp();
                const char symbol = word.Text[0];
                if (!pending) {
                    pending = symbol;
                    operandDone = false;
                } else if (op->Level > kQuickOperators[static_cast<unsigned char>(pending)].Level ||
                           (FCalc.Reading.Powers && symbol == '^' && pending == '^')) {
                    p = word.Next;
                    Expression(p, symbol, false);
                    operandDone = true;
                    Position = p;
                    continue;
                } else {
                    Apply(pending);
                    // Converting the right operand of an operator: the caller reads this one again.
                    if (Given) break;
                    pending = symbol;
                    operandDone = false;
                }
                p = word.Next;
            } else {
                if (operandDone) throw TGiveUp();
                operandDone = true;
                p = Operand(word);
                AfterOperand(p, unary);
            }
            Position = p;
        }
        Position = p;
        --FNesting;
        return TEnd::Stopped;
    }

    // UnaryAfterOperand: a unary - applies to the operand just read, or,
    // reading powers, to the power of it that follows.
    void AfterOperand(int& Position, bool& Unary) {
        if (!Unary) return;
        if (FCalc.Reading.Powers) {
            const TWord next = Read(Position);
            if (next.Read && IsSymbol(next, '^')) {
                Position = next.Next;
                Expression(Position, '^', false);
            }
        }
        Unary = false;
        TPackedValue& top = Top(1);
        top = ApplyOperator(kOperatorRows[kNegateRow], top, top, FSide);
        ++FItems;
    }

    // A number, a variable, or a built-in with its arguments; returns the
    // position after it.
    int Operand(const TWord& Word) {
        if (Word.Type == wtInteger || Word.Type == wtFloat) {
            Push(TPackedValue::Of(FEngine.ReadLiteral(FText, Word.Next, Word.Type, Word.Text), FSide));
            return Word.Next;
        }
        if (Word.Type != wtWord || TOrbParser::WordInList(Word.Text, FCalc.Keywords) ||
            TOrbParser::WordInList(Word.Text, FCalc.Operations) || TOrbParser::WordInList(Word.Text, FCalc.Constants))
            throw TGiveUp();
        const TWord open = Read(Word.Next);
        const bool call = open.Read && IsSymbol(open, '(');
        if (const double* address = FCalc.VariableAddress(Word.Text)) {
            if (call) throw TGiveUp();
            Push(TPackedValue::OfDouble(*address, FSide));
            return Word.Next;
        }
        const TBuiltInFunction* builtIn = FCalc.MathFunctions && !FCalc.OnMethodIdentification
                                              ? FindBuiltIn(Word.Text)
                                              : nullptr;
        if (!builtIn) throw TGiveUp();
        if (!call) {
            if (builtIn->MinArgs > 0) throw TGiveUp();
            Push(TPackedValue::Of(builtIn->Apply(Variant(), 0), FSide));
            return Word.Next;
        }
        // One argument, converted as the conversion converts an argument.
        if (!builtIn->OfDouble) throw TGiveUp();
        int p = open.Next;
        if (Expression(p, 0, false) != TEnd::Stopped) throw TGiveUp();
        const TWord close = Read(p);
        if (!IsSymbol(close, ')')) throw TGiveUp();
        TPackedValue& top = Top(1);
        if (!top.IsDouble() && !top.IsInteger()) throw TGiveUp();
        top = TPackedValue::OfDouble(builtIn->OfDouble(top.IsDouble() ? top.Double() : top.Integer()), FSide);
        ++FItems;
        return close.Next;
    }

    void Push(TPackedValue Value) {
        if (FDepth == FValues.size()) throw TGiveUp();
        FValues[FDepth++] = Value;
        ++FItems;
    }
    TPackedValue& Top(size_t Count) {
        if (FDepth < Count) throw TGiveUp();
        return FValues[FDepth - 1];
    }
    // A two-operand operator on the two values on top: the right one last.
    void Apply(char Operator) {
        const TPackedValue right = Top(2);
        --FDepth;
        TPackedValue& left = FValues[FDepth - 1];
        left = ApplyOperator(kOperatorRows[kQuickOperators[static_cast<unsigned char>(Operator)].Row], right, left,
                             FSide);
        if (!left.IsDouble() && !left.IsInteger()) throw TGiveUp();
        ++FItems;
    }

    TEngine& FEngine;
    TOrbCalcExpression& FCalc;
    const std::string& FText;
    TSideValues& FSide;
    std::array<TPackedValue, 64> FValues{};
    size_t FDepth = 0;
    size_t FItems = 0;
    int FNesting = 0;
};

bool TEngine::CalculateAtOnce(const std::string& Text, Variant& Value) {
    // It counts a level of nesting as the evaluation of a prefix form does;
    // at the limit the plain way raises the error.
    if (FEvalDepth >= TOrbCalcExpression::MaxCalcDepth || (FEvalDepth > 0 && !StackRoomLeft()) ||
        FStepsToCheckpoint <= Text.size() || !Direct() || !FCalc.ScansByDefault() || !TablesByDefault(FCalc))
        return false;
    const int logged = FCalc.Messages.Count();
    TEvalStacks& stacks = Borrow();
    const auto giveBack = GiveBackAtExit(stacks);
    try {
        TAtOnce pass(*this, FCalc, Text, stacks.Side);
        Value = pass.Run();
        FStepsToCheckpoint -= static_cast<unsigned>(pass.Items());
        return true;
    } catch (...) {
        // Reading logs a malformed word; the plain way logs it again.
        while (FCalc.Messages.Count() > logged) FCalc.Messages.Delete(FCalc.Messages.Count() - 1);
        return false;
    }
}

}  // namespace orb::calc
