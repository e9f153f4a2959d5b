// EncodeText gives one quoted line, and DecodeText takes it back to the same
// text unless the text held one of the two markers itself. DecodeText must
// also take any line at all.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orbcalc/text/OrbTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    const std::string encoded = orb::EncodeText(text);
    if (encoded.size() < 2 || encoded.front() != '"' || encoded.back() != '"') std::abort();
    if (encoded.find_first_of("\r\n") != std::string::npos) std::abort();
    const bool hasMarker = text.find("{^CR}") != std::string::npos || text.find("{^LN}") != std::string::npos;
    if (!hasMarker && orb::DecodeText(encoded) != text) std::abort();
    // A decoded line holds no marker that was not written as one.
    const std::string decoded = orb::DecodeText(text);
    if (decoded.size() > text.size()) std::abort();
    return 0;
}
