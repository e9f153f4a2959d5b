/*
 * Picks a program's reading and code page, and gives a parser a reading with the active code
 * page's letters as word characters.
 */
#include "common/ProgramReading.h"

namespace orb {

TProgramReading ChooseProgramReading(bool Classic) {
    const TCodePageChoice choice = ChooseProgramCodePage();
    if (Classic) return {TReadingOptions(), choice.CodePage, choice.Error};
    // Unless a code page was named, the everyday reading uses UTF-8 and ignores the locale's code
    // page.
    return {TReadingOptions::Everyday(), choice.Named ? choice.CodePage : &Utf8CodePage(), choice.Error};
}

void UseReading(TOrbSimpleParser& Parser, const TReadingOptions& Reading) {
    Parser.Reading = Reading;
    SetCodePageLetters(Parser.WordStartChars);
    SetCodePageLetters(Parser.WordChars);
}

}  // namespace orb
