// The fast way of a compiled expression whose values are all doubles: the
// variables of DefineVariable, numbers, + - * / and unary -, and the
// built-ins of one number. Such an expression is run on plain doubles, with
// no packed values, no side stack and no stacks of a level of nesting to
// borrow. Nothing in it has an effect, so the order in which its operands
// are read does not matter: its steps are made from the expression's tree,
// an operator taking a variable or number operand as part of its own step.
// Its plain twin is the step loop (TEngine::RunSteps), which gives the same
// values; the tests compare the two. Whenever a value is not finite where
// the steps may raise an error, the fast way gives up and the caller
// evaluates the steps, which raise the error and place it in the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orb::calc {

struct TProgram;

// The forms of a step: an operator's operands as they lie (L and R are its
// left and right operand; Top is the value on top of the stack, Below the
// one under it; A and B are the step's own operands), or another action.
// Each operator form is followed by its four operators, in TArithmetic's
// order.
enum class TNumberOp : uint8_t {
    Number,              // push A
    Variable,            // push *A
    Function,            // Top = A(Top)
    FunctionOfVariable,  // push A(*B)
    Negate,              // Top = -Top
    End,
    Stack,                                // L = Below, R = Top: both leave, the value is pushed
    LeftVariable = Stack + 4,             // L = *A, R = Top
    LeftNumber = LeftVariable + 4,        // L = A, R = Top
    RightVariable = LeftNumber + 4,       // L = Top, R = *A
    RightNumber = RightVariable + 4,      // L = Top, R = A
    Variables = RightNumber + 4,          // push *A op *B
    VariableNumber = Variables + 4,       // push *A op B
    NumberVariable = VariableNumber + 4,  // push A op *B
    // L = Top, R = *A op2 *B, where op2 is the second operator of the step
    // (a sum of products such as a*a+b*b): Op is RightVariables + 4 * op +
    // op2.
    RightVariables = NumberVariable + 4,
    Last = RightVariables + 15,
};
// The operators, as added to an operator form.
enum TArithmetic : uint8_t { kAdd, kSubtract, kMultiply, kDivide };

// A step and its own operands, by its form.
struct TNumberStep {
    TNumberOp Op = TNumberOp::End;
    union TOperand {
        double Number = 0;
        const double* Address;
        double (*Function)(double X);
    };
    TOperand A{};
    TOperand B{};
};

// The most values a number program holds at once; deeper expressions take
// the step loop.
constexpr size_t kMaxNumberDepth = 32;

// The number program of Program's steps, ending with End; empty when one of
// its values may be anything but a double (an integer combined only with
// integers, a string, an owner's value, any other operator or name).
std::vector<TNumberStep> NumberSteps(const TProgram& Program);
// Runs a number program into Result; false when an operator's or a
// built-in's value was not finite (the built-ins are taken unchecked).
bool RunNumberSteps(const TNumberStep* Steps, double& Result) noexcept;

}  // namespace orb::calc
