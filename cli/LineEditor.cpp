#include "orbcalc/cli/LineEditor.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#ifdef ORB_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace orb {

namespace {

// Lines kept in the history file.
constexpr int kHistorySize = 1000;

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r'; }

// The index of a continuing backslash in Line: its last non-blank
// character; npos when the line ends the expression.
std::string::size_type ContinuationMark(const std::string& Line) {
    std::string::size_type end = Line.size();
    while (end > 0 && IsBlank(Line[end - 1])) --end;
    if (end > 0 && Line[end - 1] == '\\') return end - 1;
    return std::string::npos;
}

// An environment folder counts only when it is an absolute path.
std::string AbsoluteFolder(const char* Value) {
    if (Value && Value[0] == '/') return Value;
    return {};
}

#ifdef ORB_HAVE_LIBEDIT
// The editor needs the user's character type to take multi-byte (UTF-8)
// characters as one; the rest of the program keeps the "C" one, so it is
// switched only while the editor works.
class TerminalCharacters {
public:
    TerminalCharacters() {
        if (const char* current = std::setlocale(LC_CTYPE, nullptr)) FSaved = current;
        std::setlocale(LC_CTYPE, "");
    }
    ~TerminalCharacters() { std::setlocale(LC_CTYPE, FSaved.c_str()); }
    TerminalCharacters(const TerminalCharacters&) = delete;
    TerminalCharacters& operator=(const TerminalCharacters&) = delete;

private:
    std::string FSaved = "C";
};
#endif

}  // namespace

bool LineJoiner::Add(const std::string& Line) {
    if (FPending) FText += "\r\n";
    const auto mark = ContinuationMark(Line);
    FPending = mark != std::string::npos;
    FText.append(Line, 0, FPending ? mark : Line.size());
    return !FPending;
}

std::string LineJoiner::Take() {
    FPending = false;
    std::string text;
    text.swap(FText);
    return text;
}

std::string HistoryFileName(const std::function<const char*(const char*)>& GetEnv) {
    std::string folder = AbsoluteFolder(GetEnv("XDG_STATE_HOME"));
    if (folder.empty()) {
        const std::string home = AbsoluteFolder(GetEnv("HOME"));
        if (home.empty()) return {};
        folder = home + "/.local/state";
    }
    return folder + "/orbcalc/history";
}

std::string HistoryFileName() {
    return HistoryFileName([](const char* Name) { return static_cast<const char*>(std::getenv(Name)); });
}

#ifdef ORB_HAVE_LIBEDIT

LineEditor::LineEditor(std::string HistoryFile) : FHistoryFile(std::move(HistoryFile)) {
    rl_readline_name = const_cast<char*>("orbcalc");  // selects the "orbcalc" lines of ~/.editrc
    // The editor takes the terminal's character set when it starts.
    TerminalCharacters characters;
    using_history();
    stifle_history(kHistorySize);
    if (!FHistoryFile.empty()) read_history(FHistoryFile.c_str());  // a missing file is a first run
}

LineEditor::~LineEditor() { clear_history(); }

bool LineEditor::ReadLine(const char* Prompt, std::string& Line) {
    char* read;
    {
        TerminalCharacters characters;
        read = readline(Prompt);
    }
    if (!read) return false;
    Line = read;
    std::free(read);
    return true;
}

void LineEditor::Remember(const std::string& Line) {
    {
        TerminalCharacters characters;
        add_history(Line.c_str());
    }
    Save();
}

// A history that cannot be saved is told once; calculating goes on.
void LineEditor::Save() {
    if (FHistoryFile.empty() || FSaveFailed) return;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(FHistoryFile).parent_path(), error);
    if (!error) {
        TerminalCharacters characters;
        if (write_history(FHistoryFile.c_str()) == 0) return;
    }
    FSaveFailed = true;
    std::cerr << "orbcalc-cli: cannot save the history in " << FHistoryFile << '\n';
}

#else  // a plain prompt: no editing, no history

LineEditor::LineEditor(std::string HistoryFile) : FHistoryFile(std::move(HistoryFile)) {}
LineEditor::~LineEditor() = default;

bool LineEditor::ReadLine(const char* Prompt, std::string& Line) {
    std::cout << Prompt << std::flush;
    return static_cast<bool>(std::getline(std::cin, Line));
}

void LineEditor::Remember(const std::string&) {}
void LineEditor::Save() {}

#endif

bool RunPrompt(LineEditor& Editor, const std::function<bool(const std::string& Utf8Expression)>& Calculate) {
    LineJoiner joiner;
    bool allSucceeded = true;
    std::string line;
    while (Editor.ReadLine(joiner.Pending() ? ". " : "> ", line)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) Editor.Remember(line);
        if (joiner.Add(line)) allSucceeded = Calculate(joiner.Take()) && allSucceeded;
    }
    // Ctrl-D in the middle of a continued expression still calculates it.
    if (joiner.Pending()) allSucceeded = Calculate(joiner.Take()) && allSucceeded;
    std::cout << '\n';
    return allSucceeded;
}

}  // namespace orb
