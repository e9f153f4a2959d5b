// How the programs read what their users write: the everyday reading of
// UTF-8 text by default, or the classic reading in the code page of the
// user's language when asked for it. The window, orbcalc-cli and orbparse
// all choose here, so that they read a text alike.
#pragma once

#include <string>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/scanner/OrbSmpPrs.h"

namespace orb {

// The reading a program chose: its parts and the code page to make active.
struct TProgramReading {
    TReadingOptions Reading;
    const TCodePage* CodePage = nullptr;
    // Empty, or the refusal of an ORBCALC_CODEPAGE that names no code page
    // (CodePage is then what the program would use without it).
    std::string Error;
};

// The everyday reading: every reading part on, in UTF-8 unless
// ORBCALC_CODEPAGE names a single-byte code page (the locale no longer
// chooses one). Classic: no reading part on, in the code page that
// ORBCALC_CODEPAGE names, else the one of the locale's language.
TProgramReading ChooseProgramReading(bool Classic);

// Gives Parser the reading, and makes the active code page's letters
// word characters of it; the code page must be active already.
void UseReading(TOrbSimpleParser& Parser, const TReadingOptions& Reading);

}  // namespace orb
