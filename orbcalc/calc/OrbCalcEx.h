// The expression calculator: converts an infix text into the prefix form and
// evaluates it into a Variant, asking its owner for every name it does not
// know itself.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/platform/Variants.h"

namespace orb {

// Base of the calculator's exceptions; ordinary (not silent), never logged.
// Its source place (TSourcePlace, as of every Exception) is filled in when
// the error comes out of a calculation of a text.
class EOrbCalculateException : public Exception {
    using Exception::Exception;
};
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

namespace calc {
class TEngine;
struct TProgram;
}  // namespace calc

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
// every name. A value type: copies are independent (they share steps that
// nothing changes after Compile), and later edits of the tables or the
// owner's names do not change it. Default-constructed it is empty, and
// evaluates to an empty value.
class TOrbCompiledExpression {
public:
    bool IsEmpty() const { return !FProgram; }

private:
    friend class calc::TEngine;
    std::shared_ptr<const calc::TProgram> FProgram;
};

// The calculator component: Calculate of a text, CalculatePrefix and
// CalcOperand of a prefix form, Compile and Evaluate for a text evaluated
// again and again; CalcOperation gives every name its value.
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
    // no position, and every level unwinds. The deepest chain of user
    // functions with the deepest innermost text fits a thread's default 8 MB
    // stack in an optimised build (AddressSanitizer's frames need about
    // 9 MB). On a stack too small for a chain, the chain ends early with the
    // same error: every level also asks for room on the real stack. Keep the
    // evaluation's frames small.
    static constexpr int MaxCalcDepth = 1024;

    // The value of a method or variable: its name as written, the parameter
    // array (bounds 0..PrmCount-1, element i the (i+1)-th argument) and the
    // count. An empty result means the owner has no value for it.
    std::function<Variant(const std::string& AName, const Variant& PrmList, int PrmCount)> OnCalcOperand;
    // When true, the built-in functions and constants (abs, sqrt, sin, pi
    // and the others that the user functions offer) answer the names that
    // the owner does not identify, so that a program has them without
    // handlers of its own. False by default.
    bool MathFunctions = false;

    // Makes Name a variable of the calculator itself, whose value is the
    // double at Address, read at every Calculate and every Evaluate (a
    // compiled expression keeps the address it found at Compile; a
    // descendant's CalcOperation looks the name up when it asks). Names
    // compare as the calculator's other names do, ignoring case; defining
    // a name again moves it to the new address. The address must outlive
    // the calculator and every compiled expression that uses it. A name is
    // identified in this order: operators, constants, these variables, the
    // owner's OnMethodIdentification, and with MathFunctions the built-ins;
    // so a variable named as an operator or constant is never reached, and
    // the owner is not asked for a variable's name. A null Address raises
    // EOrbCalculateException.
    void DefineVariable(const std::string& Name, const double* Address);
    // Forgets the variable Name; nothing happens when there is none.
    void UndefineVariable(const std::string& Name);
    // The address of the variable Name; nullptr when there is none.
    const double* VariableAddress(const std::string& Name) const;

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
    // the operator table, a constant, or a method through OnCalcOperand, and
    // as Kind 4 a variable of DefineVariable and as Kind 5 a built-in of
    // MathFunctions (IdentifyName gives those kinds only when they are
    // used). Empty when the name has no value. When PrmList is the array that the
    // evaluation lent this call, the operator table may take operands out of
    // it (a string + extends its left operand in place): a descendant that
    // reads the operands after calling this base version copies them first.
    virtual Variant CalcOperation(const std::string& Name, const Variant& PrmList, int PrmCount, TNameKind Kind);
    // Operation (1), constant (2), variable of DefineVariable (4), by the
    // owner's answer method (3), or with MathFunctions built-in (5), in that
    // order.
    bool IdentifyName(const std::string& Name, TNameKind& Kind) override;

protected:
    // The checkpoint: tells OnProgress, then raises ECalcCancelled when a
    // cancellation is pending.
    void Checkpoint();

    // The opt-in to the direct ways. Where every step is this class's own,
    // a calculation takes direct ways that give what the steps would give
    // without calling them: the prefix form written at once instead of by
    // ConvertExpression and ReverseWords (reading words with GetWord), and
    // operators applied to packed values and variables asked of
    // OnCalcOperand instead of through CalcOperation, and a text of
    // numbers, variables and built-ins calculated as it is read. A
    // descendant is never bypassed: it gets the plain route, every step
    // called, unless it declares that it replaces none of GetWord,
    // ConvertExpression, ConvertMethodCall, ReverseWords, IdentifyName,
    // CalculatePrefix, CalcOperand and CalcOperation (its CalcError,
    // OperandError and anything else may be its own) with
    //     const std::type_info& DirectStepsClass() const override { return typeid(TMyCalc); }
    // The opt-in names its class, so a descendant of that descendant takes
    // the plain route again until it declares the same.
    virtual const std::type_info& DirectStepsClass() const;

    // Sends every calculation of this component by the plain route, as if it
    // had not opted in: the fast arithmetic is then checked against the
    // Variant operations that CalcOperation applies. Off by default.
    bool PlainRoute = false;

private:
    friend class calc::TEngine;
    static_assert(std::atomic<bool>::is_always_lock_free, "Cancel must be safe in a signal handler");
    std::atomic<bool> FCancelRequested{false};
    // The variables of DefineVariable, by their names in FoldCase form.
    std::unordered_map<std::string, const double*> FVariables;
    // The evaluations' state and machinery: the stacks of every level of
    // nesting, the depths and the checkpoint countdown.
    std::unique_ptr<calc::TEngine> FEngine;
};

}  // namespace orb
