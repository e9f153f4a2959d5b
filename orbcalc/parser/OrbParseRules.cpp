// The rule interpreter's public operations; the interpreter itself is the
// engine in OrbRuleEngine, where ParseConstruction and ApplyRule hand over
// to it.
#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/parser/OrbRuleEngine.h"

namespace orb {

bool TOrbParser::Parse(const std::string& Text, const std::string& ConstructionName) {
    Messages.Clear();
    int position = 1;
    bool trial = false;
    return ParseConstruction(Text, position, ConstructionName, trial);
}

bool TOrbParser::ParseText(const std::string& Text, const std::string& ConstructionName) {
    Messages.Clear();
    int position = 1;
    bool trial = false;
    const bool matched = ParseConstruction(Text, position, ConstructionName, trial);
    FRuleEngine->RequireTextEnd(Text, position);
    return matched;
}

void TOrbParser::ListWords(const std::string& Text) {
    Messages.Clear();
    int position = 1;
    TWordType type;
    std::string word;
    while (GetWord(Text, position, type, word)) Messages.Add("\"" + word + "\" is " + WordTypeName(type));
}

}  // namespace orb
