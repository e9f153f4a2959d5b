// The expression calculator: converts an infix text into the prefix form and
// evaluates it into a Variant, asking its owner for every name it does not
// know itself.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/platform/Variants.h"

namespace orb {

// Base of the calculator's exceptions; ordinary (not silent), never logged.
class EOrbCalculateException : public Exception { using Exception::Exception; };
// A positioned error in the text or in the prefix form, raised by CalcError,
// with its line, column and position as fields; also the error of
// calculations nested too deeply, which has no position.
class ECalcExprException : public EOrbCalculateException, public TErrorPlace {
public:
    using EOrbCalculateException::EOrbCalculateException;
    ECalcExprException(std::string Msg, const TErrorPlace& Place)
        : EOrbCalculateException(std::move(Msg)), TErrorPlace(Place) {}
};
// A name that gave no value, raised by OperandError.
class ECalcOperandException : public EOrbCalculateException {
    using EOrbCalculateException::EOrbCalculateException;
};
// A calculation stopped by Cancel(); its message is "Calculation cancelled".
class ECalcCancelled : public EOrbCalculateException {
    using EOrbCalculateException::EOrbCalculateException;
};

// An expression compiled by TOrbCalcExpression::Compile for evaluation again
// and again by Evaluate. It holds the steps of the evaluation of the text's
// prefix form: the literals already converted, each name already identified
// with its kind and operand count, in the order the evaluation applies
// them. Fixed at Compile: the conversion (operators, priorities, constants
// and the other tables), the owner's OnMethodIdentification answers, and
// any error that reading the prefix form meets (raised by Evaluate where
// the evaluation reaches it, so that errors come in the same order as with
// Calculate). Asked at each Evaluate: OnCalcOperand for every method and
// variable, and CalcOperation (so a descendant's override applies) for
// every name. A value type: copies are independent, and later edits of the
// tables or the owner's names do not change it. Default-constructed it is
// empty, and evaluates to an empty value.
class TOrbCompiledExpression {
public:
    bool IsEmpty() const { return FSteps.empty(); }

private:
    friend class TOrbCalcExpression;
    enum class TStepKind : uint8_t {
        Push,      // a literal that fits a packed value: Bits
        PushSide,  // any other literal: Literals[Index]
        Add,       // + - * / with both operands: Names[Index], by its Row,
        Subtract,  // two doubles combined in the step loop itself
        Multiply,
        Divide,
        // The same with the operand read last (the left one) the value of
        // the variable whose name Bits points to, asked by this step rather
        // than pushed by one of its own: a step fewer, and the value stays
        // out of memory.
        AddVariable,
        SubtractVariable,
        MultiplyVariable,
        DivideVariable,
        Binary,    // any other operator with both its operands: Names[Index], by its Row
        Unary,     // an operator with its one operand: Names[Index], by its Row
        Variable,  // a method or variable without operands: Names[Index], which Bits points to
        Apply,     // any other name: Names[Index], through CalcOperation
        Fault,     // the error met while reading the prefix form: Fault
        End,       // the last step of a compiled expression that has any
    };
    // 16 bytes, so that the evaluation walks a small dense array.
    struct TStep {
        TStepKind Step = TStepKind::Push;
        uint8_t Row = 0;
        uint32_t Index = 0;
        uint64_t Bits = 0;
    };
    // Whether a step applies a name (CalcOperation would be asked for it).
    static bool AppliesName(TStepKind Step) {
        return Step != TStepKind::Push && Step != TStepKind::PushSide && Step != TStepKind::Fault &&
               Step != TStepKind::End;
    }
    // Whether a step asks a variable for an operand first.
    static bool AsksVariable(TStepKind Step) {
        return Step >= TStepKind::AddVariable && Step <= TStepKind::DivideVariable;
    }
    struct TName {
        std::string Name;  // as written
        int Count = 0;     // its operand count
        int Operands = 0;  // values it takes, fewer when the form ended early
        int Row = -1;      // an operator's row in the operator table
        TNameKind Kind = 0;
    };
    std::vector<TStep> FSteps;
    // Shared by copies, as nothing changes them after Compile: a step that
    // asks a variable holds the address of its name in Bits, which stays
    // valid in every copy.
    std::shared_ptr<const std::vector<TName>> FNames;
    std::vector<Variant> FLiterals;
    std::exception_ptr FFault;
    // The most values the evaluation holds at once.
    size_t FDepth = 0;
};

class TPackedValue;

class TOrbCalcExpression : public TOrbParser {
public:
    explicit TOrbCalcExpression(TComponent* AOwner);
    ~TOrbCalcExpression() override;

    // Deepest nesting of calculations: the outermost one and those started
    // from this component's handlers while it runs (a user function's body
    // is one level). Each evaluation of a prefix form (CalcOperand) counts
    // one level, so Calculate, CalculatePrefix and CalcOperand called again
    // from a handler are all bounded. Past it the innermost calculation
    // raises ECalcExprException "Calculations nested too deeply", which has
    // no position, and every level unwinds. A level of a chain of user
    // functions costs about 1 KB of stack in an optimised build and 4 KB
    // under AddressSanitizer; the conversion of the innermost text
    // (MaxConvertDepth) comes on top, and the deepest chain with the deepest
    // innermost text still fits a thread's default 8 MB stack (under 7 MB
    // with AddressSanitizer). Keep the evaluation's frames small.
    static constexpr int MaxCalcDepth = 1024;

    // The value of a method or variable: its name as written, the parameter
    // array (bounds 0..PrmCount-1, element i the (i+1)-th argument) and the
    // count. An empty result means the owner has no value for it.
    std::function<Variant(const std::string& AName, const Variant& PrmList, int PrmCount)> OnCalcOperand;
    // Called on the calculating thread at the calculation's checkpoints
    // (the start of every Calculate, nested ones included, and every few
    // thousand evaluation steps, those of Evaluate included), so
    // an owner can keep its event loop running during a long calculation.
    // Whatever it does must not change this component's tables.
    std::function<void(TObject* Sender)> OnProgress;

    // Asks the running calculation to stop: at its next checkpoint it raises
    // ECalcCancelled, which unwinds every nested calculation. The request
    // holds until the outermost calculation has ended, so one made while
    // none runs cancels the next. Safe from a signal handler or another
    // thread (a lock-free atomic store, nothing else).
    void Cancel() noexcept { FCancelRequested.store(true, std::memory_order_relaxed); }
    // Whether a cancellation is pending.
    bool CancelRequested() const noexcept { return FCancelRequested.load(std::memory_order_relaxed); }

    // Raises ECalcExprException "Error: Msg (line:column)", the line and
    // column taken one character before Position in Text (the exception's
    // Position field is that character's: Position - 1).
    [[noreturn]] virtual void CalcError(const std::string& Msg, const std::string& Text, int Position);
    // Raises ECalcOperandException "Calc Operand Error: Msg".
    [[noreturn]] virtual void OperandError(const std::string& Msg);
    // The value of an infix expression; only blanks and line breaks may
    // follow it. May be called again from the owner's handlers while a
    // calculation runs.
    virtual Variant Calculate(const std::string& Text);
    // Converts Text and reads its prefix form as Calculate does, with the
    // same errors, messages, positions and lines in Messages for a text that
    // does not convert; what it fixes is told at TOrbCompiledExpression.
    TOrbCompiledExpression Compile(const std::string& Text);
    // The value of a compiled expression: exactly what Calculate of its
    // text gives, value or error, while the tables and the owner's names are
    // those of the moment of Compile. A calculation like any other: a
    // pending cancellation stops it, and it counts one level of nesting.
    // OnProgress is told at its step checkpoints only, not at its start, so
    // that a short expression evaluated again and again pays no call for it.
    Variant Evaluate(const TOrbCompiledExpression& Compiled);
    // The value of the first complete term of a prefix form.
    virtual Variant CalculatePrefix(const std::string& Prefix);
    // Reads one complete term of the prefix form at Position, moves Position
    // past it and returns its value; empty when no word is left.
    //
    // For descendants: the term is read whole, its nested terms included, on
    // explicit stacks rather than by one call per operand, so that a term of
    // any depth evaluates without exhausting the native stack. CalculatePrefix
    // calls CalcOperand once, for the outermost term, and CalcOperand does
    // not call itself for the operands: an override sees whole terms only. To
    // see or replace the application of each operator, constant or method,
    // override CalcOperation, which is called for every name of the term with
    // its operands already calculated; every word is still read with GetWord
    // and every name identified with IdentifyName.
    virtual Variant CalcOperand(const std::string& Prefix, int& Position);
    // The value of a name applied to its calculated operands: an operator by
    // the operator table, a constant, or a method through OnCalcOperand.
    // Empty when the name has no value. When PrmList is the array that the
    // evaluation lent this call, the operator table may take operands out of
    // it (a string + extends its left operand in place): a descendant that
    // reads the operands after calling this base version copies them first.
    virtual Variant CalcOperation(const std::string& Name, const Variant& PrmList, int PrmCount, TNameKind Kind);

protected:
    // The checkpoint: tells OnProgress, then raises ECalcCancelled when a
    // cancellation is pending.
    void Checkpoint();

private:
    // Whether this object is no descendant, so that every step (GetWord,
    // IdentifyName, CalcOperation, ...) is this class's own and the
    // evaluation may take the direct ways that give what those steps give.
    bool IsBaseCalculator() const { return typeid(*this) == typeid(TOrbCalcExpression); }
    // The stacks of one evaluation, defined with the evaluation.
    struct EvalStacks;
    struct PendingName;
    // Lends the stacks of this level of nesting for one evaluation.
    class StacksLoan;
    // One set of stacks per level of nesting, kept so that their storage is
    // reused: allocating the stacks anew for every long calculation costs a
    // page fault per page touched.
    std::vector<std::unique_ptr<EvalStacks>> FStacksByLevel;
    static_assert(std::atomic<bool>::is_always_lock_free, "Cancel must be safe in a signal handler");
    std::atomic<bool> FCancelRequested{false};
    // Calculations running now, the outermost included.
    int FCalcDepth = 0;
    // Evaluations running now, one per level of nesting (see MaxCalcDepth).
    int FEvalDepth = 0;
    // Evaluation steps until the next checkpoint.
    unsigned FStepsToCheckpoint = 1;
    class DepthGuard;
    // Raises ECalcCancelled; for the checks outside Checkpoint.
    [[noreturn]] static void Cancelled();
    // Raises the error of a calculation nested past MaxCalcDepth.
    [[noreturn]] void NestingError();
    // Converts Text and checks that nothing follows the expression.
    std::string PrefixForm(const std::string& Text);
    enum class TermRead { Name, Value, End };
    TermRead ReadTerm(const std::string& Prefix, int& Position, EvalStacks& Stacks);
    // The parameter array that CalcOperation is applying now, when it is
    // the evaluation's own; see CalcOperation.
    Variant* FOwnParams = nullptr;
    class OwnParamsScope;
    Variant ReadLiteral(const std::string& Prefix, int Position, TWordType WordType, const std::string& Word);
    int ReadParamCount(const std::string& Prefix, int& Position);
    // Applies the innermost waiting name to its operands, leaving its value
    // on the value stack; Direct: this component's own CalcOperation is in
    // effect.
    void ApplyTop(EvalStacks& Stacks, bool Direct);
    // Applies Name through CalcOperation to the values from First to Last,
    // the top of a value stack, whose side values it drops.
    template <typename TIterator>
    Variant ApplyName(EvalStacks& Stacks, TIterator First, TIterator Last, const std::string& Name, int Count,
                      TNameKind Kind);
    // Applies the steps of a compiled expression to the stacks. Fast: this
    // is no descendant and no checkpoint falls within the steps, which the
    // caller has counted already; otherwise each step is counted, and Direct
    // tells whether this component's own CalcOperation is in effect.
    template <bool Fast>
    Variant RunSteps(EvalStacks& Stacks, const TOrbCompiledExpression& Compiled, bool Direct);
    // RunSteps counted, out of line.
    Variant RunCountedSteps(EvalStacks& Stacks, const TOrbCompiledExpression& Compiled, bool Direct);
    // Applies a compiled name through CalcOperation to the values below
    // Top; returns the new top.
    TPackedValue* ApplyStep(EvalStacks& Stacks, const TOrbCompiledExpression::TName& Name, TPackedValue* Top);
    // The parameter array of a name without operands, shared by all of them.
    const Variant FNoParams = VarArrayCreate(0, -1);
    // The steps of the evaluation of the first term of Prefix.
    void CompileTerm(const std::string& Prefix, TOrbCompiledExpression& Compiled,
                     std::vector<TOrbCompiledExpression::TName>& Names);
};

}  // namespace orb
