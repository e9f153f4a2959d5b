// What the terminal tools share about the texts they read and the errors
// they report: line ends, and error lines in the form editors understand.
#pragma once

#include <string>

namespace orb {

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

}  // namespace orb
