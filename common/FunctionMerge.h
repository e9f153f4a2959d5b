// The merge of a save of the user-defined functions: what one program
// changed in the lines since it loaded them is applied to the lines the file
// holds now, so that a save never drops what another program wrote meanwhile.
#pragma once

#include <string>
#include <vector>

namespace orb {

// The lines a save writes, and the lines of the others' that lost to its own.
struct TFunctionMerge {
    std::vector<std::string> Lines;
    std::vector<std::string> Conflicts;
};

// Merges three versions of the function lines: Loaded, as this program read
// them; Mine, as it holds them now; Theirs, as the file holds them now. A
// line is known by its function name (the text before the first "=" and
// before a "(" of named arguments, trimmed, compared as names are, SameText); a line without a name by its
// whole text; the n-th of several lines of one name or text by n. Mine's
// changes (added, edited and deleted lines) are applied to Theirs; a line
// that only Theirs added or changed is kept (one it added after Mine's lines,
// beside the line it follows there). Where both changed a line differently
// Mine's version wins and Theirs' goes to Conflicts. The merged lines keep
// Mine's order.
TFunctionMerge MergeFunctionLines(const std::vector<std::string>& Loaded, const std::vector<std::string>& Mine,
                                  const std::vector<std::string>& Theirs);

// A text's lines, split at CR LF, CR or LF; a line break at the end starts
// no empty line.
std::vector<std::string> SplitLines(const std::string& Text);
// Lines joined with CR LF, with none after the last one.
std::string JoinLines(const std::vector<std::string>& Lines);

}  // namespace orb
