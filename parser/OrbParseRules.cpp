/*
 * Holds TOrbParser's rule checking: ParseConstruction and ApplyRule ignore their arguments and
 * throw Exception instead of returning a bool, so their reference arguments are left as the caller
 * passed them.
 */
#include "parser/OrbParse.h"

namespace orb {

bool TOrbParser::ParseConstruction(const std::string&, int&, const std::string&, bool&) {
    throw Exception("Rule checking is not available yet");
}
bool TOrbParser::ApplyRule(const std::string&, int&, const std::string&, const std::string&, int&, bool&,
                           const std::string&) {
    throw Exception("Rule checking is not available yet");
}
// Parse and ListWords throw the same Exception and do nothing else.
bool TOrbParser::Parse(const std::string&, const std::string&) { throw Exception("Rule checking is not available yet"); }
void TOrbParser::ListWords(const std::string&) { throw Exception("Rule checking is not available yet"); }

}  // namespace orb
