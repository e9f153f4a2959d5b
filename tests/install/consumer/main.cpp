// Scans a short text with the installed scanner and asks the installed
// parser for an operator's priority.
#include <iostream>
#include <string>

#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/scanner/OrbSmpPrs.h"

int main() {
    orb::TOrbSimpleParser scanner(nullptr);
    const std::string text = "alpha := 2.5 // done";
    int position = 1;
    orb::TWordType type;
    std::string word;
    while (scanner.GetWord(text, position, type, word)) std::cout << orb::WordTypeName(type) << ' ' << word << '\n';

    orb::TOrbParser parser(nullptr);
    std::cout << "level of * " << parser.PriorityOf("*") << '\n';
    return 0;
}
