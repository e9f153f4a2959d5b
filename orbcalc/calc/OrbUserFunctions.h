// User-defined functions: the names a calculator's owner gives values to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/platform/Classes.h"
#include "orbcalc/platform/Variants.h"

namespace orb {

// Answers a calculator's two owner events with functions written one a line
// as name=body, whose arguments are var1, var2 ...; the built-in functions
// (BuiltInNames: sum, abs and the mathematics beside them) are always there,
// but a definition of the same name wins. A body is calculated by the connected calculator itself,
// re-entrantly. A function reached again while it is being calculated is
// refused: OnMessage is told "You cannot use recursion! (name)" and the call
// gives no value, so the calculator raises its operand error. An error out
// of a body names its function in SourceFunction (the innermost one).
//
// The owner keeps Definitions current (the window copies its memo into it);
// the lines are looked up with TStrings::Values: name before the first "=",
// compared ignoring case and untrimmed, the first line wins, an empty body
// defines nothing.
class TOrbUserFunctions : public TComponent {
public:
    explicit TOrbUserFunctions(TComponent* AOwner);
    ~TOrbUserFunctions() override;

    // The definition lines, name=body.
    TStringList Definitions;
    // Arguments of the function whose body is being calculated; empty when none.
    Variant CurrentParams;
    // "(name)" per function under calculation, innermost first; "" when none.
    std::string CallTrail;
    // Told the recursion refusal; unassigned shows nothing.
    std::function<void(const std::string& Msg)> OnMessage;
    // When set, the name ans is answered with Ans unless a definition has it.
    bool AnswersAns = false;
    Variant Ans = Variant(0);
    // Splits "name= body" or "name(a, b)= body"; false for a line that
    // defines nothing.
    static bool SplitDefinitionLine(const std::string& Line, std::string& Name, std::vector<std::string>& Params,
                                    std::string& Body);

    // The calculator that calculates bodies; nullptr when none.
    TOrbCalcExpression* Parser() const { return FParser; }
    // Makes AParser's OnMethodIdentification and OnCalcOperand lead here and
    // uses it for bodies; nullptr disconnects. The events are cleared again
    // when this object goes first.
    void Connect(TOrbCalcExpression* AParser);

    // Whether this object can give AName a value.
    virtual bool ParserMethodIdentification(const std::string& AName);
    // The value of AName for the given arguments; empty when none.
    virtual Variant ParserCalcOperand(const std::string& AName, const Variant& PrmList, int PrmCount);

    // The built-in functions, each as it is called ("sqrt(X)", "pi"), in
    // the order of their table.
    static std::vector<std::string> BuiltInNames();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    Variant CallBuiltIn(const std::string& AName, const Variant& PrmList, int PrmCount);
    // The body of AName as Definitions.Values gives it; "" when none.
    std::string BodyOf(const std::string& AName);
    void RefuseRecursion(const std::string& AName);
    Variant CallDefinition(const std::string& AName, const std::string& Body, const Variant& PrmList);
    TOrbCalcExpression* FParser = nullptr;
    // The names (in FoldCase form) of the functions under calculation: the names
    // in CallTrail, for the recursion check.
    std::unordered_set<std::string> FCallingNames;
    std::vector<std::string> FParamNames, FFoundParams;
    // Line of the first definition of each name (in FoldCase form), as of
    // Definitions.ChangeCount() == FIndexedChanges.
    std::unordered_map<std::string, int> FBodyIndex;
    uint64_t FIndexedChanges = UINT64_MAX;
};

}  // namespace orb
