#include "common/FunctionMerge.h"

#include <unordered_map>

#include "orbcalc/platform/SysUtils.h"

namespace orb {

namespace {

// What a line is known by across the three versions: the name of
// "name(a, b)= body" is name, whatever its arguments are called.
std::string BaseKey(const std::string& Line) {
    const size_t eq = Line.find('=');
    const std::string_view head = std::string_view(Line).substr(0, eq == std::string::npos ? 0 : eq);
    const std::string name = Trim(head.substr(0, head.find('(')));
    return name.empty() ? "L" + Line : "N" + AnsiUpperCase(name);
}

// One version's lines by key, the n-th line of a key numbered n.
struct TKeyedLines {
    std::vector<std::string> Keys;  // in the order of the lines
    std::unordered_map<std::string, const std::string*> Line;

    explicit TKeyedLines(const std::vector<std::string>& Lines) {
        std::unordered_map<std::string, int> seen;
        Keys.reserve(Lines.size());
        for (const std::string& line : Lines) {
            std::string key = BaseKey(line);
            key += '#' + std::to_string(++seen[key]);
            Line.emplace(key, &line);
            Keys.push_back(std::move(key));
        }
    }
    const std::string* Find(const std::string& Key) const {
        const auto found = Line.find(Key);
        return found == Line.end() ? nullptr : found->second;
    }
};

// The version of a line that Mine holds: Mine's unless only Theirs changed
// it; nullptr drops it (Theirs deleted a line Mine left alone).
const std::string* MergedLine(const std::string* Base, const std::string& Mine, const std::string* Theirs,
                              std::vector<std::string>& Conflicts) {
    if (Base && Mine == *Base) return Theirs;
    if (Theirs && *Theirs != Mine && (!Base || *Theirs != *Base)) Conflicts.push_back(*Theirs);
    return &Mine;
}

}  // namespace

TFunctionMerge MergeFunctionLines(const std::vector<std::string>& Loaded, const std::vector<std::string>& Mine,
                                  const std::vector<std::string>& Theirs) {
    const TKeyedLines base(Loaded), mine(Mine), theirs(Theirs);
    TFunctionMerge merge;
    // Theirs' own new lines, by the key of the line they follow there ("" at the start).
    std::unordered_map<std::string, std::vector<const std::string*>> added;
    std::string anchor;
    for (size_t i = 0; i < theirs.Keys.size(); ++i) {
        const std::string& key = theirs.Keys[i];
        const std::string& line = Theirs[i];
        const std::string* before = base.Find(key);
        if (mine.Find(key)) anchor = key;
        else if (!before) added[anchor].push_back(&line);
        else if (line != *before) merge.Conflicts.push_back(line);  // changed there, deleted here
    }
    const auto addAfter = [&](const std::string& Key) {
        if (const auto found = added.find(Key); found != added.end())
            for (const std::string* line : found->second) merge.Lines.push_back(*line);
    };
    addAfter("");
    for (size_t i = 0; i < mine.Keys.size(); ++i) {
        const std::string& key = mine.Keys[i];
        if (const std::string* line = MergedLine(base.Find(key), Mine[i], theirs.Find(key), merge.Conflicts))
            merge.Lines.push_back(*line);
        addAfter(key);
    }
    return merge;
}

std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\r' && Text[i] != '\n') continue;
        lines.push_back(Text.substr(begin, i - begin));
        if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        begin = i + 1;
    }
    if (begin < Text.size()) lines.push_back(Text.substr(begin));
    return lines;
}

std::string JoinLines(const std::vector<std::string>& Lines) {
    std::string text;
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += Lines[i];
    }
    return text;
}

}  // namespace orb
