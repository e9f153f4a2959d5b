// The classic reading against the everyday one on texts that neither
// reading part changes (no exponents, wide integers, powers after a minus,
// line feeds or letters beyond ASCII): the same values, the same logged
// parse errors, and evaluation errors that differ in their place only.
#include <gtest/gtest.h>

#include <string>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/calc/OrbUserFunctions.h"
#include "tests/support/ShowValue.h"

namespace orb {
namespace {

// A calculator with the user functions both readings share.
struct TReadingCalc {
    explicit TReadingCalc(const TReadingOptions& Reading) {
        calc.Reading = Reading;
        functions.Connect(&calc);
        for (const char* line : {"sq=var1*var1", "hyp=sqrt(sq(var1) + sq(var2))", "g=var1 +", "h=var1 + abcdef",
                                 "d=var1 / 0", "r=r(var1)"})
            functions.Definitions.Add(line);
    }
    // The value or error and the logged lines after it, the places of
    // evaluation errors (and the function named after them) cut off; a
    // function body's parse error is one, in the log too.
    std::string Outcome(const std::string& Text) {
        calc.Messages.Clear();
        bool inBody = false;
        std::string shown = test::Show([&] {
            try {
                return calc.Calculate(Text);
            } catch (const Exception& e) {
                inBody = !e.SourceFunction.empty();
                throw;
            }
        });
        std::string logged = calc.Messages.Text();
        if (shown[0] == '!') CutPlace(shown);
        if (inBody) CutPlace(logged);
        return shown + " | " + logged;
    }
    static void CutPlace(std::string& Message) {
        const size_t open = Message.rfind(" (");
        if (open != std::string::npos && Message.find(':', open) != std::string::npos) Message.erase(open);
    }
    TOrbCalcExpression calc{nullptr};
    TOrbUserFunctions functions{nullptr};
};

TEST(ReadingDifferentialTest, EverydayReadsClassicTextsAlike) {
    const char* const texts[] = {"1 + 2 * 3", "(1 + 2) * 3", "10 / 4", "7 - 2 - 1", "2 ^ 3", "(2 ^ 3) ^ 2", "-2 + 5",
                                 "not TRUE or FALSE", "1 = 1", "3 >= 4", "'ab' + 'cd'", "'a''b'", "1.5 * 2",
                                 "2147483647", "sum(1, 2, 3)", "max(3, 7, 5)", "sq(4) + 1", "hyp(3, 4)", "round(2.5)",
                                 "pi * 2", "1 + 2 \r\n", "  3  ",
                                 // errors of the conversion, logged
                                 "1 +", "(1 + 2", "1 2", "sum(1 2)", "1 + * 2", "'open", "1 )",
                                 // errors of the evaluation
                                 "1 + abcdef", "2 * zz + 1", "1 / 0", "-'a'", "'a' * 2", "sqrt(1, 2)", "g(1)",
                                 "2 * h(1)", "sum(1, d(2))", "r(1)", "1 // note"};
    TReadingCalc classic(TReadingOptions{});
    TReadingCalc everyday(TReadingOptions::Everyday());
    for (const char* text : texts) EXPECT_EQ(classic.Outcome(text), everyday.Outcome(text)) << text;
}

}  // namespace
}  // namespace orb
