#include "orbcalc/config/OrbCfgList.h"

namespace orb {

namespace {

const std::string kCompPrefix = "Comp:";
const std::string kParamPrefix = "Param:";
const std::string kPropPrefix = "Prop:";

// Index of the entry's first line; -1 when the component has none.
int FindEntry(const TStrings& List, const std::string& CompName) {
    const std::string first = kCompPrefix + CompName;
    for (int i = 0; i < List.Count(); ++i)
        if (List[i] == first) return i;
    return -1;
}

// Replaces line Index, or appends when the list ends before it.
void PutOrAdd(TStrings& List, int Index, const std::string& Line) {
    if (Index < List.Count()) List.Put(Index, Line);
    else List.Add(Line);
}

// Line Offset below the entry's first line without its first Skip
// characters; "" when the entry or that line is missing.
std::string EntryLine(const TStrings& List, const std::string& CompName, int Offset, size_t Skip) {
    const int first = FindEntry(List, CompName);
    if (first < 0 || first + Offset >= List.Count()) return {};
    const std::string& line = List[first + Offset];
    return line.size() > Skip ? line.substr(Skip) : std::string();
}

}  // namespace

void SetConnectEntry(TStrings& List, const std::string& CompName, const std::string& ParamName,
                     const std::string& Prop) {
    int first = FindEntry(List, CompName);
    if (first < 0) first = List.Add(kCompPrefix + CompName);
    PutOrAdd(List, first + 1, kParamPrefix + ParamName);
    PutOrAdd(List, first + 2, kPropPrefix + Prop);
}

std::string GetConnectParam(const TStrings& List, const std::string& CompName) {
    return EntryLine(List, CompName, 1, kParamPrefix.size());
}

std::string GetConnectProp(const TStrings& List, const std::string& CompName) {
    return EntryLine(List, CompName, 2, kPropPrefix.size());
}

}  // namespace orb
