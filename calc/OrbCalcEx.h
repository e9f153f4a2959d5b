// The expression calculator: converts an infix text into the prefix form and
// evaluates it into a Variant, asking its owner for every name it does not
// know itself.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/platform/Variants.h"

namespace orb {

// Base of the calculator's exceptions; ordinary (not silent), never logged.
class EOrbCalculateException : public Exception { using Exception::Exception; };
// A positioned error in the text or in the prefix form, raised by CalcError.
class ECalcExprException : public EOrbCalculateException { using EOrbCalculateException::EOrbCalculateException; };
// A name that gave no value, raised by OperandError.
class ECalcOperandException : public EOrbCalculateException {
    using EOrbCalculateException::EOrbCalculateException;
};

class TOrbCalcExpression : public TOrbParser {
public:
    explicit TOrbCalcExpression(TComponent* AOwner);

    // The value of a method or variable: its name as written, the parameter
    // array (bounds 0..PrmCount-1, element i the (i+1)-th argument) and the
    // count. An empty result means the owner has no value for it.
    std::function<Variant(const std::string& AName, const Variant& PrmList, int PrmCount)> OnCalcOperand;

    // Raises ECalcExprException "Error: Msg (line:column)", the line and
    // column taken one character before Position in Text.
    [[noreturn]] virtual void CalcError(const std::string& Msg, const std::string& Text, int Position);
    // Raises ECalcOperandException "Calc Operand Error: Msg".
    [[noreturn]] virtual void OperandError(const std::string& Msg);
    // The value of an infix expression; only blanks and line breaks may
    // follow it. May be called again from the owner's handlers while a
    // calculation runs.
    virtual Variant Calculate(const std::string& Text);
    // The value of the first complete term of a prefix form.
    virtual Variant CalculatePrefix(const std::string& Prefix);
    // Reads one complete term of the prefix form at Position, moves Position
    // past it and returns its value; empty when no word is left.
    virtual Variant CalcOperand(const std::string& Prefix, int& Position);
    // The value of a name applied to its calculated operands: an operator by
    // the operator table, a constant, or a method through OnCalcOperand.
    // Empty when the name has no value.
    virtual Variant CalcOperation(const std::string& Name, const Variant& PrmList, int PrmCount, TNameKind Kind);

private:
    // A name whose operands are still being read: its text from NameOffset
    // of the name buffer on, its operands from Base of the value stack on.
    // 32-bit offsets keep the record at 16 bytes: a chain of additions of a
    // long text holds one record per addition while it is read.
    struct PendingName {
        uint32_t NameOffset = 0;
        uint32_t Base = 0;
        int Count = 0;
        TNameKind Kind = 0;
    };
    // The state of one evaluation: names waiting for operands, their
    // operands, and the names' texts one after another. The stacks are
    // deques: they grow a block at a time, where a vector would copy all it
    // holds into twice the room, so a deep chain's memory stays what it uses.
    struct EvalStacks {
        std::deque<PendingName> Pending;
        std::deque<Variant> Values;
        std::string Names;
        bool TopComplete() const;
        // Empties the stacks; the deques keep one block each, the names'
        // room stays unless it grew very large.
        void Reset();
    };
    // Lends a set of stacks for one evaluation and takes it back after.
    class StacksLoan;
    // Stacks of finished evaluations, kept so that their storage is reused:
    // allocating the stacks anew for every long calculation costs a page
    // fault per page touched. One set per level of re-entrant calculation.
    std::vector<std::unique_ptr<EvalStacks>> FSpareStacks;
    Variant ReadLiteral(const std::string& Prefix, int Position, TWordType WordType, const std::string& Word);
    int ReadParamCount(const std::string& Prefix, int& Position);
    Variant ApplyTop(EvalStacks& Stacks);
};

}  // namespace orb
