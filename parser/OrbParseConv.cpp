/*
 * Holds TOrbParser's expression conversion: ConvertExpression, ReverseWords and ConvertMethodCall
 * each ignore their arguments and throw Exception, so a caller gets no result and must catch it.
 */
#include "parser/OrbParse.h"

namespace orb {

void TOrbParser::ConvertExpression(const std::string&, int&, std::string&, const std::string&, bool) {
    throw Exception("Expression conversion is not available yet");
}
std::string TOrbParser::ReverseWords(const std::string&) {
    throw Exception("Expression conversion is not available yet");
}
void TOrbParser::ConvertMethodCall(const std::string&, const std::string&, int&, std::string&) {
    throw Exception("Expression conversion is not available yet");
}

}  // namespace orb
