#include "orbcalc/calc/OrbUserFunctions.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "orbcalc/platform/SysUtils.h"

namespace orb {

namespace {

const std::string kParamPrefix = "var";  // compared with case

bool IsParamName(const std::string& AName) { return AName.compare(0, kParamPrefix.size(), kParamPrefix) == 0; }

// The N of "varN" as an index into the arguments (N - 1); the platform's
// integer conversion error when the rest is not a whole number.
int64_t ParamIndex(const std::string& AName) {
    return static_cast<int64_t>(StrToInt(AName.substr(kParamPrefix.size()))) - 1;
}

std::string RecursionMessage(const std::string& AName) { return "You cannot use recursion! (" + AName + ")"; }

// Puts CurrentParams and CallTrail back as they were when the call began,
// whether it ends with a value or an error.
class CallStateGuard {
public:
    CallStateGuard(Variant& Params, std::string& Trail) : FParams(Params), FTrail(Trail),
        FSavedParams(Params), FSavedTrail(Trail) {}
    ~CallStateGuard() {
        FParams = std::move(FSavedParams);
        FTrail = std::move(FSavedTrail);
    }
    CallStateGuard(const CallStateGuard&) = delete;
    CallStateGuard& operator=(const CallStateGuard&) = delete;

private:
    Variant& FParams;
    std::string& FTrail;
    Variant FSavedParams;
    std::string FSavedTrail;
};

}  // namespace

TOrbUserFunctions::TOrbUserFunctions(TComponent* AOwner) : TComponent(AOwner) {}

TOrbUserFunctions::~TOrbUserFunctions() { Connect(nullptr); }

void TOrbUserFunctions::Connect(TOrbCalcExpression* AParser) {
    if (FParser) {
        FParser->OnMethodIdentification = nullptr;
        FParser->OnCalcOperand = nullptr;
        RemoveFreeNotification(FParser);
    }
    FParser = AParser;
    if (!FParser) return;
    FreeNotification(FParser);
    FParser->OnMethodIdentification = [this](const std::string& AName) {
        return ParserMethodIdentification(AName);
    };
    FParser->OnCalcOperand = [this](const std::string& AName, const Variant& PrmList, int PrmCount) {
        return ParserCalcOperand(AName, PrmList, PrmCount);
    };
}

void TOrbUserFunctions::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FParser) FParser = nullptr;
}

// While a body is calculated every name starting with "var" is a parameter
// reference, whatever the definitions say.
bool TOrbUserFunctions::ParserMethodIdentification(const std::string& AName) {
    if (IsParamName(AName) && !CurrentParams.IsEmpty()) {
        const int64_t index = ParamIndex(AName);
        return index >= 0 && index <= CurrentParams.ArrayHighBound();
    }
    return !Definitions.Values(AName).empty() || SameText(AName, "sum") || SameText(AName, "abs");
}

// A definition comes first, then parameters, then the built-ins.
Variant TOrbUserFunctions::ParserCalcOperand(const std::string& AName, const Variant& PrmList, int PrmCount) {
    if (const std::string body = Definitions.Values(AName); !body.empty())
        return CallDefinition(AName, body, PrmList);
    if (IsParamName(AName)) {
        const int64_t index = ParamIndex(AName);
        return CurrentParams[index < INT32_MIN ? INT32_MIN : static_cast<int>(index)];
    }
    if (SameText(AName, "sum")) {
        Variant total = int32_t{0};
        for (int i = 0; i < PrmCount; ++i) total = VarAdd(total, PrmList[i]);
        return total;
    }
    if (SameText(AName, "abs")) return std::fabs(PrmList[0].AsDouble());
    return {};
}

Variant TOrbUserFunctions::CallDefinition(const std::string& AName, const std::string& Body,
                                          const Variant& PrmList) {
    CallStateGuard guard(CurrentParams, CallTrail);
    CurrentParams = PrmList;
    const std::string entry = "(" + AName + ")";
    if (AnsiUpperCase(CallTrail).find(AnsiUpperCase(entry)) != std::string::npos) {
        if (OnMessage) OnMessage(RecursionMessage(AName));
        return {};
    }
    if (!FParser) return {};
    CallTrail = entry + CallTrail;
    return FParser->Calculate(Body);
}

}  // namespace orb
