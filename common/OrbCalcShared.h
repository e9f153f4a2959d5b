// What the calculator window and orbcalc-cli share: where the user-defined
// functions are kept, and how a calculated value is shown, so that both
// programs read the same functions and show a value alike.
#pragma once

#include <string>

#include "orbcalc/platform/Variants.h"

namespace orb {

// The INI file of the user-defined functions. A bare name: the INI layer
// places it in the user's configuration folder.
inline constexpr const char* OrbCalcIniFileName = "OrbCalc.ini";
// The configuration parameter of the functions memo: the key "UDFList" of
// the section "Root" (a parameter without "." is a key of "Root"), holding
// the memo's lines in the one-line form of EncodeText.
inline constexpr const char* UdfParam = "UDFList";

// Text of a calculated value as the window's result box shows it: an
// integer in decimal, a floating value with the user's decimal separator,
// a string as it is, a boolean as "true" or "false", null as "".
std::string ResultText(const Variant& Value);

}  // namespace orb
