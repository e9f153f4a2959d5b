// User-defined functions: the names a calculator's owner gives values to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/platform/Classes.h"
#include "orbcalc/platform/Variants.h"

namespace orb {

// Answers a calculator's two owner events with functions written one a line.
// A line "name= body" makes a function whose arguments are var1, var2 ...:
// it takes as many arguments as the highest of them says (more are
// ignored, fewer refused). A line "name(a, b)= body" names its arguments:
// inside the body a and b (which shadow functions of those names) and
// var1, var2 ... are its arguments, and a call must give exactly as many.
// The built-in functions (BuiltInNames) are always there, but a
// definition of the same name wins. A body is calculated by the connected
// calculator itself, re-entrantly. A function reached again while it is
// being calculated is refused: OnMessage is told "You cannot use
// recursion! (name)" and the call gives no value, so the calculator raises
// its operand error. An error out of a body names its function in
// SourceFunction (the innermost one).
//
// The owner keeps Definitions current (the window copies its memo into
// it); SplitDefinitionLine reads each line. Names are compared ignoring
// case, and the first line that defines a name wins.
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
    // When true, the name ans (unless a definition of it exists) is
    // answered with Ans: the programs keep there the value of the last
    // calculation that succeeded.
    bool AnswersAns = false;
    Variant Ans = int32_t{0};
    // Told the recursion refusal; unassigned shows nothing.
    std::function<void(const std::string& Msg)> OnMessage;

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

    // Whether a line of Definitions defines AName (as the calculation looks
    // it up: by the name before its arguments, ignoring case).
    bool HasDefinition(const std::string& AName) { return FindDefinition(AName) != nullptr; }

    // The built-in functions, each as it is called ("sqrt(X)", "pi"), in
    // the order of their table.
    static std::vector<std::string> BuiltInNames();

    // Reads a definition line, "name= body" or "name(a, b)= body": the name
    // is the text before the first "(" or "=", trimmed; the arguments are
    // the names in brackets, in order. False, with the outputs untouched,
    // for a line that defines nothing: no "=", an empty name or body, or a
    // bracketed list that is not distinct names of letters, digits and _
    // (each not beginning with a digit, and none a var followed by digits).
    static bool SplitDefinitionLine(const std::string& Line, std::string& Name, std::vector<std::string>& Params,
                                    std::string& Body);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // A definition line as read once: its body, and how its arguments are
    // reached and counted.
    struct TDefinition {
        std::string Body;
        bool Named = false;
        // The named arguments' positions, by their names in FoldCase form.
        std::unordered_map<std::string, int> ParamIndex;
        // Named: the number of names; else the highest N of a varN in Body.
        int64_t ArgCount = 0;
    };
    using TDefinitionPtr = std::shared_ptr<const TDefinition>;

    // SplitDefinitionLine, telling also whether the line names its arguments.
    static bool ReadDefinitionLine(const std::string& Line, std::string& Name, std::vector<std::string>& Params,
                                   std::string& Body, bool& Named);
    Variant CallBuiltIn(const std::string& AName, const Variant& PrmList, int PrmCount);
    // The definition of AName; nullptr when none.
    TDefinitionPtr FindDefinition(const std::string& AName);
    void IndexDefinitions();
    // The position of AName among the named arguments of the body being
    // calculated; -1 when it is none of them.
    int NamedParam(const std::string& AName) const;
    bool IsAns(const std::string& AName) const;
    // The operand error "AName takes ..., not Given": a call with a number
    // of arguments outside Min..Max.
    [[noreturn]] void RefuseArgumentCount(const std::string& AName, int64_t Min, int64_t Max, int Given);
    void RefuseRecursion(const std::string& AName);
    Variant CallDefinition(const std::string& AName, const TDefinitionPtr& Definition, const Variant& PrmList,
                           int PrmCount);
    TOrbCalcExpression* FParser = nullptr;
    // The definition whose body is being calculated; nullptr when none.
    TDefinitionPtr FCurrent;
    // The names (in FoldCase form) of the functions under calculation: the names
    // in CallTrail, for the recursion check.
    std::unordered_set<std::string> FCallingNames;
    // The definition of each name (in FoldCase form), as of
    // Definitions.ChangeCount() == FIndexedChanges. Shared, so that a body
    // under calculation outlives a change of the lines.
    std::unordered_map<std::string, TDefinitionPtr> FDefinitionIndex;
    uint64_t FIndexedChanges = UINT64_MAX;
};

}  // namespace orb
