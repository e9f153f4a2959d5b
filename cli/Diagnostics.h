// What the terminal tools share about the texts they read and the errors
// they report: line ends, error lines in the form editors understand, and
// the failures of their surroundings.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/SysUtils.h"

namespace orb {

// A failure of the environment: a file that cannot be read, output that
// cannot be written, no memory left. The tools end with status 2 on it.
class ETrouble : public Exception {
    using Exception::Exception;
};

// Runs Action; an allocation that fails in it becomes the ETrouble "Out of
// memory while <Doing>" once what it allocated has been given back.
template <class F>
auto OrOutOfMemory(const std::string& Doing, F&& Action) {
    try {
        return Action();
    } catch (const std::bad_alloc&) {
        throw ETrouble("Out of memory while " + Doing);
    } catch (const std::length_error&) {
        throw ETrouble("Out of memory while " + Doing);
    }
}

// Lines end with CR LF inside, where only a carriage return counts a line:
// a lone line feed becomes CR LF, so that files with Unix line ends get
// their errors reported on the right line. Columns and words stay as they are.
std::string WithLineBreaks(const std::string& Text);

// An error message in the GNU form "FILE:LINE:COLUMN: error: MESSAGE", which
// Vim's quickfix, Emacs's compilation mode and editors' problem matchers
// read. A positioned message "Error: MESSAGE (line:column)" gives its line
// counted from FirstLine (the file's line of the text's first line) and its
// column counted from 1; any other message becomes "FILE: error: MESSAGE".
std::string GnuDiagnostic(const std::string& File, int FirstLine, const std::string& Message);
// The place in the user's text of the evaluation error Error, when it is
// one and its place is known; else nullptr.
const TSourcePlace* SourcePlaceOf(const std::exception& Error);
// An evaluation error in the GNU form "FILE:LINE:COLUMN: error: MESSAGE" at
// Place, its word in the user's text: the line counted from FirstLine, the
// column from 1; the "Error: " frame and the "(line:column)" the message
// shows are dropped, the function that held the fault (" in g") is kept.
std::string GnuDiagnostic(const std::string& File, int FirstLine, const TSourcePlace& Place,
                          const std::string& Message);
// A character the code page lacks (or a malformed byte) in the GNU form:
// "FILE:LINE:COLUMN: error: " and what FaultMessage says of it, in UTF-8.
std::string GnuDiagnostic(const std::string& File, const TCodePageFault& Fault);

}  // namespace orb
