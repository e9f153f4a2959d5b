// Checks a fixed script against fuzzed rule lines (added before the base
// rules, so they may replace them and call on them), from "Unit" and from
// the construction of the first fuzzed line. An odd first byte reads the
// rules in the everyday reading, an even one (or none) in the classic one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orbcalc/parser/OrbParse.h"

namespace {

const char* const kScript =
    "Unit Sample;\r\n"
    "Var a, b: Integer; s: String;\r\n"
    "Begin\r\n"
    "  a := Expression;\r\n"
    "  if Expression then Show(Expression, Expression) else Begin End;\r\n"
    "  Begin b := Expression End\r\n"
    "End.\r\n";

void Check(orb::TOrbParser& Parser, const std::string& Construction) {
    Parser.Messages.Clear();
    try {
        Parser.Parse(kScript, Construction);
    } catch (const orb::Exception&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static orb::TOrbParser parser(nullptr);
    static const std::string baseRules = parser.Rules.Text();
    const std::string rules(reinterpret_cast<const char*>(Data), Size);
    parser.Rules.SetText(rules + "\r\n" + baseRules);
    parser.Reading = Size > 0 && (Data[0] & 1) != 0 ? orb::TReadingOptions::Everyday() : orb::TReadingOptions{};
    Check(parser, "Unit");
    const size_t eq = rules.find_first_of("=\r\n");
    if (eq != std::string::npos && rules[eq] == '=') Check(parser, rules.substr(0, eq));
    parser.Messages.Clear();
    return 0;
}
