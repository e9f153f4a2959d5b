// Checks any bytes as a whole text against the base rules from "Unit", and
// lists their words: either the text matches, or one line is logged and the
// parser's exception ends the check; a text refused only for what follows
// the unit matches when the rest is not looked at. An odd first byte reads
// in the everyday reading, an even one (or none) in the classic reading;
// the byte stays part of the text, so that every seed keeps its meaning.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orbcalc/parser/OrbParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static orb::TOrbParser parser(nullptr);
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    parser.Reading = Size > 0 && (Data[0] & 1) != 0 ? orb::TReadingOptions::Everyday() : orb::TReadingOptions{};
    parser.Messages.Clear();
    try {
        parser.ParseText(text, "Unit");
    } catch (const orb::EParseException&) {
        if (parser.Messages.Count() == 0) std::abort();  // a failure is always logged
        if (parser.Messages[0].starts_with("Error: \"End of text\" expected") && !parser.Parse(text, "Unit"))
            std::abort();
    } catch (const orb::Exception&) {}
    parser.Messages.Clear();
    try {
        parser.ListWords(text);
    } catch (const orb::Exception&) {}
    parser.Messages.Clear();
    return 0;
}
