// The tools' error lines: an evaluation error told at its place in the
// user's text, in the plain and the GNU form.
#include "cli/Diagnostics.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orb {
namespace {

ECalcOperandException PlacedError(const std::string& Message, int Line, int Column) {
    ECalcOperandException error(Message);
    error.SourceLine = Line;
    error.SourceColumn = Column;
    error.SourcePosition = 1;
    error.SourceLength = 1;
    return error;
}

TEST(Diagnostics, AnEvaluationErrorIsToldAtItsSourcePlace) {
    const struct {
        std::string Message;
        int Line, Column;
        int FirstLine;
        std::string Gnu;
    } cases[] = {
        {"Floating point division by zero", 1, 2, 1, "f:1:3: error: Floating point division by zero"},
        // The place the message shows yields to the fields; the line of the
        // GNU form is the file's.
        {"Error: Operand expected (1:2)", 2, 0, 5, "f:6:1: error: Operand expected"},
        {"in f (x): Invalid floating point operation (9:9)", 3, 11, 1,
         "f:3:12: error: in f (x): Invalid floating point operation"},
        // The function that held the fault stays named.
        {"Error: Operand expected (1:7) in g", 1, 7, 1, "f:1:8: error: Operand expected in g"},
        {"Error: Operand expected (1:7) in größe", 1, 7, 1, "f:1:8: error: Operand expected in größe"},
        {"Error: No place (x) in it", 1, 0, 1, "f:1:1: error: No place (x) in it"},
    };
    for (const auto& c : cases) {
        const ECalcOperandException error = PlacedError(c.Message, c.Line, c.Column);
        const TSourcePlace* place = SourcePlaceOf(error);
        ASSERT_NE(place, nullptr) << c.Message;
        EXPECT_EQ(GnuDiagnostic("f", c.FirstLine, *place, error.what()), c.Gnu);
    }
}

TEST(Diagnostics, AnErrorWithoutASourcePlaceHasNone) {
    EXPECT_EQ(SourcePlaceOf(ECalcOperandException("x")), nullptr);
    EXPECT_EQ(SourcePlaceOf(std::runtime_error("x")), nullptr);
    EXPECT_EQ(SourcePlaceOf(EConvertError("x")), nullptr);
}

}  // namespace
}  // namespace orb
