// Checks any bytes against the base rules from "Unit", and lists their
// words: either the text matches, or one line is logged and the parser's
// exception ends the check.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orbcalc/parser/OrbParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static orb::TOrbParser parser(nullptr);
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    parser.Messages.Clear();
    try {
        parser.Parse(text, "Unit");
    } catch (const orb::EParseException&) {
        if (parser.Messages.Count() == 0) std::abort();  // a failure is always logged
    } catch (const orb::Exception&) {}
    parser.Messages.Clear();
    try {
        parser.ListWords(text);
    } catch (const orb::Exception&) {}
    parser.Messages.Clear();
    return 0;
}
