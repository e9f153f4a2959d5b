#include "orbcalc/calc/OrbUserFunctions.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

#include "orbcalc/platform/ScopeGuard.h"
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

// ---- built-in functions ----

// Argument I as a floating value, converted as abs converts its argument.
double FloatArg(const Variant& PrmList, int I) { return PrmList[I].AsDouble(); }

// A floating result as the value arithmetic reports it: not a number is an
// invalid operation, an infinity an overflow.
Variant FloatResult(double X) { return VarFiniteDouble(X); }

// A whole number as an integer when it fits in 32 bits, else floating.
Variant WholeResult(double X) {
    if (X >= std::numeric_limits<int32_t>::min() && X <= std::numeric_limits<int32_t>::max())
        return static_cast<int32_t>(X);
    return FloatResult(X);
}

// The logarithm of zero is the floating unit's division by zero (its pole,
// as of 1/0), not the overflow that its infinite value would otherwise be.
Variant Logarithm(double X, double (*Log)(double)) {
    if (X == 0) VarRaiseDivisionByZero(1.0);
    return FloatResult(Log(X));
}

// The argument that VarCompare puts first (Sign -1: the smallest, 1: the
// largest), as it was given; the first of equal ones.
Variant Extreme(const Variant& PrmList, int PrmCount, int Sign) {
    Variant best = PrmList[0];
    for (int i = 1; i < PrmCount; ++i)
        if (VarCompare(PrmList[i], best) * Sign > 0) best = PrmList[i];
    return best;
}

Variant Sum(const Variant& PrmList, int PrmCount) {
    Variant total = int32_t{0};
    for (int i = 0; i < PrmCount; ++i) total = VarAdd(total, PrmList[i]);
    return total;
}

using TBuiltIn = Variant (*)(const Variant& PrmList, int PrmCount);

// A built-in function: its name, how it is called (for the help texts), the
// numbers of arguments it takes (kAnyCount: no limit) and its value.
struct BuiltInFunction {
    const char* Name;
    const char* Call;
    int MinArgs;
    int MaxArgs;
    TBuiltIn Apply;
};

constexpr int kAnyCount = std::numeric_limits<int>::max();

// A call with a number of arguments outside MinArgs..MaxArgs is refused
// before Apply runs, so Apply reads only arguments that are there.
const BuiltInFunction kBuiltIns[] = {
    {"sum", "sum(X1, X2 ... Xn)", 0, kAnyCount, Sum},
    {"abs", "abs(X)", 1, 1, [](const Variant& P, int) -> Variant { return std::fabs(FloatArg(P, 0)); }},
    {"sqrt", "sqrt(X)", 1, 1, [](const Variant& P, int) { return FloatResult(std::sqrt(FloatArg(P, 0))); }},
    {"exp", "exp(X)", 1, 1, [](const Variant& P, int) { return FloatResult(std::exp(FloatArg(P, 0))); }},
    {"ln", "ln(X)", 1, 1, [](const Variant& P, int) { return Logarithm(FloatArg(P, 0), std::log); }},
    {"log10", "log10(X)", 1, 1, [](const Variant& P, int) { return Logarithm(FloatArg(P, 0), std::log10); }},
    {"sin", "sin(X)", 1, 1, [](const Variant& P, int) { return FloatResult(std::sin(FloatArg(P, 0))); }},
    {"cos", "cos(X)", 1, 1, [](const Variant& P, int) { return FloatResult(std::cos(FloatArg(P, 0))); }},
    {"tan", "tan(X)", 1, 1, [](const Variant& P, int) { return FloatResult(std::tan(FloatArg(P, 0))); }},
    {"arcsin", "arcsin(X)", 1, 1, [](const Variant& P, int) { return FloatResult(std::asin(FloatArg(P, 0))); }},
    {"arccos", "arccos(X)", 1, 1, [](const Variant& P, int) { return FloatResult(std::acos(FloatArg(P, 0))); }},
    {"arctan", "arctan(X)", 1, 1, [](const Variant& P, int) { return FloatResult(std::atan(FloatArg(P, 0))); }},
    // Half away from zero: round(2.5) is 3, round(-2.5) is -3.
    {"round", "round(X)", 1, 1, [](const Variant& P, int) { return WholeResult(std::round(FloatArg(P, 0))); }},
    {"trunc", "trunc(X)", 1, 1, [](const Variant& P, int) { return WholeResult(std::trunc(FloatArg(P, 0))); }},
    {"min", "min(X1, X2 ... Xn)", 1, kAnyCount, [](const Variant& P, int N) { return Extreme(P, N, -1); }},
    {"max", "max(X1, X2 ... Xn)", 1, kAnyCount, [](const Variant& P, int N) { return Extreme(P, N, 1); }},
    {"pi", "pi", 0, 0, [](const Variant&, int) -> Variant { return std::numbers::pi; }},
};

const BuiltInFunction* FindBuiltIn(const std::string& AName) {
    for (const BuiltInFunction& f : kBuiltIns)
        if (SameText(AName, f.Name)) return &f;
    return nullptr;
}

std::string ArgumentCountMessage(const std::string& AName, const BuiltInFunction& F, int Given) {
    std::string takes;
    if (F.MaxArgs == 0) takes = "no arguments";
    else if (F.MaxArgs == kAnyCount)
        takes = "at least " + IntToStr(F.MinArgs) + (F.MinArgs == 1 ? " argument" : " arguments");
    else takes = IntToStr(F.MinArgs) + (F.MinArgs == 1 ? " argument" : " arguments");
    return AName + " takes " + takes + ", not " + IntToStr(Given);
}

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
    FParser->OnMethodIdentification = [this](const std::string& AName) { return ParserMethodIdentification(AName); };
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
    for (const std::string& p : FParamNames)
        if (SameText(p, AName)) return true;
    if (AnswersAns && SameText(AName, "ans") && BodyOf(AName).empty()) return true;
    if (IsParamName(AName) && !CurrentParams.IsEmpty()) {
        const int64_t index = ParamIndex(AName);
        return index >= 0 && index <= CurrentParams.ArrayHighBound();
    }
    return !BodyOf(AName).empty() || FindBuiltIn(AName) != nullptr;
}

// A definition comes first, then parameters, then the built-ins.
Variant TOrbUserFunctions::ParserCalcOperand(const std::string& AName, const Variant& PrmList, int PrmCount) {
    for (size_t i = 0; i < FParamNames.size(); ++i)
        if (SameText(FParamNames[i], AName)) return CurrentParams[static_cast<int>(i)];
    if (const std::string body = BodyOf(AName); !body.empty()) return CallDefinition(AName, body, PrmList);
    if (AnswersAns && SameText(AName, "ans")) return Ans;
    if (IsParamName(AName)) {
        const int64_t index = ParamIndex(AName);
        return CurrentParams[index < INT32_MIN ? INT32_MIN : static_cast<int>(index)];
    }
    return CallBuiltIn(AName, PrmList, PrmCount);
}

// A built-in function's value; empty when AName names none. A call with
// the wrong number of arguments is the calculator's operand error.
Variant TOrbUserFunctions::CallBuiltIn(const std::string& AName, const Variant& PrmList, int PrmCount) {
    const BuiltInFunction* builtIn = FindBuiltIn(AName);
    if (!builtIn) return {};
    if (PrmCount < builtIn->MinArgs || PrmCount > builtIn->MaxArgs) {
        const std::string message = ArgumentCountMessage(AName, *builtIn, PrmCount);
        if (FParser) FParser->OperandError(message);
        throw ECalcOperandException(message);
    }
    return builtIn->Apply(PrmList, PrmCount);
}

std::vector<std::string> TOrbUserFunctions::BuiltInNames() {
    std::vector<std::string> names;
    for (const BuiltInFunction& f : kBuiltIns) names.push_back(f.Call);
    return names;
}

// The lines are indexed by their names in FoldCase form, the first line of a
// name winning as in Values; the index is rebuilt when Definitions has
// changed. A chain of calls thus finds each body without reading every line.
std::string TOrbUserFunctions::BodyOf(const std::string& AName) {
    if (FIndexedChanges != Definitions.ChangeCount()) {
        FBodyIndex.clear();
        for (int i = 0; i < Definitions.Count(); ++i) {
            const std::string& line = Definitions[i];
            std::string name, body;
            std::vector<std::string> params;
            if (SplitDefinitionLine(line, name, params, body)) FBodyIndex.try_emplace(FoldCase(name), i);
        }
        FIndexedChanges = Definitions.ChangeCount();
    }
    const auto found = FBodyIndex.find(FoldCase(AName));
    if (found == FBodyIndex.end()) return {};
    std::string name, body;
    SplitDefinitionLine(Definitions[found->second], name, FFoundParams, body);
    return body;
}

bool TOrbUserFunctions::SplitDefinitionLine(const std::string& Line, std::string& Name,
                                            std::vector<std::string>& Params, std::string& Body) {
    const size_t eq = Line.find('=');
    if (eq == std::string::npos) return false;
    Name = Line.substr(0, eq);
    Body = Line.substr(eq + 1);
    Params.clear();
    const size_t open = Name.find('('), close = Name.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open) {
        std::string list = Name.substr(open + 1, close - open - 1);
        Name = Trim(Name.substr(0, open));
        for (size_t from = 0; !Trim(list).empty();) {
            const size_t comma = list.find(',', from);
            Params.push_back(Trim(list.substr(from, comma - from)));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    return !Body.empty();
}

// Out of line: the message's temporary stays out of the frame that every
// level of a chain of calls keeps on the stack.
[[gnu::noinline]] void TOrbUserFunctions::RefuseRecursion(const std::string& AName) {
    if (OnMessage) OnMessage(RecursionMessage(AName));
}

// While the body is calculated the function is marked as under calculation:
// "(name)" leads CallTrail and the name in FoldCase form is among the names the
// recursion check looks up. Both go back when the call ends, by a value or
// an error, each undone by its own guard so that a mark that fails half-way
// leaves nothing behind. The set spares the check a search of the whole
// trail, and no copy of the trail is kept, so that a chain of calls costs
// the same per level however deep it is.
Variant TOrbUserFunctions::CallDefinition(const std::string& AName, const std::string& Body, const Variant& PrmList) {
    // Arrays are shared until written: keeping the caller's arguments costs no copy.
    const auto params = Exchanged(CurrentParams, PrmList);
    const auto names = Exchanged(FParamNames, FFoundParams);
    const std::string key = FoldCase(AName);
    if (FCallingNames.count(key) != 0) {
        RefuseRecursion(AName);
        return {};
    }
    if (!FParser) return {};
    CallTrail.insert(0, "(" + AName + ")");
    const TScopeExit trail([this, length = AName.size() + 2] { CallTrail.erase(0, length); });
    FCallingNames.insert(key);
    const TScopeExit calling([this, &key] { FCallingNames.erase(key); });
    try {
        return FParser->Calculate(Body);
    } catch (const ECalcCancelled&) {
        throw;
    } catch (Exception& e) {
        // The innermost body that held the fault names it; the calculator
        // places it at this call in the text that called it.
        if (e.SourceFunction.empty()) e.SourceFunction = AName;
        throw;
    }
}

}  // namespace orb
