// Reads any bytes word by word: every word moves the position forward and
// stays inside the text, and the only failure is the scanner's own error.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orbcalc/scanner/OrbSmpPrs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    static orb::TOrbSimpleParser parser(nullptr);
    // The first byte picks whether comments are skipped or returned, and
    // whether the classic reading or the everyday one applies.
    parser.SkipComments = (Data[0] & 1) != 0;
    parser.Reading = (Data[0] & 2) != 0 ? orb::TReadingOptions::Everyday() : orb::TReadingOptions{};
    const std::string text(reinterpret_cast<const char*>(Data) + 1, Size - 1);
    int position = 1;
    try {
        orb::TWordType type;
        std::string word;
        for (;;) {
            const int before = position;
            if (!parser.GetWord(text, position, type, word)) break;
            if (position <= before || position > static_cast<int>(text.size()) + 1) std::abort();
            if (type < orb::wtUnknown || type > orb::wtComment) std::abort();
            if (word.size() > text.size()) std::abort();
        }
    } catch (const orb::EParseException&) {}
    parser.Messages.Clear();
    return 0;
}
