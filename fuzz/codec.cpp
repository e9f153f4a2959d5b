// EncodeText gives one line in double quotes (behind "{^}" in the escaped
// form), and DecodeText takes it back to the same text. DecodeText must also
// take any line at all.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orbcalc/text/OrbTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    const std::string encoded = orb::EncodeText(text);
    const size_t quote = encoded.starts_with("{^}\"") ? 3 : 0;
    if (encoded.size() < quote + 2 || encoded[quote] != '"' || encoded.back() != '"') std::abort();
    if (encoded.find_first_of("\r\n") != std::string::npos) std::abort();
    if (orb::DecodeText(encoded) != text) std::abort();
    // A decoded line holds no marker that was not written as one.
    const std::string decoded = orb::DecodeText(text);
    if (decoded.size() > text.size()) std::abort();
    return 0;
}
