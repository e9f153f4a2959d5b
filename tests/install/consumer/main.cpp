// Scans a short text with the installed scanner, asks the installed parser
// for an operator's priority and calculates with the installed calculator.
#include <iostream>
#include <string>

#include <orbcalc/calc/OrbCalcEx.h>
#include <orbcalc/parser/OrbParse.h>
#include <orbcalc/scanner/OrbSmpPrs.h>

int main() {
    orb::TOrbSimpleParser scanner(nullptr);
    const std::string text = "alpha := 2.5 // done";
    int position = 1;
    orb::TWordType type;
    std::string word;
    while (scanner.GetWord(text, position, type, word)) std::cout << orb::WordTypeName(type) << ' ' << word << '\n';

    orb::TOrbParser parser(nullptr);
    std::cout << "level of * " << parser.PriorityOf("*") << '\n';

    orb::TOrbCalcExpression calc(nullptr);
    std::cout << "1+2*3 = " << calc.Calculate("1+2*3").AsString() << '\n';
    return 0;
}
