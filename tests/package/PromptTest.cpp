// The prompt of orbcalc-cli: lines joined by a trailing backslash, the
// history's place, and the tool itself on a pseudo-terminal (editing keys,
// history kept between runs, Ctrl-D) and with piped input (no prompt, no
// history, every line an expression).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "orbcalc/cli/LineEditor.h"

namespace {

namespace fs = std::filesystem;
using orb::LineJoiner;

TEST(LineJoiner, JoinsLinesEndingInABackslash) {
    struct {
        std::vector<std::string> Lines;
        std::string Expression;
    } cases[] = {
        {{"1+2"}, "1+2"},
        {{"2*\\", "3"}, "2*\r\n3"},
        {{"sum(1,\\", " 2,\\  ", " 3)"}, "sum(1,\r\n 2,\r\n 3)"},  // blanks after the mark
        {{"'a\\b'"}, "'a\\b'"},                                   // a backslash inside the line
        {{"\\", ""}, "\r\n"},
        {{""}, ""},
    };
    for (const auto& c : cases) {
        LineJoiner joiner;
        for (size_t i = 0; i < c.Lines.size(); ++i) {
            const bool last = i + 1 == c.Lines.size();
            EXPECT_EQ(joiner.Add(c.Lines[i]), last) << c.Lines[i];
            EXPECT_EQ(joiner.Pending(), !last);
        }
        EXPECT_EQ(joiner.Take(), c.Expression);
        EXPECT_FALSE(joiner.Pending());
        EXPECT_EQ(joiner.Take(), "");
    }
}

TEST(LineJoiner, TakesAnUnfinishedExpression) {
    LineJoiner joiner;
    EXPECT_FALSE(joiner.Add("1+\\"));
    EXPECT_EQ(joiner.Take(), "1+");
    EXPECT_TRUE(joiner.Add("7"));
    EXPECT_EQ(joiner.Take(), "7");
}

TEST(HistoryFileName, FollowsTheXdgStateFolder) {
    struct {
        std::map<std::string, std::string> Env;
        std::string File;
    } cases[] = {
        {{{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, "/s/orbcalc/history"},
        {{{"HOME", "/h"}}, "/h/.local/state/orbcalc/history"},
        // Relative or empty folders do not count.
        {{{"XDG_STATE_HOME", "rel"}, {"HOME", "/h"}}, "/h/.local/state/orbcalc/history"},
        {{{"XDG_STATE_HOME", ""}, {"HOME", "/h"}}, "/h/.local/state/orbcalc/history"},
        {{}, ""},
        {{{"HOME", ""}}, ""},
    };
    for (const auto& c : cases) {
        const auto getEnv = [&](const char* Name) -> const char* {
            const auto found = c.Env.find(Name);
            return found == c.Env.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(orb::HistoryFileName(getEnv), c.File);
    }
}

// A scratch folder for the history, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "orbcalc-prompt-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
    fs::path Path;
};

std::string ReadFile(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// orbcalc-cli run on a pseudo-terminal, as a person at a terminal runs it.
class TerminalRun {
public:
    explicit TerminalRun(const fs::path& StateHome) {
        struct winsize size {};
        size.ws_row = 24;
        size.ws_col = 80;
        FPid = forkpty(&FMaster, nullptr, nullptr, &size);
        if (FPid == 0) {
            setenv("XDG_STATE_HOME", StateHome.c_str(), 1);
            setenv("TERM", "xterm", 1);
            execl(ORBCALC_CLI, ORBCALC_CLI, "--no-ini", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~TerminalRun() {
        if (FPid > 0 && !FEnded) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        if (FMaster >= 0) close(FMaster);
    }

    bool Started() const { return FPid > 0; }

    void Type(const std::string& Keys) { ASSERT_EQ(write(FMaster, Keys.data(), Keys.size()), ssize_t(Keys.size())); }

    // Reads until Text has appeared since the last wait; false after ten
    // seconds without it.
    bool WaitFor(const std::string& Text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const auto at = FScreen.find(Text, FSeen);
            if (at != std::string::npos) {
                FSeen = at + Text.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(int(left.count()))) return false;
        }
    }

    // Waits for a prompt and then for the editor to take the keys one by
    // one: keys typed before that would be taken by the terminal's own line
    // discipline.
    bool WaitForPrompt(const std::string& Prompt) {
        if (!WaitFor(Prompt)) return false;
        for (int i = 0; i < 1000; ++i) {
            termios mode{};
            if (tcgetattr(FMaster, &mode) == 0 && !(mode.c_lflag & ICANON)) return true;
            ReadSome(10);
        }
        return false;
    }

    // The exit status after the program ended by itself; -1 when it did not
    // end within ten seconds.
    int ExitStatus() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // Draining keeps the program from blocking on a full terminal;
            // after it closed the terminal, reading fails at once.
            if (!ReadSome(10)) usleep(10000);
            int status = 0;
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FEnded = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

    const std::string& Screen() const { return FScreen; }

private:
    bool ReadSome(int TimeoutMs) {
        pollfd p{FMaster, POLLIN, 0};
        if (poll(&p, 1, TimeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t count = read(FMaster, buffer, sizeof buffer);
        if (count <= 0) return false;
        FScreen.append(buffer, size_t(count));
        return true;
    }

    pid_t FPid = -1;
    int FMaster = -1;
    bool FEnded = false;
    std::string FScreen;
    size_t FSeen = 0;
};

constexpr const char* kUp = "\x1b[A";
constexpr const char* kLeft = "\x1b[D";
constexpr const char* kBackspace = "\x7f";
constexpr const char* kCtrlD = "\x04";

TEST(Prompt, EditsLinesJoinsThemAndKeepsTheHistory) {
    ScratchFolder state;
    {
        TerminalRun run(state.Path);
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.WaitForPrompt("> "));
        run.Type("1+2\r");
        EXPECT_TRUE(run.WaitForPrompt("\n3\r\n> ")) << run.Screen();
        // Over two lines; the second prompt says the expression goes on.
        run.Type("2*\\\r");
        EXPECT_TRUE(run.WaitForPrompt("\n. ")) << run.Screen();
        run.Type("(3+4)\r");
        EXPECT_TRUE(run.WaitForPrompt("\n14\r\n> ")) << run.Screen();
        // "2+3", one step left, the "+" rubbed out and replaced.
        run.Type(std::string("2+3") + kLeft + kBackspace + "*\r");
        EXPECT_TRUE(run.WaitForPrompt("\n6\r\n> ")) << run.Screen();
        run.Type(kCtrlD);
        EXPECT_EQ(run.ExitStatus(), 0) << run.Screen();
    }
    const std::string history = ReadFile(state.Path / "orbcalc" / "history");
    EXPECT_NE(history.find("1+2"), std::string::npos) << history;
    EXPECT_NE(history.find("2*"), std::string::npos) << history;

    // The next run goes back through the saved lines: four up is "1+2".
    TerminalRun again(state.Path);
    ASSERT_TRUE(again.WaitForPrompt("> "));
    again.Type(std::string(kUp) + kUp + kUp + kUp + "\r");
    EXPECT_TRUE(again.WaitForPrompt("\n3\r\n> ")) << again.Screen();
    // A failed calculation is told and makes the exit status 1.
    again.Type("1+\r");
    EXPECT_TRUE(again.WaitFor("Error: ")) << again.Screen();
    ASSERT_TRUE(again.WaitForPrompt("> "));
    again.Type(kCtrlD);
    EXPECT_EQ(again.ExitStatus(), 1) << again.Screen();
}

TEST(Prompt, EndOfInputCalculatesAnUnfinishedExpression) {
    ScratchFolder state;
    TerminalRun run(state.Path);
    ASSERT_TRUE(run.WaitForPrompt("> "));
    run.Type("6*\\\r");
    ASSERT_TRUE(run.WaitForPrompt(". "));
    run.Type(std::string("7") + "\r");
    EXPECT_TRUE(run.WaitForPrompt("\n42\r\n> ")) << run.Screen();
    run.Type("8*\\\r");
    ASSERT_TRUE(run.WaitForPrompt(". "));
    run.Type(kCtrlD);
    EXPECT_TRUE(run.WaitFor("Error: ")) << run.Screen();  // "8*" lacks an operand
    EXPECT_EQ(run.ExitStatus(), 1);
}

TEST(Prompt, PipedInputIsReadLineByLineWithoutPromptOrHistory) {
    ScratchFolder state;
    const fs::path in = state.Path / "in.txt", out = state.Path / "out.txt", err = state.Path / "err.txt";
    std::ofstream(in, std::ios::binary) << "1+2\n\n   \n2*\\\n3\r\n'a' + 'b'";
    const std::string command = "cat '" + in.string() + "' | XDG_STATE_HOME='" + state.Path.string() + "' " +
                                ORBCALC_CLI + " --no-ini >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // A backslash at the end of a piped line is no continuation.
    EXPECT_EQ(ReadFile(out), "3\n3\nab\n");
    EXPECT_EQ(ReadFile(err).rfind("Error: Unknown method or variable \"\\\" !", 0), 0u) << ReadFile(err);
    EXPECT_FALSE(fs::exists(state.Path / "orbcalc"));
}

}  // namespace
