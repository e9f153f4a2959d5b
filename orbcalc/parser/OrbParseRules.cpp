// The rule interpreter's public operations; the interpreter itself is the
// engine in OrbRuleEngine.
#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/parser/OrbRuleEngine.h"

namespace orb {

bool TOrbParser::Parse(const std::string& Text, const std::string& ConstructionName) {
    Messages.Clear();
    int position = 1;
    bool trial = false;
    return ParseConstruction(Text, position, ConstructionName, trial);
}

void TOrbParser::ListWords(const std::string& Text) {
    Messages.Clear();
    int position = 1;
    TWordType type;
    std::string word;
    while (GetWord(Text, position, type, word)) Messages.Add("\"" + word + "\" is " + WordTypeName(type));
}

bool TOrbParser::ParseConstruction(const std::string& Text, int& Position, const std::string& ConstructionName,
                                   bool& Trial) {
    return FRuleEngine->ParseConstruction(Text, Position, ConstructionName, Trial);
}

bool TOrbParser::ApplyRule(const std::string& Text, int& Position, const std::string& ConstructionName,
                           const std::string& RuleText, int& RulePosition, bool& Trial,
                           const std::string& ClosingWord) {
    return FRuleEngine->ApplyRule(Text, Position, ConstructionName, RuleText, RulePosition, Trial, ClosingWord);
}

}  // namespace orb
