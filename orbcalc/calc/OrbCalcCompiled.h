// The steps of a compiled expression, which Evaluate applies in order.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "orbcalc/calc/OrbCalcNumbers.h"
#include "orbcalc/calc/OrbCalcStacks.h"

namespace orb::calc {

// What a step does; the fields of TStep it reads are named with each kind.
enum class TStepKind : uint8_t {
    Push,      // a literal that fits a packed value: Value
    PushSide,  // any other literal: Literal
    Add,       // + - * / of the two values on top: Name, by its Row,
    Subtract,  // two doubles combined in the step loop itself
    Multiply,
    Divide,
    // The same with the operand read last (the left one) the value of the
    // variable Asked, asked by this step rather than pushed by one of its
    // own: a step fewer, and the value stays out of memory.
    AddVariable,
    SubtractVariable,
    MultiplyVariable,
    DivideVariable,
    Binary,    // any other operator with both its operands: Name, by its Row
    Unary,     // an operator with its one operand: Name, by its Row
    Variable,  // a method or variable without operands: Name, which Asked points to
    // A variable of DefineVariable: Name, which Asked points to, read from
    // Address; and + - * / with it as the operand read last, as above.
    Bound,
    AddBound,
    SubtractBound,
    MultiplyBound,
    DivideBound,
    // A built-in of one number with its one operand: Name; Function gives
    // its value of a number, any other operand goes through CalcOperation.
    BuiltIn,
    Apply,  // any other name: Name, through CalcOperation
    Fault,  // the error met while reading the prefix form: the program's Fault
    End,    // the last step of a program that has any
};

// Whether a step applies a name (CalcOperation would be asked for it).
inline bool AppliesName(TStepKind Kind) {
    return Kind != TStepKind::Push && Kind != TStepKind::PushSide && Kind != TStepKind::Fault && Kind != TStepKind::End;
}
// Whether a step asks a variable for an operand first.
inline bool AsksVariable(TStepKind Kind) {
    return (Kind >= TStepKind::AddVariable && Kind <= TStepKind::DivideVariable) ||
           (Kind >= TStepKind::AddBound && Kind <= TStepKind::DivideBound);
}

struct TCompiledName;

// 32 bytes, so that the evaluation walks a small dense array.
struct TStep {
    TStepKind Kind = TStepKind::Push;
    uint8_t Row = 0;       // an operator's row in the operator table
    uint32_t Name = 0;     // the name applied: its index in the program's Names
    uint32_t Literal = 0;  // a literal that is no packed value: its index in Literals
    // The variable asked, in the program's Names: found without an index
    // computation by the steps that ask one, the most frequent in
    // repeated evaluation.
    const TCompiledName* Asked = nullptr;
    // What the step works with, by its kind; one of them at a time.
    union TOperand {
        TPackedValue Value{};          // Push: the literal
        const double* Address;         // Bound and the arithmetic with it: the variable's double
        double (*Function)(double X);  // BuiltIn: its value of a number
    } Of{};
};
static_assert(sizeof(TStep) == 32);

// A name of the prefix form as Compile identified it.
struct TCompiledName {
    std::string Name;  // as written
    int Count = 0;     // its operand count
    int Operands = 0;  // values it takes, fewer when the form ended early
    int Row = -1;      // an operator's row in the operator table
    TNameKind Kind = 0;
    const double* Address = nullptr;          // a variable of DefineVariable: its double, as found at Compile
    double (*Function)(double X) = nullptr;   // a built-in of one number taking one: its value of a number
    double (*Unchecked)(double X) = nullptr;  // the same unchecked, for the number program
};

// What Compile makes of a text; nothing changes it afterwards, so copies of
// a compiled expression share it.
struct TProgram {
    std::vector<TStep> Steps;  // ending with an End step
    // The same as a number program when every value is a double; empty otherwise.
    std::vector<TNumberStep> Numbers;
    // A deque, so that the steps may point to its names while it grows.
    std::deque<TCompiledName> Names;
    std::vector<Variant> Literals;
    std::exception_ptr Fault;
    // The most values the evaluation holds at once.
    size_t Depth = 0;
    // The text and its reading, for the places of the evaluation's errors:
    // converted again when one fails.
    std::string Text;
    TReadingOptions Reading;
};

}  // namespace orb::calc
