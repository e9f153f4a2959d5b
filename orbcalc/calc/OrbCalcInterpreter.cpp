// The interpreter: CalcOperand's reading of one term of a prefix form.
#include "orbcalc/calc/OrbCalcEngine.h"
#include "orbcalc/calc/OrbCalcOperators.h"
#include "orbcalc/platform/StackRoom.h"

namespace orb::calc {

// Reads one term without one native call per level: every name still
// waiting for operands sits on a stack of its own and the operands read so
// far on a value stack, so a prefix form of any depth (a chain of 100 000
// additions) evaluates. A name whose operands are complete is applied with
// CalcOperation and its value becomes an operand of the next name out.
// The frame stays small, for it is on the stack once per level of nested
// calculation: the words are read by ReadTerm, and the scratch lives in the
// stacks.
Variant TEngine::CalcOperand(const std::string& Prefix, int& Position) {
    // The stack's own room counts too: a chain of user functions on a
    // small stack ends in the nesting error, not in an overflow. Only a
    // nested level asks: the outermost evaluation reads its terms in a loop.
    if (FEvalDepth >= TOrbCalcExpression::MaxCalcDepth || (FEvalDepth > 0 && !StackRoomLeft())) NestingError();
    TEvalStacks& stacks = Borrow();
    const auto giveBack = GiveBackAtExit(stacks);
    stacks.Interpreted = true;
    const bool direct = Direct();
    int P = Position;
    // Set only as an error passes, for the handler that places it.
    TFailedIn failedIn = TFailedIn::Apply;
    try {
        for (;;) {
            if (--FStepsToCheckpoint == 0) StepCheckpoint(failedIn);
            // At the end of the form inside a name, its missing operands stay empty.
            bool exhausted = false;
            TTermRead read;
            try {
                read = ReadTerm(Prefix, P, stacks);
            } catch (...) {
                failedIn = TFailedIn::Read;
                throw;
            }
            switch (read) {
                case TTermRead::Name: break;
                case TTermRead::Value:
                    if (stacks.Pending.empty()) {
                        Position = P;
                        return stacks.TakeValue();
                    }
                    break;
                case TTermRead::End:
                    if (stacks.Pending.empty()) return Variant();
                    exhausted = true;
                    break;
            }
            while (exhausted || stacks.TopComplete()) {
                ApplyTop(stacks, direct);
                if (stacks.Pending.empty()) {
                    Position = P;
                    return stacks.TakeValue();
                }
                exhausted = false;  // the next name out reads on for itself
            }
        }
    } catch (const Exception&) {
        NoteFailedTerm(Prefix, Position, P, stacks.Pending.size(), failedIn);
        throw;
    }
}

// Reads the word at Position: a name goes onto the pending stack with its
// operand count, a literal's value onto the value stack. Position moves only
// past an item read whole, so that a failed one is found again.
TEngine::TTermRead TEngine::ReadTerm(const std::string& Prefix, int& Position, TEvalStacks& Stacks) {
    TWordType wordType;
    std::string& word = Stacks.Word;
    int next = Position;
    if (!FCalc.GetWord(Prefix, next, wordType, word)) return TTermRead::End;
    if (wordType == wtSymbol || wordType == wtWord) {
        TNameKind kind = 0;
        if (!FCalc.IdentifyName(word, kind)) UnknownName(word, Prefix, next);
        const int count = ReadParamCount(Prefix, next);
        Stacks.Pending.push_back(
            TPendingName{Stacks.EntryOf(word, count, kind), static_cast<uint32_t>(Stacks.Values.size())});
        Position = next;
        return TTermRead::Name;
    }
    Stacks.Values.push_back(TPackedValue::Of(ReadLiteral(Prefix, next, wordType, word), Stacks.Side));
    Position = next;
    return TTermRead::Value;
}

// Takes the innermost name and its operands off the stacks, applies it and
// leaves its value on the value stack.
void TEngine::ApplyTop(TEvalStacks& Stacks, bool Direct) {
    const TPendingName top = Stacks.Pending.back();
    Stacks.Pending.pop_back();
    const TEvalStacks::TNameEntry& entry = Stacks.Names[top.Entry];
    std::deque<TPackedValue>& values = Stacks.Values;
    if (Direct && entry.Row >= 0 && values.size() - top.Base == static_cast<size_t>(entry.Count)) {
        // The value takes the place of the first operand.
        const TPackedValue last = values.back();
        if (entry.Count == 2) values.pop_back();
        values.back() = ApplyOperator(kOperatorRows[entry.Row], values.back(), last, Stacks.Side);
        return;
    }
    Variant value = ApplyName(Stacks, values.begin() + top.Base, values.end(), entry.Name, entry.Count, entry.Kind);
    values.resize(top.Base);
    values.push_back(TPackedValue::Of(std::move(value), Stacks.Side));
}

}  // namespace orb::calc
