#include "common/ProgramReading.h"

#include <cstdlib>

namespace orb {

TProgramReading ChooseProgramReading(bool Classic) {
    const TCodePageChoice choice = ChooseProgramCodePage();
    if (Classic) return {TReadingOptions(), choice.CodePage, choice.Error};
    const bool named = std::getenv("ORBCALC_CODEPAGE") != nullptr && choice.Error.empty();
    return {TReadingOptions::Everyday(), named ? choice.CodePage : &Utf8CodePage(), choice.Error};
}

void UseReading(TOrbSimpleParser& Parser, const TReadingOptions& Reading) {
    Parser.Reading = Reading;
    SetCodePageLetters(Parser.WordStartChars);
    SetCodePageLetters(Parser.WordChars);
}

}  // namespace orb
