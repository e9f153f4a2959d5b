#include "cli/LineEditor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#ifdef ORB_HAVE_LIBEDIT
#include <histedit.h>

#include "orbcalc/platform/ScopeGuard.h"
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
// switched only while the editor works: the guard returned puts the one
// before back.
[[nodiscard]] auto UseTerminalCharacters() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = current ? current : "C";
    std::setlocale(LC_CTYPE, "");
    return TScopeExit([saved = std::move(saved)] { std::setlocale(LC_CTYPE, saved.c_str()); });
}

// Writes the history to File, readable by the user alone; why it could not
// be, or "". The file is opened by the program itself and never through a
// symbolic link or as anything but a regular file, so that a link planted in
// its place cannot have another file overwritten (libedit's own save would
// follow it).
std::string SaveHistory(History* Lines, const std::string& File) {
    const int fd = open(File.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return errno == ELOOP ? "it is a symbolic link, which is not followed" : std::strerror(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return "it is not a regular file";
    }
    std::FILE* stream = fdopen(fd, "w");
    if (!stream) {
        close(fd);
        return std::strerror(errno);
    }
    const auto characters = UseTerminalCharacters();
    HistEvent event;
    const bool written = ftruncate(fd, 0) == 0 && fchmod(fd, 0600) == 0 &&
                         history(Lines, &event, H_SAVE_FP, stream) >= 0 && std::fflush(stream) == 0;
    const int failure = errno;
    if (std::fclose(stream) != 0 || !written) return std::strerror(written ? errno : failure);
    return {};
}
#endif

}  // namespace

bool LineJoiner::Add(const std::string& Line) {
    if (FPending) {
        FText += "\r\n";
        FEntry += ' ';
    }
    const auto mark = ContinuationMark(Line);
    FPending = mark != std::string::npos;
    FText.append(Line, 0, FPending ? mark : Line.size());
    FEntry.append(Line, 0, FPending ? mark : Line.size());
    return !FPending;
}

std::string LineJoiner::Take() {
    FPending = false;
    FEntry.clear();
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

// The editor and its history, with what its callbacks need.
struct LineEditor::State {
    EditLine* Edit = nullptr;
    History* Lines = nullptr;
    std::string Prompt;
    bool Cancelled = false;

    static State& Of(EditLine* Edit) {
        void* state = nullptr;
        el_get(Edit, EL_CLIENTDATA, &state);
        return *static_cast<State*>(state);
    }
    static char* ShowPrompt(EditLine* Edit) { return Of(Edit).Prompt.data(); }
    // Ctrl-C: marks the line "^C" and ends it as Enter does (the editor
    // reads the line break pushed here); ReadLine then drops the line.
    static unsigned char CancelLine(EditLine* Edit, int) {
        const LineInfo* line = el_line(Edit);
        el_cursor(Edit, static_cast<int>(line->lastchar - line->cursor));
        el_insertstr(Edit, "^C");
        el_push(Edit, "\n");
        Of(Edit).Cancelled = true;
        return CC_REFRESH;
    }
    // Ctrl-Z: the terminal does not stop the program by itself while a line
    // is edited (see the constructor), so the key does; the editor puts the
    // terminal back for the shell and redraws the line when it goes on.
    static unsigned char Suspend(EditLine*, int) {
        raise(SIGTSTP);
        return CC_REFRESH;
    }
    // Ctrl-D: the end of input on an empty line (without the "^D" the
    // editor's own binding writes), else deletes the character under the cursor.
    static unsigned char DeleteOrEnd(EditLine* Edit, int) {
        const LineInfo* line = el_line(Edit);
        if (line->buffer == line->lastchar) return CC_EOF;
        if (line->cursor == line->lastchar) return CC_NORM;
        el_cursor(Edit, 1);
        el_deletestr(Edit, 1);
        return CC_REFRESH;
    }
};

LineEditor::LineEditor(std::string HistoryFile) : FHistoryFile(std::move(HistoryFile)), FState(new State) {
    // The editor takes the terminal's character set when it starts.
    const auto characters = UseTerminalCharacters();
    HistEvent event;
    FState->Lines = history_init();
    history(FState->Lines, &event, H_SETSIZE, kHistorySize);
    if (!FHistoryFile.empty()) history(FState->Lines, &event, H_LOAD, FHistoryFile.c_str());  // none at a first run
    EditLine* edit = FState->Edit = el_init("orbcalc", stdin, stdout, stderr);  // "orbcalc" lines of ~/.editrc
    el_set(edit, EL_CLIENTDATA, FState.get());
    el_set(edit, EL_PROMPT, &State::ShowPrompt);
    el_set(edit, EL_EDITOR, "emacs");
    el_set(edit, EL_HIST, history, FState->Lines);
    el_set(edit, EL_SIGNAL, 1);
    // While a line is edited Ctrl-C is a key, not a signal: it drops the line.
    // So is Ctrl-Z, which suspends the program as the terminal would.
    el_set(edit, EL_SETTY, "-d", "-isig", nullptr);
    // The wide form keeps the names given (the narrow one copies them and
    // never frees the copies).
    el_wset(edit, EL_ADDFN, L"orbcalc-cancel-line", L"Drop the line being typed", &State::CancelLine);
    el_set(edit, EL_BIND, "^C", "orbcalc-cancel-line", nullptr);
    el_wset(edit, EL_ADDFN, L"orbcalc-suspend", L"Suspend the program", &State::Suspend);
    el_set(edit, EL_BIND, "^Z", "orbcalc-suspend", nullptr);
    el_wset(edit, EL_ADDFN, L"orbcalc-delete-or-end", L"Delete a character, or end on an empty line",
            &State::DeleteOrEnd);
    el_set(edit, EL_BIND, "^D", "orbcalc-delete-or-end", nullptr);
    el_source(edit, nullptr);
}

LineEditor::~LineEditor() {
    el_end(FState->Edit);
    history_end(FState->Lines);
}

TLineRead LineEditor::ReadLine(const char* Prompt, std::string& Line) {
    const auto characters = UseTerminalCharacters();
    FState->Prompt = Prompt;
    FState->Cancelled = false;
    int count = 0;
    const char* read = el_gets(FState->Edit, &count);
    if (FState->Cancelled) return TLineRead::Cancelled;
    if (!read || count <= 0) return TLineRead::End;
    Line.assign(read, static_cast<size_t>(count));
    if (!Line.empty() && Line.back() == '\n') Line.pop_back();
    return TLineRead::Line;
}

void LineEditor::Remember(const std::string& Entry) {
    {
        const auto characters = UseTerminalCharacters();
        HistEvent event;
        history(FState->Lines, &event, H_ENTER, Entry.c_str());
    }
    Save();
}

// A history that cannot be saved is told once; calculating goes on.
void LineEditor::Save() {
    if (FHistoryFile.empty() || FSaveFailed) return;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(FHistoryFile).parent_path(), error);
    const std::string why = error ? error.message() : SaveHistory(FState->Lines, FHistoryFile);
    if (why.empty()) return;
    FSaveFailed = true;
    std::cerr << "orbcalc-cli: cannot save the history in " << FHistoryFile << ": " << why << '\n';
}

#else  // a plain prompt: no editing, no history

struct LineEditor::State {};

LineEditor::LineEditor(std::string HistoryFile) : FHistoryFile(std::move(HistoryFile)) {}
LineEditor::~LineEditor() = default;

TLineRead LineEditor::ReadLine(const char* Prompt, std::string& Line) {
    std::cout << Prompt << std::flush;
    return std::getline(std::cin, Line) ? TLineRead::Line : TLineRead::End;
}

void LineEditor::Remember(const std::string&) {}
void LineEditor::Save() {}

#endif

namespace {

// A prompt command: the line holds only the word (blanks around it
// allowed) and the user has no function of that name.
bool IsCommand(const std::string& Line, const char* Word, const TPromptActions& Actions) {
    const auto first = Line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return false;
    const auto last = Line.find_last_not_of(" \t\r");
    if (Line.compare(first, last - first + 1, Word) != 0) return false;
    return !(Actions.Defined && Actions.Defined(Word));
}

// The action of the further command that Line is; nullptr when none.
const std::function<bool()>* FindCommand(const std::string& Line, const TPromptActions& Actions) {
    for (const auto& [word, action] : Actions.Commands)
        if (IsCommand(Line, word.c_str(), Actions)) return &action;
    return nullptr;
}

}  // namespace

bool RunPrompt(LineEditor& Editor, const TPromptActions& Actions) {
    LineJoiner joiner;
    bool allSucceeded = true;
    std::string line;
    for (;;) {
        const TLineRead read = Editor.ReadLine(joiner.Pending() ? ". " : "> ", line);
        if (read == TLineRead::End) break;
        if (read == TLineRead::Cancelled) {
            joiner.Take();  // the whole expression being typed goes
            continue;
        }
        if (!joiner.Pending() && (IsCommand(line, "quit", Actions) || IsCommand(line, "exit", Actions))) {
            Editor.Remember(line);
            return allSucceeded;
        }
        if (!joiner.Pending() && IsCommand(line, "help", Actions)) {
            Editor.Remember(line);
            std::cout << Actions.Help << std::flush;
            continue;
        }
        if (const auto* command = joiner.Pending() ? nullptr : FindCommand(line, Actions)) {
            Editor.Remember(line);
            allSucceeded = (*command)() && allSucceeded;
            continue;
        }
        const bool complete = joiner.Add(line);
        if (joiner.Size() > Actions.MaxInput) {
            joiner.Take();
            if (Actions.TooLong) Actions.TooLong();
            allSucceeded = false;
            continue;
        }
        if (!complete) continue;
        const std::string& entry = joiner.HistoryEntry();
        if (entry.find_first_not_of(" \t\r") != std::string::npos) Editor.Remember(entry);
        allSucceeded = Actions.Calculate(joiner.Take()) && allSucceeded;
    }
    // Ctrl-D in the middle of a continued expression still calculates it.
    if (joiner.Pending()) {
        Editor.Remember(joiner.HistoryEntry());
        allSucceeded = Actions.Calculate(joiner.Take()) && allSucceeded;
    }
    std::cout << '\n';
    return allSucceeded;
}

}  // namespace orb
