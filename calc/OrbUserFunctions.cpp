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

// Sets CurrentParams to a call's arguments and puts back what it held when
// the call ends, by a value or an error. (Arrays are shared until written,
// so keeping the caller's arguments costs no copy.)
class ParamsGuard {
public:
    ParamsGuard(Variant& Params, const Variant& Arguments)
        : FParams(Params), FSaved(std::exchange(Params, Arguments)) {}
    ~ParamsGuard() { FParams = std::move(FSaved); }
    ParamsGuard(const ParamsGuard&) = delete;
    ParamsGuard& operator=(const ParamsGuard&) = delete;

private:
    Variant& FParams;
    Variant FSaved;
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
    return !BodyOf(AName).empty() || SameText(AName, "sum") || SameText(AName, "abs");
}

// A definition comes first, then parameters, then the built-ins.
Variant TOrbUserFunctions::ParserCalcOperand(const std::string& AName, const Variant& PrmList, int PrmCount) {
    if (const std::string body = BodyOf(AName); !body.empty())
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

// The lines are indexed by their upper-cased names, the first line of a
// name winning as in Values; the index is rebuilt when Definitions has
// changed. A chain of calls thus finds each body without reading every line.
std::string TOrbUserFunctions::BodyOf(const std::string& AName) {
    if (FIndexedChanges != Definitions.ChangeCount()) {
        FBodyIndex.clear();
        for (int i = 0; i < Definitions.Count(); ++i) {
            const std::string& line = Definitions[i];
            if (const size_t eq = line.find('='); eq != std::string::npos)
                FBodyIndex.try_emplace(AnsiUpperCase(std::string_view(line).substr(0, eq)), i);
        }
        FIndexedChanges = Definitions.ChangeCount();
    }
    const auto found = FBodyIndex.find(AnsiUpperCase(AName));
    if (found == FBodyIndex.end()) return {};
    const std::string& line = Definitions[found->second];
    return line.substr(line.find('=') + 1);
}

// Marks a function as under calculation for the length of its body's
// calculation: "(name)" leads CallTrail and the upper-cased name is among
// the names the recursion check looks up. Both go back when the call ends,
// by a value or an error. The set spares the check a search of the whole
// trail, and the guard keeps no copy of the trail, so that a chain of calls
// costs the same per level however deep it is.
class TOrbUserFunctions::TrailEntry {
public:
    TrailEntry(TOrbUserFunctions& Owner, const std::string& AName, std::string Key)
        : FText(Owner.CallTrail, AName), FName(Owner.FCallingNames, std::move(Key)) {}

private:
    // Each part undoes its own change, so an entry that fails half-way
    // leaves nothing behind either.
    struct TrailText {
        TrailText(std::string& Trail, const std::string& AName) : FTrail(Trail), FLength(AName.size() + 2) {
            FTrail.insert(0, "(" + AName + ")");
        }
        ~TrailText() { FTrail.erase(0, FLength); }
        TrailText(const TrailText&) = delete;
        TrailText& operator=(const TrailText&) = delete;
        std::string& FTrail;
        size_t FLength;
    };
    struct CallingName {
        CallingName(std::unordered_set<std::string>& Names, std::string Key) : FNames(Names), FKey(std::move(Key)) {
            FNames.insert(FKey);
        }
        ~CallingName() { FNames.erase(FKey); }
        CallingName(const CallingName&) = delete;
        CallingName& operator=(const CallingName&) = delete;
        std::unordered_set<std::string>& FNames;
        std::string FKey;
    };
    TrailText FText;
    CallingName FName;
};

// Out of line: the message's temporary stays out of the frame that every
// level of a chain of calls keeps on the stack.
[[gnu::cold, gnu::noinline]] void TOrbUserFunctions::RefuseRecursion(const std::string& AName) {
    if (OnMessage) OnMessage(RecursionMessage(AName));
}

Variant TOrbUserFunctions::CallDefinition(const std::string& AName, const std::string& Body,
                                          const Variant& PrmList) {
    ParamsGuard params(CurrentParams, PrmList);
    std::string key = AnsiUpperCase(AName);
    if (FCallingNames.count(key) != 0) {
        RefuseRecursion(AName);
        return {};
    }
    if (!FParser) return {};
    TrailEntry entry(*this, AName, std::move(key));
    return FParser->Calculate(Body);
}

}  // namespace orb
