// The fast way of a compiled expression whose values are all doubles: the
// variables of DefineVariable, numbers, + - * / and unary -, and the
// built-ins of one number. Such an expression is run on plain doubles, with
// no packed values, no side stack and no stacks of a level of nesting to
// borrow. Its plain twin is the step loop (TEngine::RunSteps), which gives
// the same values; the tests compare the two. Whenever an operation raises
// an error the fast way gives up and the caller evaluates the steps, which
// raise the same error and place it in the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orb::calc {

struct TProgram;

enum class TNumberOp : uint8_t {
    Push,      // a number: Value
    Variable,  // a variable's double: Address
    // + - * / of the two doubles on top, the one on top the left operand.
    Add,
    Subtract,
    Multiply,
    Divide,
    // The same with the variable at Address as the left operand.
    AddVariable,
    SubtractVariable,
    MultiplyVariable,
    DivideVariable,
    // The same once more with a right operand of their own, pushed by the
    // step itself: the number Right (a literal such as the 2 of a/2) or
    // the variable at RightAddress (b*b): a step fewer.
    AddVariableNumber,
    SubtractVariableNumber,
    MultiplyVariableNumber,
    DivideVariableNumber,
    AddVariables,
    SubtractVariables,
    MultiplyVariables,
    DivideVariables,
    Negate,    // unary - of the double on top
    Function,  // a built-in of one number applied to the double on top: Function
    End,
};

struct TNumberStep {
    TNumberOp Op = TNumberOp::End;
    union TOperand {
        double Value = 0;
        const double* Address;
        double (*Function)(double X);
    } Of{};
    // The right operand of the steps that push their own.
    union TRight {
        double Value = 0;
        const double* Address;
    } Right{};
};

// The most values a number program holds at once; deeper expressions take
// the step loop.
constexpr size_t kMaxNumberDepth = 32;

// The number program of Program's steps, ending with End; empty when one of
// its values may be anything but a double (an integer combined only with
// integers, a string, an owner's value, any other operator or name).
std::vector<TNumberStep> NumberSteps(const TProgram& Program);
// Runs a number program into Result; false, with Result untouched, when an
// operation raised an error.
bool RunNumberSteps(const TNumberStep* Steps, double& Result) noexcept;

}  // namespace orb::calc
