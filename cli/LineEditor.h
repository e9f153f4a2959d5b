// The prompt of orbcalc-cli on a terminal: line editing and a history kept
// between runs (through libedit where the build has it), and expressions
// continued over several lines by a backslash at the end of a line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orb {

// Gathers the lines typed into whole expressions: a line whose last
// non-blank character is a backslash goes on on the next line. The lines
// are joined by CR LF, the line break the calculator counts lines by (as in
// the window's expression box), so that an error's line and column point at
// what was typed.
class LineJoiner {
public:
    // Takes one line; true when it completes an expression.
    bool Add(const std::string& Line);
    // Whether an expression has been begun and not completed.
    bool Pending() const { return FPending; }
    // The length of the expression gathered so far.
    size_t Size() const { return FText.size(); }
    // The expression gathered so far, leaving the joiner empty.
    std::string Take();
    // The lines gathered so far as one line for the history: joined by a
    // blank, without their continuing backslashes.
    const std::string& HistoryEntry() const { return FEntry; }

private:
    std::string FText;
    std::string FEntry;
    bool FPending = false;
};

// Where the history is kept: $XDG_STATE_HOME/orbcalc/history, else
// ~/.local/state/orbcalc/history; empty when neither folder is known.
// GetEnv gives an environment variable's value, nullptr when unset.
std::string HistoryFileName(const std::function<const char*(const char*)>& GetEnv);
// The same from this process's environment.
std::string HistoryFileName();

// What LineEditor::ReadLine got.
enum class TLineRead {
    Line,       // a line
    Cancelled,  // Ctrl-C: the line being typed is dropped
    End,        // the end of input (Ctrl-D on an empty line)
};

// Reads lines from the terminal with editing and history.
class LineEditor {
public:
    // Loads the history from HistoryFile (none when empty).
    explicit LineEditor(std::string HistoryFile);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Shows Prompt and reads one line without its line break. Ctrl-C drops
    // what was typed on the line and never ends the program.
    TLineRead ReadLine(const char* Prompt, std::string& Line);
    // Adds an entry to the history and saves it, so that the history
    // survives also a program ended by a signal.
    void Remember(const std::string& Entry);

private:
    struct State;
    void Save();
    std::string FHistoryFile;
    bool FSaveFailed = false;
    std::unique_ptr<State> FState;
};

// What the interactive loop does with what is typed.
struct TPromptActions {
    // Calculates one complete expression, blank ones too; true on success.
    std::function<bool(const std::string& Utf8Expression)> Calculate;
    // Whether the user has defined a function of this name: then "quit",
    // "exit" and "help" are calculated like any other name.
    std::function<bool(const std::string& Name)> Defined;
    // Printed by the command "help".
    std::string Help;
    // Further commands, each a word alone on a line ("functions", "save"),
    // calculated like any other name when the user has a function of that
    // name; an action gives false when it failed.
    std::vector<std::pair<std::string, std::function<bool()>>> Commands;
    // The most an expression may hold; a longer one is dropped, as a failed
    // calculation, after TooLong has told so.
    size_t MaxInput = SIZE_MAX;
    std::function<void()> TooLong;
};

// The interactive loop: prompts ("> ", ". " while an expression goes on),
// joins continued lines, hands every complete expression to the actions
// and ends on Ctrl-D or the command "quit" or "exit" alone on a line.
// Ctrl-C drops the expression being typed, and so does a line that makes it
// longer than MaxInput. A continued expression is one
// history entry, its lines joined by blanks. True when every calculation
// succeeded.
bool RunPrompt(LineEditor& Editor, const TPromptActions& Actions);

}  // namespace orb
