// The compiled expression: Compile notes the steps of the evaluation of a
// prefix form once, Evaluate applies them again and again.
#include "orbcalc/calc/OrbCalcCompiled.h"

#include <algorithm>

#include "orbcalc/calc/OrbCalcEngine.h"
#include "orbcalc/calc/OrbCalcFunctions.h"
#include "orbcalc/calc/OrbCalcOperators.h"
#include "orbcalc/platform/StackRoom.h"

namespace orb::calc {

namespace {

// + - * / have steps of their own, which combine two doubles in the loop.
TStepKind BinaryStep(const TOperatorRow& Row) {
    switch (Row.Name[0]) {
        case '+': return TStepKind::Add;
        case '-': return TStepKind::Subtract;
        case '*': return TStepKind::Multiply;
        case '/': return TStepKind::Divide;
        default: return TStepKind::Binary;
    }
}

// The arithmetic step that takes its left operand from the variable of
// Variable, a Variable or Bound step, itself; Kind when there is none.
TStepKind WithVariable(TStepKind Kind, TStepKind Variable) {
    const bool bound = Variable == TStepKind::Bound;
    if (!bound && Variable != TStepKind::Variable) return Kind;
    switch (Kind) {
        case TStepKind::Add: return bound ? TStepKind::AddBound : TStepKind::AddVariable;
        case TStepKind::Subtract: return bound ? TStepKind::SubtractBound : TStepKind::SubtractVariable;
        case TStepKind::Multiply: return bound ? TStepKind::MultiplyBound : TStepKind::MultiplyVariable;
        case TStepKind::Divide: return bound ? TStepKind::DivideBound : TStepKind::DivideVariable;
        default: return Kind;
    }
}

// The step that applies a name to all its operands.
TStep ApplyingStep(const TCompiledName& Name, uint32_t Index) {
    TStep step{.Kind = TStepKind::Apply, .Name = Index};
    if (Name.Row >= 0 && Name.Operands == Name.Count) {
        step.Kind = Name.Count == 2 ? BinaryStep(kOperatorRows[Name.Row]) : TStepKind::Unary;
        step.Row = static_cast<uint8_t>(Name.Row);
    } else if (Name.Kind == nkMethod && Name.Count == 0) {
        step.Kind = TStepKind::Variable;
        step.Asked = &Name;
    } else if (Name.Address && Name.Count == 0) {
        step.Kind = TStepKind::Bound;
        step.Asked = &Name;
        step.Of.Address = Name.Address;
    } else if (Name.Function && Name.Operands == 1) {  // Function is only found for one operand
        step.Kind = TStepKind::BuiltIn;
        step.Of.Function = Name.Function;
    }
    return step;
}

// Notes the steps of one term as its words are read: a literal pushed, a
// name applied to the values its operands left once they are all there.
// The names still waiting for operands are counted here as CalcOperand
// keeps them on its stacks.
class TStepWriter {
public:
    explicit TStepWriter(TProgram& Program) : FProgram(Program) {}

    // A name read: it waits for its operands.
    void Name(TCompiledName&& Name) {
        FWaiting.push_back(static_cast<uint32_t>(FProgram.Names.size()));
        FProgram.Names.push_back(std::move(Name));
    }
    // A literal read; true when it is the whole term.
    bool Literal(Variant&& Value) {
        TPackedValue packed;
        if (TPackedValue::Packs(Value, packed)) {
            Push(TStep{.Kind = TStepKind::Push, .Of = {.Value = packed}});
        } else {
            // The literal first: a step must never name one that is not
            // there, not even when memory runs out in between.
            FProgram.Literals.push_back(std::move(Value));
            Push(TStep{.Kind = TStepKind::PushSide, .Literal = static_cast<uint32_t>(FProgram.Literals.size() - 1)});
        }
        if (FWaiting.empty()) return true;
        ++FProgram.Names[FWaiting.back()].Operands;
        return false;
    }
    // Applies every waiting name whose operands are all there; true when
    // the term is complete.
    bool Complete() {
        while (!FWaiting.empty()) {
            const TCompiledName& top = FProgram.Names[FWaiting.back()];
            if (top.Operands < top.Count) return false;
            if (Apply()) return true;
        }
        return true;
    }
    // The form ended inside a name: its missing operands stay empty.
    void Finish() {
        while (!FWaiting.empty()) Apply();
    }

private:
    void Push(TStep Step) {
        FProgram.Steps.push_back(Step);
        FProgram.Depth = std::max(FProgram.Depth, ++FDepth);
    }
    // Applies the innermost waiting name to the operands it has; true when
    // the term is complete.
    bool Apply() {
        const uint32_t index = FWaiting.back();
        FWaiting.pop_back();
        const TCompiledName& name = FProgram.Names[index];
        TStep step = ApplyingStep(name, index);
        // The step just before gave the operand read last: a variable's
        // step is taken into an arithmetic one.
        const TStepKind asking =
            FProgram.Steps.empty() ? step.Kind : WithVariable(step.Kind, FProgram.Steps.back().Kind);
        if (asking != step.Kind) {
            const TStep& last = FProgram.Steps.back();
            step.Kind = asking;
            step.Asked = last.Asked;
            if (last.Kind == TStepKind::Bound) step.Of.Address = last.Of.Address;
            FProgram.Steps.pop_back();
        }
        FDepth -= static_cast<size_t>(name.Operands);
        Push(step);
        if (FWaiting.empty()) return true;
        ++FProgram.Names[FWaiting.back()].Operands;
        return false;
    }

    TProgram& FProgram;
    std::vector<uint32_t> FWaiting;  // names whose operands are still being read
    size_t FDepth = 0;               // values on the stack after the steps so far
};

}  // namespace

TOrbCompiledExpression TEngine::Compile(const std::string& Text) {
    auto program = std::make_shared<TProgram>();
    program->Text = Text;
    program->Reading = FCalc.Reading;
    CompileTerm(PrefixForm(Text), *program);
    TOrbCompiledExpression compiled;
    if (program->Steps.empty()) return compiled;
    program->Steps.push_back(TStep{.Kind = TStepKind::End});
    program->Numbers = NumberSteps(*program);
    compiled.FProgram = std::move(program);
    return compiled;
}

// Reads the first term of the prefix form word by word as CalcOperand does
// and notes, instead of doing it, each step of its evaluation. An error met
// while reading becomes the last step.
void TEngine::CompileTerm(const std::string& Prefix, TProgram& Program) {
    TStepWriter steps(Program);
    int P = 1;
    TWordType wordType;
    std::string word;
    size_t items = 0;  // items read whole
    try {
        for (;;) {
            int next = P;
            if (!FCalc.GetWord(Prefix, next, wordType, word)) return steps.Finish();
            P = next;
            if (wordType == wtSymbol || wordType == wtWord) {
                TCompiledName name;
                if (!FCalc.IdentifyName(word, name.Kind)) UnknownName(word, Prefix, P);
                name.Count = ReadParamCount(Prefix, P);
                name.Name = word;
                if (name.Kind == nkOperation) name.Row = OperatorRowOf(word, name.Count);
                IdentifyOwnName(name);
                steps.Name(std::move(name));
            } else if (steps.Literal(ReadLiteral(Prefix, P, wordType, word))) {
                return;
            }
            ++items;
            if (steps.Complete()) return;
        }
    } catch (...) {
        Program.Fault = std::current_exception();
        Program.Steps.push_back(TStep{.Kind = TStepKind::Fault});
    }
    PlaceFault(Program, items);
}

// What a variable of DefineVariable or a built-in is, as found now: a
// compiled expression keeps it.
void TEngine::IdentifyOwnName(TCompiledName& Name) {
    if (Name.Kind == nkVariable) {
        Name.Address = FCalc.VariableAddress(Name.Name);
    } else if (Name.Kind == nkBuiltIn && Name.Count == 1) {
        const TBuiltInFunction* builtIn = FindBuiltIn(Name.Name);
        if (builtIn && builtIn->MinArgs <= 1 && builtIn->MaxArgs >= 1) {
            Name.Function = builtIn->OfDouble;
            Name.Unchecked = builtIn->Unchecked;
        }
    }
}

namespace {

// The owner's value of a method or variable without operands, as
// CalcOperation asks it with the shared empty parameter array.
inline Variant OwnerValue(const TOrbCalcExpression& Calc, const std::string& Name, const Variant& NoParams) {
    return Calc.OnCalcOperand ? Calc.OnCalcOperand(Name, NoParams, 0) : Variant();
}

// + - * / of two doubles, or of a double and an integer on its right, right
// in the step loop: the common cases of repeated evaluation (a variable and a
// literal such as the 2 of a/2); any other operands take the row's general
// way, with the same value or error. R and L as in ApplyOperator.
template <double (*Doubles)(double L, double R)>
inline TPackedValue Arithmetic(uint8_t Row, TPackedValue R, TPackedValue L, TSideValues& Side) {
    if (L.IsDouble()) [[likely]] {
        if (R.IsDouble()) [[likely]]
            return TPackedValue::OfFinite(Doubles(L.Double(), R.Double()));
        // A double and an integer (a literal, mostly) combine as two doubles.
        if (R.IsInteger()) return TPackedValue::OfFinite(Doubles(L.Double(), R.Integer()));
    }
    return ApplyMixed(kOperatorRows[Row], R, L, Side);
}

// + - * / of the value on top (R) and Value, the owner's value of a
// variable (L). A double answered combines with a number on top as it is:
// it need not be packed first (the arithmetic raises the error of a NaN,
// packed or not), nor go the general way of ApplyMixed. Always inlined: as
// a call, taking the Variant through memory, it cost a fifth of a short
// evaluation.
template <double (*Doubles)(double L, double R)>
[[gnu::always_inline]] inline TPackedValue ArithmeticWithDouble(double L, uint8_t Row, TPackedValue R,
                                                                TSideValues& Side) {
    if (R.IsDouble()) [[likely]]
        return TPackedValue::OfFinite(Doubles(L, R.Double()));
    // A double and an integer combine as two doubles.
    if (R.IsInteger()) return TPackedValue::OfFinite(Doubles(L, R.Integer()));
    return ApplyMixed(kOperatorRows[Row], R, TPackedValue::OfDouble(L, Side), Side);
}
template <double (*Doubles)(double L, double R)>
[[gnu::always_inline]] inline TPackedValue ArithmeticWithValue(Variant&& Value, uint8_t Row, TPackedValue R,
                                                               TSideValues& Side) {
    if (const double* number = Value.DoubleIf()) [[likely]]
        return ArithmeticWithDouble<Doubles>(*number, Row, R, Side);
    return ApplyMixed(kOperatorRows[Row], R, TPackedValue::Of(std::move(Value), Side), Side);
}

}  // namespace

// The direct ways give what CalcOperation gives: an operator's row applied
// to its two or one operands where they lie on the stack, and a method or
// variable without operands asked of the owner with the shared empty array.
// The fast copy is inlined into Evaluate (one frame to set up instead of
// two, measured on short expressions).
template <bool Fast>
[[gnu::always_inline]] inline Variant TEngine::RunSteps(TEvalStacks& Stacks, const TProgram& Program, bool Direct) {
    Direct = Fast || Direct;
    // The value on top of the stack is the local Top rather than an entry
    // of the flat array: an operator takes its last operand from there and
    // leaves its value there, with no push and pop. The others lie in the
    // flat array, below Rest; its first entry holds what Top held before the
    // first push (nothing).
    if (Stacks.Flat.size() <= Program.Depth) Stacks.Flat.resize(Program.Depth + 1);
    TPackedValue* rest = Stacks.Flat.data();
    TPackedValue top;
    TSideValues& side = Stacks.Side;
    // Set only as an error passes, for the handler that places it.
    TFailedIn failedIn = TFailedIn::Apply;
    // The owner's value of a variable, as CalcOperation would ask it; the
    // empty value is tested for after a double, the common answer. Inlined
    // into every step that asks one: a call would cost what the step costs.
    // While it asks, failedIn tells so, for a step that goes on to apply its
    // operator: two stores, where a handler of its own cost a tenth.
    const auto ask = [&](const TCompiledName& Variable) __attribute__((always_inline)) {
        failedIn = TFailedIn::Ask;
        Variant value = OwnerValue(FCalc, Variable.Name, FNoParams);
        if (!value.DoubleIf() && value.IsEmpty()) NoValue(Variable.Name);
        failedIn = TFailedIn::Apply;
        return value;
    };
    // The step's operator applied to the value on top and the variable's.
    const auto withVariable = [&]<double (*Doubles)(double, double)>(const TStep& Step) __attribute__((always_inline)) {
        return ArithmeticWithValue<Doubles>(ask(*Step.Asked), Step.Row, top, side);
    };
    const auto withBound = [&]<double (*Doubles)(double, double)>(const TStep& Step) __attribute__((always_inline)) {
        return ArithmeticWithDouble<Doubles>(*Step.Of.Address, Step.Row, top, side);
    };
    // Applies a name through CalcOperation to the operands it takes.
    const auto apply = [&](const TCompiledName& Name) {
        *rest++ = top;
        rest = ApplyStep(Stacks, Name, rest);
        top = *--rest;
    };
    // The steps end with an End step: no test of the end for every step.
    const TStep* step = Program.Steps.data();
    try {
        for (;; ++step) {
            if constexpr (!Fast) {
                if (--FStepsToCheckpoint == 0) StepCheckpoint(failedIn);
                // On the plain route CalcOperation applies every name.
                if (!Direct && AppliesName(step->Kind)) {
                    if (AsksVariable(step->Kind)) {
                        failedIn = TFailedIn::Ask;
                        apply(*step->Asked);
                        failedIn = TFailedIn::Apply;
                    }
                    apply(Program.Names[step->Name]);
                    continue;
                }
            }
            switch (step->Kind) {
                case TStepKind::Push:
                    *rest++ = top;
                    top = step->Of.Value;
                    break;
                case TStepKind::Add: top = Arithmetic<VarAddDoubles>(step->Row, *--rest, top, side); break;
                case TStepKind::Subtract: top = Arithmetic<VarSubDoubles>(step->Row, *--rest, top, side); break;
                case TStepKind::Multiply: top = Arithmetic<VarMulDoubles>(step->Row, *--rest, top, side); break;
                case TStepKind::Divide: top = Arithmetic<VarDivDoubles>(step->Row, *--rest, top, side); break;
                case TStepKind::AddVariable: top = withVariable.template operator()<VarAddDoubles>(*step); break;
                case TStepKind::SubtractVariable: top = withVariable.template operator()<VarSubDoubles>(*step); break;
                case TStepKind::MultiplyVariable: top = withVariable.template operator()<VarMulDoubles>(*step); break;
                case TStepKind::DivideVariable: top = withVariable.template operator()<VarDivDoubles>(*step); break;
                case TStepKind::Binary: top = ApplyOperator(kOperatorRows[step->Row], *--rest, top, side); break;
                case TStepKind::Unary: top = ApplyOperator(kOperatorRows[step->Row], top, top, side); break;
                case TStepKind::Variable: {
                    // Packed before the push, so that the Variant has ended.
                    const TPackedValue value = TPackedValue::Of(ask(*step->Asked), side);
                    *rest++ = top;
                    top = value;
                    break;
                }
                case TStepKind::Bound:
                    *rest++ = top;
                    top = TPackedValue::OfDouble(*step->Of.Address, side);
                    break;
                case TStepKind::AddBound: top = withBound.template operator()<VarAddDoubles>(*step); break;
                case TStepKind::SubtractBound: top = withBound.template operator()<VarSubDoubles>(*step); break;
                case TStepKind::MultiplyBound: top = withBound.template operator()<VarMulDoubles>(*step); break;
                case TStepKind::DivideBound: top = withBound.template operator()<VarDivDoubles>(*step); break;
                case TStepKind::BuiltIn:
                    // A number as the function's own argument; any other
                    // value the way CalcOperation would give it.
                    if (top.IsDouble() || top.IsInteger()) {
                        const double x = top.IsDouble() ? top.Double() : top.Integer();
                        top = TPackedValue::OfDouble(step->Of.Function(x), side);
                        break;
                    }
                    [[fallthrough]];
                case TStepKind::Apply: apply(Program.Names[step->Name]); break;
                case TStepKind::PushSide:
                    *rest++ = top;
                    top = TPackedValue::Of(Variant(Program.Literals[step->Literal]), side);
                    break;
                case TStepKind::Fault: RaiseFault(Program);
                case TStepKind::End: return top.Take(side);
                // Every kind has its case: no range check before the jump.
                default: __builtin_unreachable();
            }
        }
    } catch (Exception& e) {
        PlaceFailedStep(e, Program, *step, failedIn);
        throw;
    }
}

// A program of doubles only runs on plain doubles when the direct ways hold
// and nothing would stop it (a cancellation, the nesting limit, a
// checkpoint within its steps); it calls no handler, so it borrows no
// stacks. Should an operation fail, Evaluate's steps raise the error. Out
// of line, so that the steps' way, inlined into the component's Evaluate,
// pays one test for it.
[[gnu::noinline]] bool TEngine::EvaluateNumbers(const TProgram& Program, double& Value) {
    if (FCalc.CancelRequested() || FEvalDepth >= TOrbCalcExpression::MaxCalcDepth ||
        FStepsToCheckpoint <= Program.Steps.size() || !Direct())
        return false;
    if (!RunNumberSteps(Program.Numbers.data(), Value)) [[unlikely]]
        return false;  // an operator's or a built-in's value was not finite
    FStepsToCheckpoint -= static_cast<unsigned>(Program.Steps.size());
    // As a calculation ending: the outermost one clears a cancellation made meanwhile.
    if (FCalcDepth == 0) FCalc.FCancelRequested.store(false, std::memory_order_relaxed);
    return true;
}

// Inlined into the component's Evaluate: one call fewer for a short evaluation.
[[gnu::always_inline]] inline Variant TEngine::Evaluate(const TOrbCompiledExpression& Compiled) {
    const auto calculation = Calculation();
    // A pending cancellation stops it here; OnProgress is told at the step
    // checkpoints, which come every few thousand steps over all evaluations,
    // so that a short evaluation pays no call for it.
    if (FCalc.CancelRequested()) Cancelled();
    // Only a nested evaluation asks for the stack's room (see CalcOperand):
    // the outermost one runs its steps in a loop, and pays nothing for it.
    if (FEvalDepth >= TOrbCalcExpression::MaxCalcDepth || (FEvalDepth > 0 && !StackRoomLeft())) NestingError();
    if (!Compiled.FProgram) return Variant();
    const TProgram& program = *Compiled.FProgram;
    TEvalStacks& stacks = Borrow();
    const auto giveBack = GiveBackAtExit(stacks);
    const bool direct = Direct();
    // When no checkpoint falls within the steps, they are counted here at
    // once rather than one by one in the loop: the same checkpoints.
    const size_t steps = program.Steps.size();
    if (direct && FStepsToCheckpoint > steps) {
        FStepsToCheckpoint -= static_cast<unsigned>(steps);
        return RunSteps<true>(stacks, program, true);
    }
    return RunCountedSteps(stacks, program, direct);
}

// Out of line: inlined beside the fast copy it would widen Evaluate's frame,
// which a handler that evaluates again keeps once per level.
[[gnu::noinline]] Variant TEngine::RunCountedSteps(TEvalStacks& Stacks, const TProgram& Program, bool Direct) {
    return RunSteps<false>(Stacks, Program, Direct);
}

TPackedValue* TEngine::ApplyStep(TEvalStacks& Stacks, const TCompiledName& Name, TPackedValue* Top) {
    TPackedValue* const first = Top - Name.Operands;
    Variant value = ApplyName(Stacks, first, Top, Name.Name, Name.Count, Name.Kind);
    *first = TPackedValue::Of(std::move(value), Stacks.Side);
    return first + 1;
}

}  // namespace orb::calc

namespace orb {

TOrbCompiledExpression TOrbCalcExpression::Compile(const std::string& Text) { return FEngine->Compile(Text); }

Variant TOrbCalcExpression::Evaluate(const TOrbCompiledExpression& Compiled) {
    const calc::TProgram* program = calc::TEngine::ProgramOf(Compiled);
    if (program && !program->Numbers.empty()) {
        double value;
        if (FEngine->EvaluateNumbers(*program, value)) return value;
    }
    return FEngine->Evaluate(Compiled);
}

}  // namespace orb
