#include "orbcalc/calc/OrbCalcNumbers.h"

#include <algorithm>
#include <iterator>

#include "orbcalc/calc/OrbCalcCompiled.h"
#include "orbcalc/calc/OrbCalcOperators.h"

namespace orb::calc {

namespace {

// A value of the expression's tree, read back from the compiled steps.
struct TNode {
    enum class TKind : uint8_t { Number, Variable, Binary, Negate, Function } Kind = TKind::Number;
    // An integer literal: exact as a double, and combined with a double as
    // one, but with another integer as an integer (not a number program's).
    bool Integer = false;
    uint8_t Arithmetic = kAdd;
    int Height = 1;
    TNumberStep::TOperand Own{};  // Number, Variable (its address), Function
    int Left = -1, Right = -1;    // Binary: its operands; Negate, Function: Left
    bool IsLeaf() const { return Kind == TKind::Number || Kind == TKind::Variable; }
};

int ArithmeticOf(TStepKind Kind) {
    switch (Kind) {
        case TStepKind::Add:
        case TStepKind::AddBound: return kAdd;
        case TStepKind::Subtract:
        case TStepKind::SubtractBound: return kSubtract;
        case TStepKind::Multiply:
        case TStepKind::MultiplyBound: return kMultiply;
        case TStepKind::Divide:
        case TStepKind::DivideBound: return kDivide;
        default: return -1;
    }
}

TNumberOp Form(TNumberOp Base, uint8_t Arithmetic) {
    return static_cast<TNumberOp>(static_cast<int>(Base) + Arithmetic);
}

// Reads the tree of a program's steps, as the step loop's stack holds it,
// and writes the number program of it; each fails on what is not its own.
class TNumberWriter {
public:
    explicit TNumberWriter(const TProgram& Program) : FProgram(Program) {}

    bool Read() {
        for (const TStep& step : FProgram.Steps)
            if (!Read(step)) return false;
        return FStack.size() == 1 && !FNodes[FStack.back()].Integer;
    }
    // The steps of the tree read, ending with End.
    std::vector<TNumberStep> Write() {
        Write(FStack.back());
        Emit({.Op = TNumberOp::End});
        return std::move(FSteps);
    }

private:
    bool Read(const TStep& Step) {
        const int arithmetic = ArithmeticOf(Step.Kind);
        if (arithmetic >= 0) {
            // The left operand is the value on top, or the step's own variable.
            int left;
            if (Step.Kind >= TStepKind::AddBound) left = Leaf(TNode::TKind::Variable, {.Address = Step.Of.Address});
            else if (!Pop(left)) return false;
            int right;
            if (!Pop(right)) return false;
            if (FNodes[left].Integer && FNodes[right].Integer) return false;
            return Push({.Kind = TNode::TKind::Binary,
                         .Arithmetic = static_cast<uint8_t>(arithmetic),
                         .Left = left,
                         .Right = right});
        }
        switch (Step.Kind) {
            case TStepKind::Push:
                if (Step.Of.Value.IsDouble()) return Push({.Own = {.Number = Step.Of.Value.Double()}});
                if (!Step.Of.Value.IsInteger()) return false;
                return Push({.Integer = true, .Own = {.Number = static_cast<double>(Step.Of.Value.Integer())}});
            case TStepKind::Bound: return Push({.Kind = TNode::TKind::Variable, .Own = {.Address = Step.Of.Address}});
            case TStepKind::Unary: {
                // Negating an integer gives an integer.
                int operand;
                if (kOperatorRows[Step.Row].Name != "-" || !Pop(operand) || FNodes[operand].Integer) return false;
                return Push({.Kind = TNode::TKind::Negate, .Left = operand});
            }
            case TStepKind::BuiltIn: {
                int operand;
                const auto unchecked = FProgram.Names[Step.Name].Unchecked;
                if (!unchecked || !Pop(operand)) return false;
                return Push({.Kind = TNode::TKind::Function, .Own = {.Function = unchecked}, .Left = operand});
            }
            case TStepKind::End: return true;
            default: return false;
        }
    }
    int Leaf(TNode::TKind Kind, TNumberStep::TOperand Own) {
        FNodes.push_back({.Kind = Kind, .Own = Own});
        return static_cast<int>(FNodes.size() - 1);
    }
    bool Pop(int& Node) {
        if (FStack.empty()) return false;
        Node = FStack.back();
        FStack.pop_back();
        return true;
    }
    // The height bounds the writing's recursion and the values held at once.
    bool Push(TNode Node) {
        for (const int operand : {Node.Left, Node.Right})
            if (operand >= 0) Node.Height = std::max(Node.Height, FNodes[operand].Height + 1);
        if (Node.Height > static_cast<int>(kMaxNumberDepth)) return false;
        FNodes.push_back(Node);
        FStack.push_back(static_cast<int>(FNodes.size() - 1));
        return true;
    }

    void Write(int Index) {
        const TNode& node = FNodes[Index];
        switch (node.Kind) {
            case TNode::TKind::Number: return Emit({.Op = TNumberOp::Number, .A = node.Own});
            case TNode::TKind::Variable: return Emit({.Op = TNumberOp::Variable, .A = node.Own});
            case TNode::TKind::Negate: Write(node.Left); return Emit({.Op = TNumberOp::Negate});
            case TNode::TKind::Function:
                if (FNodes[node.Left].Kind == TNode::TKind::Variable)
                    return Emit({.Op = TNumberOp::FunctionOfVariable, .A = node.Own, .B = FNodes[node.Left].Own});
                Write(node.Left);
                return Emit({.Op = TNumberOp::Function, .A = node.Own});
            case TNode::TKind::Binary: return WriteBinary(node);
        }
    }
    // An operator whose variable or number operands are its step's own.
    void WriteBinary(const TNode& Node) {
        const TNode& left = FNodes[Node.Left];
        const TNode& right = FNodes[Node.Right];
        const bool leftVariable = left.Kind == TNode::TKind::Variable;
        const bool rightVariable = right.Kind == TNode::TKind::Variable;
        if (left.IsLeaf() && right.IsLeaf() && (leftVariable || rightVariable)) {
            const TNumberOp form = !rightVariable ? TNumberOp::VariableNumber
                                   : leftVariable ? TNumberOp::Variables
                                                  : TNumberOp::NumberVariable;
            return Emit({.Op = Form(form, Node.Arithmetic), .A = left.Own, .B = right.Own});
        }
        if (right.Kind == TNode::TKind::Binary && FNodes[right.Left].Kind == TNode::TKind::Variable &&
            FNodes[right.Right].Kind == TNode::TKind::Variable) {
            Write(Node.Left);
            return Emit(
                {.Op = Form(TNumberOp::RightVariables, static_cast<uint8_t>(4 * Node.Arithmetic + right.Arithmetic)),
                 .A = FNodes[right.Left].Own,
                 .B = FNodes[right.Right].Own});
        }
        if (right.IsLeaf()) {
            Write(Node.Left);
            const TNumberOp form = rightVariable ? TNumberOp::RightVariable : TNumberOp::RightNumber;
            return Emit({.Op = Form(form, Node.Arithmetic), .A = right.Own});
        }
        if (left.IsLeaf()) {
            Write(Node.Right);
            const TNumberOp form = leftVariable ? TNumberOp::LeftVariable : TNumberOp::LeftNumber;
            return Emit({.Op = Form(form, Node.Arithmetic), .A = left.Own});
        }
        Write(Node.Left);
        Write(Node.Right);
        Emit({.Op = Form(TNumberOp::Stack, Node.Arithmetic)});
    }
    void Emit(TNumberStep Step) { FSteps.push_back(Step); }

    const TProgram& FProgram;
    std::vector<TNode> FNodes;
    std::vector<int> FStack;  // the nodes on the step loop's stack, its top last
    std::vector<TNumberStep> FSteps;
};

}  // namespace

std::vector<TNumberStep> NumberSteps(const TProgram& Program) {
    TNumberWriter writer(Program);
    if (!writer.Read()) return {};
    return writer.Write();
}

// The four operators of one form, each a label of its own. An operator's
// value goes unchecked; its difference from itself, 0 for every finite
// value, is added to Poison, which a value that is not finite (an
// overflow, a division by zero, an invalid operation) makes not a number
// for good: one test at the end instead of one per operator.
#define ORB_FORM_LABELS(Form) &&Form##Add, &&Form##Subtract, &&Form##Multiply, &&Form##Divide
#define ORB_OPERATOR(Apply, Value)      \
    do {                                \
        const double checked = (Value); \
        poison += checked - checked;    \
        Apply(checked);                 \
    } while (false)
// An operator whose right operand is the value of another one on two
// variables, both checked: its four forms after the outer operator.
#define ORB_INNER_LABELS(Outer) &&Outer##Add, &&Outer##Subtract, &&Outer##Multiply, &&Outer##Divide
#define ORB_INNER(Outer, Operator, Inner, InnerOperator)                       \
    Outer##Inner : {                                                           \
        const double inner = *Step->A.Address InnerOperator * Step->B.Address; \
        poison += inner - inner;                                               \
        ORB_OPERATOR(ORB_REPLACE, top Operator inner);                         \
    }                                                                          \
    ORB_NEXT
#define ORB_OUTER(Outer, Operator)           \
    ORB_INNER(Outer, Operator, Add, +);      \
    ORB_INNER(Outer, Operator, Subtract, -); \
    ORB_INNER(Outer, Operator, Multiply, *); \
    ORB_INNER(Outer, Operator, Divide, /)
#define ORB_FORM(Form, Apply, L, R)                  \
    Form##Add : ORB_OPERATOR(Apply, (L) + (R));      \
    ORB_NEXT;                                        \
    Form##Subtract : ORB_OPERATOR(Apply, (L) - (R)); \
    ORB_NEXT;                                        \
    Form##Multiply : ORB_OPERATOR(Apply, (L) * (R)); \
    ORB_NEXT;                                        \
    Form##Divide : ORB_OPERATOR(Apply, (L) / (R));   \
    ORB_NEXT

// Nothing in here raises an error, so no handler keeps the values out of
// the registers.
bool RunNumberSteps(const TNumberStep* Step, double& Result) noexcept {
    // The value on top is kept in a local, the others below it; the first
    // entry takes what the top held before the first push (nothing).
    double rest[kMaxNumberDepth + 1];
    double* below = rest;
    // Top and below stay in registers: no lambda may take their address.
    double top = 0;
    double poison = 0;
#define ORB_PUSH(Value)               \
    do {                              \
        const double value = (Value); \
        *below++ = top;               \
        top = value;                  \
    } while (false)
#define ORB_REPLACE(Value) top = (Value)
    // Each step jumps to the next one itself, through this table in the
    // order of TNumberOp: no range check and no jump back to a loop.
    static constexpr void* kSteps[] = {&&Number,
                                       &&Variable,
                                       &&Function,
                                       &&FunctionOfVariable,
                                       &&Negate,
                                       &&End,
                                       ORB_FORM_LABELS(Stack),
                                       ORB_FORM_LABELS(LeftVariable),
                                       ORB_FORM_LABELS(LeftNumber),
                                       ORB_FORM_LABELS(RightVariable),
                                       ORB_FORM_LABELS(RightNumber),
                                       ORB_FORM_LABELS(Variables),
                                       ORB_FORM_LABELS(VariableNumber),
                                       ORB_FORM_LABELS(NumberVariable),
                                       ORB_INNER_LABELS(PlusOf),
                                       ORB_INNER_LABELS(MinusOf),
                                       ORB_INNER_LABELS(TimesOf),
                                       ORB_INNER_LABELS(OverOf)};
    static_assert(std::size(kSteps) == static_cast<size_t>(TNumberOp::Last) + 1);
#define ORB_NEXT goto* kSteps[static_cast<size_t>((++Step)->Op)]
    goto* kSteps[static_cast<size_t>(Step->Op)];
Number:
    ORB_PUSH(Step->A.Number);
    ORB_NEXT;
Variable:
    ORB_PUSH(*Step->A.Address);
    ORB_NEXT;
Function:
    ORB_OPERATOR(ORB_REPLACE, Step->A.Function(top));
    ORB_NEXT;
FunctionOfVariable:
    ORB_OPERATOR(ORB_PUSH, Step->A.Function(*Step->B.Address));
    ORB_NEXT;
Negate:
    top = -top;
    ORB_NEXT;
    ORB_FORM(Stack, ORB_REPLACE, *--below, top);
    ORB_FORM(LeftVariable, ORB_REPLACE, *Step->A.Address, top);
    ORB_FORM(LeftNumber, ORB_REPLACE, Step->A.Number, top);
    ORB_FORM(RightVariable, ORB_REPLACE, top, *Step->A.Address);
    ORB_FORM(RightNumber, ORB_REPLACE, top, Step->A.Number);
    ORB_FORM(Variables, ORB_PUSH, *Step->A.Address, *Step->B.Address);
    ORB_FORM(VariableNumber, ORB_PUSH, *Step->A.Address, Step->B.Number);
    ORB_FORM(NumberVariable, ORB_PUSH, Step->A.Number, *Step->B.Address);
    ORB_OUTER(PlusOf, +);
    ORB_OUTER(MinusOf, -);
    ORB_OUTER(TimesOf, *);
    ORB_OUTER(OverOf, /);
End:
    Result = top;
    return poison == 0;
}

#undef ORB_NEXT
#undef ORB_PUSH
#undef ORB_REPLACE
#undef ORB_FORM
#undef ORB_OPERATOR
#undef ORB_FORM_LABELS
#undef ORB_INNER_LABELS
#undef ORB_INNER
#undef ORB_OUTER

}  // namespace orb::calc
