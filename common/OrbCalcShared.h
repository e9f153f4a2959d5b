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

// Text of a floating value as the programs print it, which reads back as
// the number shown: a whole value below 2^53 in magnitude with all its
// digits ("3000000000", "1234567890000001"); any other with 15 significant
// digits, from 1E15 up and below 0.00001 with an exponent ("1E20",
// "1.5E-7", "-2.5E-10"); the decimal separator is the user's.
std::string NumberText(double Value);
// Text of a calculated value as the window's result box shows it: an
// integer in decimal, a floating value by NumberText, a string as it is, a
// boolean as "true" or "false", null as "".
std::string ResultText(const Variant& Value);

}  // namespace orb
