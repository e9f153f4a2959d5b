#include "orbcalc/calc/OrbUserFunctions.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "orbcalc/calc/OrbCalcFunctions.h"
#include "orbcalc/platform/ScopeGuard.h"
#include "orbcalc/platform/SysUtils.h"

namespace orb {

namespace {

const std::string kParamPrefix = "var";  // compared with case

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Only "var" followed by digits, and nothing else, is an argument by number.
bool IsParamName(std::string_view AName) {
    if (AName.size() <= kParamPrefix.size() || !AName.starts_with(kParamPrefix)) return false;
    for (char c : AName.substr(kParamPrefix.size()))
        if (!IsDigit(c)) return false;
    return true;
}

// The N of "varN"; numbers beyond any count of arguments stop at kNoSuchParam.
constexpr int64_t kNoSuchParam = 100'000'000'000'000'000;
int64_t ParamNumber(std::string_view AName) {
    int64_t n = 0;
    for (char c : AName.substr(kParamPrefix.size())) n = std::min(n * 10 + (c - '0'), kNoSuchParam);
    return n;
}

// The word shape of the scanner's default sets: letters, _ and the bytes
// of wider characters begin a word; digits may follow.
bool IsWordStart(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_' || static_cast<unsigned char>(C) >= 0x80;
}
bool IsWordChar(char C) { return IsWordStart(C) || IsDigit(C); }

size_t WordEnd(std::string_view Text, size_t I) {
    while (I < Text.size() && IsWordChar(Text[I])) ++I;
    return I;
}

// The highest N of the varN words of a body, passing over strings and //
// comments as the scanner does; 0 when it uses none. One pass.
int64_t HighestParam(std::string_view Body) {
    int64_t highest = 0;
    size_t i = 0;
    while (i < Body.size()) {
        const char c = Body[i];
        if (c == '\'') i = std::min(Body.find_first_of("'\r\n", i + 1), Body.size()) + 1;
        else if (c == '/' && i + 1 < Body.size() && Body[i + 1] == '/') i = Body.find_first_of("\r\n", i);
        else if (IsDigit(c)) {
            while (i < Body.size() && (IsDigit(Body[i]) || Body[i] == '.')) ++i;
        } else if (IsWordStart(c)) {
            const size_t end = WordEnd(Body, i);
            const std::string_view word = Body.substr(i, end - i);
            if (IsParamName(word)) highest = std::max(highest, ParamNumber(word));
            i = end;
        } else ++i;
    }
    return highest;
}

// A name an argument may be given: a whole word, and no varN.
bool IsArgumentName(std::string_view Name) {
    return !Name.empty() && IsWordStart(Name[0]) && WordEnd(Name, 0) == Name.size() && !IsParamName(Name);
}

// The names of "a, b)" (the text after a definition's "("), in order;
// false unless they are distinct argument names closed by the bracket.
bool SplitParams(std::string_view Text, std::vector<std::string>& Params) {
    const std::string rest = Trim(Text);
    if (rest.empty() || rest.back() != ')') return false;
    const std::string_view list = std::string_view(rest).substr(0, rest.size() - 1);
    if (Trim(list).empty()) return true;
    std::unordered_set<std::string> seen;
    for (size_t start = 0;;) {
        const size_t comma = std::min(list.find(',', start), list.size());
        std::string name = Trim(list.substr(start, comma - start));
        if (!IsArgumentName(name) || !seen.insert(FoldCase(name)).second) return false;
        Params.push_back(std::move(name));
        if (comma == list.size()) return true;
        start = comma + 1;
    }
}

std::string RecursionMessage(const std::string& AName) { return "You cannot use recursion! (" + AName + ")"; }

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

// Inside a body its named arguments come first; while a body is calculated
// every varN is an argument by number, whatever the definitions say.
bool TOrbUserFunctions::ParserMethodIdentification(const std::string& AName) {
    if (NamedParam(AName) >= 0) return true;
    if (IsParamName(AName) && !CurrentParams.IsEmpty()) {
        const int64_t number = ParamNumber(AName);
        return number >= 1 && number - 1 <= CurrentParams.ArrayHighBound();
    }
    return FindDefinition(AName) || IsAns(AName) || calc::FindBuiltIn(AName) != nullptr;
}

// Named arguments first, then a definition, then varN, ans and the built-ins.
Variant TOrbUserFunctions::ParserCalcOperand(const std::string& AName, const Variant& PrmList, int PrmCount) {
    if (const int param = NamedParam(AName); param >= 0) {
        if (PrmCount != 0) RefuseArgumentCount(AName, 0, 0, PrmCount);  // not the function it shadows
        return CurrentParams[param];
    }
    if (const TDefinitionPtr definition = FindDefinition(AName))
        return CallDefinition(AName, definition, PrmList, PrmCount);
    if (IsParamName(AName))
        return CurrentParams[static_cast<int>(std::min<int64_t>(ParamNumber(AName) - 1, INT32_MAX))];
    if (IsAns(AName)) {
        if (PrmCount != 0) RefuseArgumentCount(AName, 0, 0, PrmCount);
        return Ans;
    }
    return CallBuiltIn(AName, PrmList, PrmCount);
}

int TOrbUserFunctions::NamedParam(const std::string& AName) const {
    if (!FCurrent || FCurrent->ParamIndex.empty()) return -1;
    const auto found = FCurrent->ParamIndex.find(FoldCase(AName));
    return found == FCurrent->ParamIndex.end() ? -1 : found->second;
}

bool TOrbUserFunctions::IsAns(const std::string& AName) const { return AnswersAns && SameText(AName, "ans"); }

// A built-in function's value; empty when AName names none.
Variant TOrbUserFunctions::CallBuiltIn(const std::string& AName, const Variant& PrmList, int PrmCount) {
    const calc::TBuiltInFunction* builtIn = calc::FindBuiltIn(AName);
    if (!builtIn) return {};
    if (PrmCount < builtIn->MinArgs || PrmCount > builtIn->MaxArgs)
        RefuseArgumentCount(AName, builtIn->MinArgs, builtIn->MaxArgs, PrmCount);
    return builtIn->Apply(PrmList, PrmCount);
}

void TOrbUserFunctions::RefuseArgumentCount(const std::string& AName, int64_t Min, int64_t Max, int Given) {
    const std::string message = calc::ArgumentCountMessage(AName, Min, Max, Given);
    if (FParser) FParser->OperandError(message);
    throw ECalcOperandException(message);
}

std::vector<std::string> TOrbUserFunctions::BuiltInNames() {
    std::vector<std::string> names;
    for (const calc::TBuiltInFunction& f : calc::BuiltInFunctions()) names.push_back(f.Call);
    return names;
}

bool TOrbUserFunctions::SplitDefinitionLine(const std::string& Line, std::string& Name,
                                            std::vector<std::string>& Params, std::string& Body) {
    bool named;
    return ReadDefinitionLine(Line, Name, Params, Body, named);
}

bool TOrbUserFunctions::ReadDefinitionLine(const std::string& Line, std::string& Name, std::vector<std::string>& Params,
                                           std::string& Body, bool& Named) {
    const size_t eq = Line.find('=');
    if (eq == std::string::npos || eq + 1 == Line.size()) return false;
    const std::string_view head = std::string_view(Line).substr(0, eq);
    const size_t open = head.find('(');
    std::string name = Trim(head.substr(0, open));
    std::vector<std::string> params;
    if (name.empty() || (open != std::string_view::npos && !SplitParams(head.substr(open + 1), params))) return false;
    Name = std::move(name);
    Params = std::move(params);
    Body = Line.substr(eq + 1);
    Named = open != std::string_view::npos;
    return true;
}

// The lines are indexed by their names in FoldCase form, the first line
// that defines a name winning; the index is rebuilt when Definitions has
// changed. A chain of calls thus finds each body without reading every line.
TOrbUserFunctions::TDefinitionPtr TOrbUserFunctions::FindDefinition(const std::string& AName) {
    if (FIndexedChanges != Definitions.ChangeCount()) IndexDefinitions();
    const auto found = FDefinitionIndex.find(FoldCase(AName));
    return found == FDefinitionIndex.end() ? nullptr : found->second;
}

void TOrbUserFunctions::IndexDefinitions() {
    FDefinitionIndex.clear();
    std::string name;
    std::vector<std::string> params;
    for (int i = 0; i < Definitions.Count(); ++i) {
        auto definition = std::make_shared<TDefinition>();
        if (!ReadDefinitionLine(Definitions[i], name, params, definition->Body, definition->Named)) continue;
        auto [slot, added] = FDefinitionIndex.try_emplace(FoldCase(name));
        if (!added) continue;
        for (size_t p = 0; p < params.size(); ++p)
            definition->ParamIndex.emplace(FoldCase(params[p]), static_cast<int>(p));
        definition->ArgCount = definition->Named ? static_cast<int64_t>(params.size()) : HighestParam(definition->Body);
        slot->second = std::move(definition);
    }
    FIndexedChanges = Definitions.ChangeCount();
}

// Out of line: the message's temporary stays out of the frame that every
// level of a chain of calls keeps on the stack.
[[gnu::noinline]] void TOrbUserFunctions::RefuseRecursion(const std::string& AName) {
    if (OnMessage) OnMessage(RecursionMessage(AName));
}

// A call with too few arguments (for named ones: another number) is
// refused before the body is read. While the body is calculated the
// function is marked as under calculation: "(name)" leads CallTrail and
// the name in FoldCase form is among the names the recursion check looks
// up. Both go back when the call ends, by a value or an error, each undone
// by its own guard so that a mark that fails half-way leaves nothing
// behind. The set spares the check a search of the whole trail, and no
// copy of the trail is kept, so that a chain of calls costs the same per
// level however deep it is.
Variant TOrbUserFunctions::CallDefinition(const std::string& AName, const TDefinitionPtr& Definition,
                                          const Variant& PrmList, int PrmCount) {
    if (PrmCount < Definition->ArgCount || (Definition->Named && PrmCount != Definition->ArgCount))
        RefuseArgumentCount(AName, Definition->ArgCount, Definition->ArgCount, PrmCount);
    // Arrays are shared until written: keeping the caller's arguments costs no copy.
    const auto params = Exchanged(CurrentParams, PrmList);
    const auto current = Exchanged(FCurrent, Definition);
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
        return FParser->Calculate(Definition->Body);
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
