#include "orbcalc/calc/OrbCalcEx.h"

#include "orbcalc/calc/OrbCalcEngine.h"
#include "orbcalc/calc/OrbCalcFunctions.h"
#include "orbcalc/calc/OrbCalcOperators.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {

TOrbCalcExpression::TOrbCalcExpression(TComponent* AOwner)
    : TOrbParser(AOwner), FEngine(std::make_unique<calc::TEngine>(*this)) {}
// Here, where the engine is defined.
TOrbCalcExpression::~TOrbCalcExpression() = default;

void TOrbCalcExpression::CalcError(const std::string& Msg, const std::string& Text, int Position) {
    const TErrorPlace place{LineOfPos(Text, Position - 1, Reading.LineFeeds), ColumnOfPos(Text, Position - 1),
                            Position - 1};
    throw ECalcExprException("Error: " + Msg + " (" + IntToStr(place.Line) + ":" + IntToStr(place.Column) + ")", place);
}

void TOrbCalcExpression::OperandError(const std::string& Msg) {
    throw ECalcOperandException("Calc Operand Error: " + Msg);
}

const std::type_info& TOrbCalcExpression::DirectStepsClass() const { return typeid(TOrbCalcExpression); }

// Out of line: rare, and inlined into Calculate it would widen the frame
// that every level of nesting keeps.
[[gnu::noinline]] void TOrbCalcExpression::Checkpoint() {
    FEngine->RestartCountdown();
    if (OnProgress) OnProgress(this);
    if (CancelRequested()) calc::TEngine::Cancelled();
}

// The conversion's frames are gone before the evaluation starts, so that a
// nested calculation keeps only Calculate's small frame on the stack. An
// error of the evaluation is placed in the text here, once the evaluation's
// stacks are given back.
Variant TOrbCalcExpression::Calculate(const std::string& Text) {
    const auto calculation = FEngine->Calculation();
    Checkpoint();
    if (Variant value; FEngine->CalculateAtOnce(Text, value)) return value;
    std::string prefix = FEngine->PrefixForm(Text);
    try {
        return CalculatePrefix(prefix);
    } catch (Exception& e) {
        FEngine->PlaceFailedTerm(e, Text, prefix);
        throw;
    }
}

Variant TOrbCalcExpression::CalculatePrefix(const std::string& Prefix) {
    int position = 1;
    return CalcOperand(Prefix, position);
}

Variant TOrbCalcExpression::CalcOperand(const std::string& Prefix, int& Position) {
    return FEngine->CalcOperand(Prefix, Position);
}

// Compile and Evaluate are defined with the compiled steps.

Variant TOrbCalcExpression::CalcOperation(const std::string& Name, const Variant& PrmList, int PrmCount,
                                          TNameKind Kind) {
    switch (Kind) {
        case calc::nkOperation: {
            const int row = calc::OperatorRowOf(Name, PrmCount);
            if (row < 0) return Variant();
            return calc::ApplyRow(calc::kOperatorRows[row], PrmList, FEngine->OwnParams(PrmList));
        }
        case calc::nkConstant: return calc::ConstantValue(Name);
        case calc::nkMethod: return OnCalcOperand ? OnCalcOperand(Name, PrmList, PrmCount) : Variant();
        case calc::nkVariable: {
            const double* address = VariableAddress(Name);
            if (address && PrmCount != 0) OperandError(calc::ArgumentCountMessage(Name, 0, 0, PrmCount));
            return address ? Variant(*address) : Variant();
        }
        case calc::nkBuiltIn: {
            // Kind 5 comes from an identification with MathFunctions on: a
            // compiled expression keeps it, as it keeps every kind.
            const calc::TBuiltInFunction* builtIn = calc::FindBuiltIn(Name);
            if (!builtIn) return Variant();
            if (PrmCount < builtIn->MinArgs || PrmCount > builtIn->MaxArgs)
                OperandError(calc::ArgumentCountMessage(Name, builtIn->MinArgs, builtIn->MaxArgs, PrmCount));
            return builtIn->Apply(PrmList, PrmCount);
        }
        default: return Variant();
    }
}

bool TOrbCalcExpression::IdentifyName(const std::string& Name, TNameKind& Kind) {
    Kind = 0;
    if (WordInList(Name, Operations)) Kind = calc::nkOperation;
    else if (WordInList(Name, Constants)) Kind = calc::nkConstant;
    else if (!FVariables.empty() && VariableAddress(Name)) Kind = calc::nkVariable;
    else if (OnMethodIdentification && OnMethodIdentification(Name)) Kind = calc::nkMethod;
    else if (MathFunctions && calc::FindBuiltIn(Name)) Kind = calc::nkBuiltIn;
    return Kind != 0;
}

void TOrbCalcExpression::DefineVariable(const std::string& Name, const double* Address) {
    if (!Address) throw EOrbCalculateException("No address for the variable \"" + MessageWord(Name) + "\"");
    FVariables.insert_or_assign(FoldCase(Name), Address);
}

void TOrbCalcExpression::UndefineVariable(const std::string& Name) { FVariables.erase(FoldCase(Name)); }

const double* TOrbCalcExpression::VariableAddress(const std::string& Name) const {
    if (FVariables.empty()) return nullptr;
    const auto found = FVariables.find(FoldCase(Name));
    return found == FVariables.end() ? nullptr : found->second;
}

}  // namespace orb
