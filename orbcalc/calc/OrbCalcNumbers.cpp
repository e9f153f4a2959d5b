#include "orbcalc/calc/OrbCalcNumbers.h"

#include "orbcalc/calc/OrbCalcCompiled.h"
#include "orbcalc/calc/OrbCalcOperators.h"

namespace orb::calc {

namespace {

// What the step loop holds at a place of its stack while a number program
// is made: a double, or an integer literal, which is exact as a double and
// combines with a double as one, but with another integer as an integer.
enum class TSlot : uint8_t { Double, Integer };

// The number operation of an arithmetic step, and its form with a variable.
TNumberOp ArithmeticOp(TStepKind Kind) {
    switch (Kind) {
        case TStepKind::Add: return TNumberOp::Add;
        case TStepKind::Subtract: return TNumberOp::Subtract;
        case TStepKind::Multiply: return TNumberOp::Multiply;
        case TStepKind::Divide: return TNumberOp::Divide;
        case TStepKind::AddBound: return TNumberOp::AddVariable;
        case TStepKind::SubtractBound: return TNumberOp::SubtractVariable;
        case TStepKind::MultiplyBound: return TNumberOp::MultiplyVariable;
        case TStepKind::DivideBound: return TNumberOp::DivideVariable;
        default: return TNumberOp::End;
    }
}

// Makes the number program of the steps; false when a step is none of its.
class TNumberWriter {
public:
    bool Write(const TStep& Step) {
        switch (Step.Kind) {
            case TStepKind::Push: return Literal(Step.Of.Value);
            case TStepKind::Bound:
                Emit({.Op = TNumberOp::Variable, .Of = {.Address = Step.Of.Address}});
                return Pushed(TSlot::Double);
            case TStepKind::Add:
            case TStepKind::Subtract:
            case TStepKind::Multiply:
            case TStepKind::Divide: {
                // Two integers combine as integers: not a number program's.
                if (FSlots.size() < 2) return false;
                const TSlot left = FSlots.back();
                FSlots.pop_back();
                if (left == TSlot::Integer && FSlots.back() == TSlot::Integer) return false;
                FSlots.back() = TSlot::Double;
                Emit({.Op = ArithmeticOp(Step.Kind)});
                return true;
            }
            case TStepKind::AddBound:
            case TStepKind::SubtractBound:
            case TStepKind::MultiplyBound:
            case TStepKind::DivideBound: return WithVariable(ArithmeticOp(Step.Kind), Step.Of.Address);
            case TStepKind::Unary:
                // Negating an integer gives an integer.
                if (kOperatorRows[Step.Row].Name != "-" || FSlots.empty() || FSlots.back() != TSlot::Double)
                    return false;
                Emit({.Op = TNumberOp::Negate});
                return true;
            case TStepKind::BuiltIn: return OnTop({.Op = TNumberOp::Function, .Of = {.Function = Step.Of.Function}});
            case TStepKind::End:
                if (FSlots.size() != 1 || FSlots.back() != TSlot::Double) return false;
                Emit({.Op = TNumberOp::End});
                return true;
            default: return false;
        }
    }
    std::vector<TNumberStep> Steps;

private:
    // A literal: a double, or an integer that the operation taking it turns into one.
    bool Literal(TPackedValue Value) {
        if (Value.IsDouble()) {
            Emit({.Op = TNumberOp::Push, .Of = {.Value = Value.Double()}});
            return Pushed(TSlot::Double);
        }
        if (!Value.IsInteger()) return false;
        Emit({.Op = TNumberOp::Push, .Of = {.Value = static_cast<double>(Value.Integer())}});
        return Pushed(TSlot::Integer);
    }
    bool Pushed(TSlot Slot) {
        FSlots.push_back(Slot);
        return FSlots.size() <= kMaxNumberDepth;
    }
    // An operation on the value on top, a double or an integer, that gives a double.
    bool OnTop(TNumberStep Step) {
        if (FSlots.empty()) return false;
        FSlots.back() = TSlot::Double;
        Emit(Step);
        return true;
    }
    void Emit(TNumberStep Step) { Steps.push_back(Step); }
    // An operation with a variable as its left operand and the value on top
    // as its right one; when the step before pushed that value, it is taken
    // into this step.
    bool WithVariable(TNumberOp Op, const double* Address) {
        if (!OnTop({.Op = Op, .Of = {.Address = Address}})) return false;
        if (Steps.size() < 2) return true;
        TNumberStep& pushed = Steps[Steps.size() - 2];
        const int fused = static_cast<int>(Op) - static_cast<int>(TNumberOp::AddVariable);
        if (pushed.Op == TNumberOp::Push) {
            pushed = {.Op = static_cast<TNumberOp>(static_cast<int>(TNumberOp::AddVariableNumber) + fused),
                      .Of = {.Address = Address}, .Right = {.Value = pushed.Of.Value}};
        } else if (pushed.Op == TNumberOp::Variable) {
            pushed = {.Op = static_cast<TNumberOp>(static_cast<int>(TNumberOp::AddVariables) + fused),
                      .Of = {.Address = Address}, .Right = {.Address = pushed.Of.Address}};
        } else {
            return true;
        }
        Steps.pop_back();
        return true;
    }

    std::vector<TSlot> FSlots;
};

}  // namespace

std::vector<TNumberStep> NumberSteps(const TProgram& Program) {
    TNumberWriter writer;
    for (const TStep& step : Program.Steps)
        if (!writer.Write(step)) return {};
    return std::move(writer.Steps);
}

bool RunNumberSteps(const TNumberStep* Step, double& Result) noexcept {
    // The value on top is kept in a local, the others below it; the first
    // entry takes what the top held before the first push (nothing).
    double rest[kMaxNumberDepth + 1];
    double* below = rest;
    double top = 0;
    const auto push = [&](double Value) __attribute__((always_inline)) {
        *below++ = top;
        top = Value;
    };
    try {
        for (;; ++Step) {
            switch (Step->Op) {
                case TNumberOp::Push:
                    *below++ = top;
                    top = Step->Of.Value;
                    break;
                case TNumberOp::Variable:
                    *below++ = top;
                    top = *Step->Of.Address;
                    break;
                case TNumberOp::Add: top = VarAddDoubles(top, *--below); break;
                case TNumberOp::Subtract: top = VarSubDoubles(top, *--below); break;
                case TNumberOp::Multiply: top = VarMulDoubles(top, *--below); break;
                case TNumberOp::Divide: top = VarDivDoubles(top, *--below); break;
                case TNumberOp::AddVariable: top = VarAddDoubles(*Step->Of.Address, top); break;
                case TNumberOp::SubtractVariable: top = VarSubDoubles(*Step->Of.Address, top); break;
                case TNumberOp::MultiplyVariable: top = VarMulDoubles(*Step->Of.Address, top); break;
                case TNumberOp::DivideVariable: top = VarDivDoubles(*Step->Of.Address, top); break;
                case TNumberOp::AddVariableNumber: push(VarAddDoubles(*Step->Of.Address, Step->Right.Value)); break;
                case TNumberOp::SubtractVariableNumber: push(VarSubDoubles(*Step->Of.Address, Step->Right.Value)); break;
                case TNumberOp::MultiplyVariableNumber: push(VarMulDoubles(*Step->Of.Address, Step->Right.Value)); break;
                case TNumberOp::DivideVariableNumber: push(VarDivDoubles(*Step->Of.Address, Step->Right.Value)); break;
                case TNumberOp::AddVariables: push(VarAddDoubles(*Step->Of.Address, *Step->Right.Address)); break;
                case TNumberOp::SubtractVariables: push(VarSubDoubles(*Step->Of.Address, *Step->Right.Address)); break;
                case TNumberOp::MultiplyVariables: push(VarMulDoubles(*Step->Of.Address, *Step->Right.Address)); break;
                case TNumberOp::DivideVariables: push(VarDivDoubles(*Step->Of.Address, *Step->Right.Address)); break;
                case TNumberOp::Negate: top = -top; break;
                case TNumberOp::Function: top = Step->Of.Function(top); break;
                case TNumberOp::End: Result = top; return true;
                // Every operation has its case: no range check before the jump.
                default: __builtin_unreachable();
            }
        }
    } catch (...) {
        return false;
    }
}

}  // namespace orb::calc
