// The prompt of orbcalc-cli: lines joined by a trailing backslash, the
// history's place, and the tool itself on a pseudo-terminal (editing keys,
// history kept between runs, Ctrl-D) and with piped input (no prompt, no
// history, every line an expression).
#include <gtest/gtest.h>
#include <fcntl.h>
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
#include <vector>

#include "cli/LineEditor.h"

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
        {{"'a\\b'"}, "'a\\b'"},                                    // a backslash inside the line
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
    explicit TerminalRun(const fs::path& StateHome, std::vector<std::string> Args = {}) {
        Args.insert(Args.begin(), {ORBCALC_CLI, "--no-ini"});
        std::vector<char*> argv;
        for (std::string& arg : Args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        struct winsize size {};
        size.ws_row = 24;
        size.ws_col = 80;
        FPid = forkpty(&FMaster, nullptr, nullptr, &size);
        if (FPid == 0) {
            setenv("XDG_STATE_HOME", StateHome.c_str(), 1);
            setenv("TERM", "xterm", 1);
            execv(ORBCALC_CLI, argv.data());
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
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
    // What appeared since the last wait.
    std::string Unseen() {
        while (ReadSome(100)) {}
        return FScreen.substr(FSeen);
    }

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
constexpr const char* kCtrlC = "\x03";

// User functions whose calculation never ends in practice: f0 calls f1
// twice, f1 calls f2 twice ... 2^40 calls.
std::vector<std::string> EndlessFunctions() {
    std::vector<std::string> args;
    for (int i = 0; i < 40; ++i) {
        const std::string next = "f" + std::to_string(i + 1) + "()";
        args.insert(args.end(), {"--udf", "f" + std::to_string(i) + "= " + next + "+" + next});
    }
    args.insert(args.end(), {"--udf", "f40= 1"});
    return args;
}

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
    EXPECT_NE(history.find("2*\\040(3+4)"), std::string::npos) << history;  // blanks are written as \040

    // The next run goes back through the saved entries: three up is "1+2"
    // (the expression over two lines is one entry).
    TerminalRun again(state.Path);
    ASSERT_TRUE(again.WaitForPrompt("> "));
    again.Type(std::string(kUp) + kUp + kUp + "\r");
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

TEST(Prompt, CtrlCDropsTheLineOrCancelsTheCalculationAndNeverEnds) {
    ScratchFolder state;
    TerminalRun run(state.Path, EndlessFunctions());
    ASSERT_TRUE(run.WaitForPrompt("> "));
    run.Type(std::string("1+2") + kCtrlC);
    ASSERT_TRUE(run.WaitFor("^C")) << run.Screen();
    ASSERT_TRUE(run.WaitForPrompt("\n> ")) << run.Screen();
    // A continued expression is dropped whole.
    run.Type("4*\\\r");
    ASSERT_TRUE(run.WaitForPrompt(". "));
    run.Type(std::string("5") + kCtrlC);
    ASSERT_TRUE(run.WaitForPrompt("\n> ")) << run.Screen();
    run.Type("3*3\r");
    EXPECT_TRUE(run.WaitForPrompt("\n9\r\n> ")) << run.Screen();
    run.Type("f0()\r");
    ASSERT_TRUE(run.WaitFor("f0()\r\n")) << run.Screen();
    usleep(300000);
    run.Type(kCtrlC);
    EXPECT_TRUE(run.WaitFor("Calculation cancelled")) << run.Screen();
    ASSERT_TRUE(run.WaitForPrompt("> ")) << run.Screen();
    // Ctrl-D inside a line deletes a character.
    run.Type(std::string("2+23") + kLeft + kCtrlD + "\r");
    EXPECT_TRUE(run.WaitForPrompt("\n4\r\n> ")) << run.Screen();
    run.Type(kCtrlD);
    EXPECT_EQ(run.ExitStatus(), 1) << run.Screen();  // the cancelled calculation failed
    EXPECT_EQ(run.Screen().find("^D"), std::string::npos) << run.Screen();
}

TEST(Prompt, QuitExitAndHelpAreCommandsUnlessDefined) {
    ScratchFolder state;
    {
        TerminalRun run(state.Path);
        ASSERT_TRUE(run.WaitForPrompt("> "));
        run.Type(" help \r");
        EXPECT_TRUE(run.WaitFor("sqrt(X)")) << run.Screen();
        EXPECT_TRUE(run.WaitFor("quit")) << run.Screen();
        ASSERT_TRUE(run.WaitForPrompt("> "));
        run.Type("quit\r");
        EXPECT_EQ(run.ExitStatus(), 0) << run.Screen();
    }
    {
        TerminalRun run(state.Path);
        ASSERT_TRUE(run.WaitForPrompt("> "));
        run.Type("1+\r");
        ASSERT_TRUE(run.WaitForPrompt("> "));
        run.Type("exit\r");
        EXPECT_EQ(run.ExitStatus(), 1) << run.Screen();  // as Ctrl-D after a failure
    }
    TerminalRun run(state.Path, {"--udf", "quit= 5", "--udf", "help= 6"});
    ASSERT_TRUE(run.WaitForPrompt("> "));
    run.Type("quit\r");
    EXPECT_TRUE(run.WaitForPrompt("\n5\r\n> ")) << run.Screen();
    run.Type("help\r");
    EXPECT_TRUE(run.WaitForPrompt("\n6\r\n> ")) << run.Screen();
    run.Type("exit\r");
    EXPECT_EQ(run.ExitStatus(), 0) << run.Screen();
}

// At the prompt := defines for the run, ans is the last value, functions
// lists what is known and save merges the run's definitions into the INI
// file, which the next run reads.
TEST(Prompt, DefinitionsAreListedAndSavedForTheNextRun) {
    ScratchFolder state;
    const fs::path ini = state.Path / "OrbCalc.ini";
    std::ofstream(ini, std::ios::binary) << "[Root]\nUDFList=\"old= 1{^CR}{^LN}TAX= 2\"\n";
    {
        TerminalRun run(state.Path, {"--ini", ini.string(), "--udf", "twice= 2*var1"});
        ASSERT_TRUE(run.WaitForPrompt("> "));
        run.Type("tax(x) := x * 1.2\r");
        ASSERT_TRUE(run.WaitForPrompt("\n> ")) << run.Screen();
        run.Type("tax(10)\r");
        EXPECT_TRUE(run.WaitForPrompt("\n12\r\n> ")) << run.Screen();
        run.Type("ans + 1\r");
        EXPECT_TRUE(run.WaitForPrompt("\n13\r\n> ")) << run.Screen();
        run.Type("functions\r");
        EXPECT_TRUE(run.WaitForPrompt("\nold= 1\r\ntax(x)= x * 1.2\r\ntwice= 2*var1\r\n> ")) << run.Screen();
        // Another program saves meanwhile: both saves keep its line.
        std::ofstream(ini, std::ios::binary) << "[Root]\nUDFList=\"old= 1{^CR}{^LN}TAX= 2{^CR}{^LN}k= 5\"\n";
        run.Type("save\r");
        EXPECT_TRUE(run.WaitForPrompt("The functions were saved to " + ini.string() + "\r\n> ")) << run.Screen();
        run.Type("half(x) := x / 2\r");
        ASSERT_TRUE(run.WaitForPrompt("\n> ")) << run.Screen();
        run.Type("save\r");
        EXPECT_TRUE(run.WaitForPrompt("The functions were saved to " + ini.string() + "\r\n> ")) << run.Screen();
        run.Type(kCtrlD);
        EXPECT_EQ(run.ExitStatus(), 0) << run.Screen();
    }
    EXPECT_EQ(ReadFile(ini),
              "[Root]\nUDFList=\"old= 1{^CR}{^LN}tax(x)= x * 1.2{^CR}{^LN}k= 5{^CR}{^LN}half(x)= x / 2\"\n");
    TerminalRun again(state.Path, {"--ini", ini.string()});
    ASSERT_TRUE(again.WaitForPrompt("> "));
    again.Type("tax(100)\r");
    EXPECT_TRUE(again.WaitForPrompt("\n120\r\n> ")) << again.Screen();
    // Without an INI file nothing is saved, and the run fails.
    TerminalRun none(state.Path);
    ASSERT_TRUE(none.WaitForPrompt("> "));
    none.Type("save\r");
    EXPECT_TRUE(none.WaitFor("orbcalc-cli: no INI file is used (--no-ini), so the functions were not saved\r\n"))
        << none.Screen();
    ASSERT_TRUE(none.WaitForPrompt("> "));
    none.Type(kCtrlD);
    EXPECT_EQ(none.ExitStatus(), 1) << none.Screen();
}

// A history file that is a symbolic link is not written through: the file
// it points at stays as it was, and the user is told once.
TEST(Prompt, AHistoryThatIsASymbolicLinkIsNotWrittenThrough) {
    ScratchFolder state;
    const fs::path target = state.Path / "precious", history = state.Path / "orbcalc" / "history";
    std::ofstream(target, std::ios::binary) << "precious\n";
    fs::permissions(target, fs::perms(0644));
    fs::create_directories(history.parent_path());
    fs::create_symlink(target, history);
    TerminalRun run(state.Path);
    ASSERT_TRUE(run.WaitForPrompt("> "));
    run.Type("1+2\r");
    EXPECT_TRUE(run.WaitFor("orbcalc-cli: cannot save the history in " + history.string() +
                            ": it is a symbolic link, which is not followed\r\n"))
        << run.Screen();
    EXPECT_TRUE(run.WaitForPrompt("3\r\n> ")) << run.Screen();
    run.Type("2+2\r");
    EXPECT_TRUE(run.WaitForPrompt("4\r\n> ")) << run.Screen();
    run.Type(kCtrlD);
    EXPECT_EQ(run.ExitStatus(), 0) << run.Screen();
    EXPECT_EQ(run.Screen().find("cannot save", run.Screen().find("cannot save") + 1), std::string::npos);
    EXPECT_EQ(ReadFile(target), "precious\n");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
    EXPECT_TRUE(fs::is_symlink(history));
}

// An expression typed that grows over --max-input is dropped as a failed
// calculation, and the prompt goes on.
TEST(Prompt, AnExpressionOverTheInputLimitIsDropped) {
    ScratchFolder state;
    TerminalRun run(state.Path, {"--max-input=16"});
    const std::string refusal =
        "orbcalc-cli: the expression typed holds more than 16 bytes, the most an input may hold; "
        "--max-input=SIZE changes the limit\r\n";
    ASSERT_TRUE(run.WaitForPrompt("> "));
    run.Type("1+1+1+1+1+1+1+1+1\r");  // 17 characters
    EXPECT_TRUE(run.WaitFor(refusal)) << run.Screen();
    ASSERT_TRUE(run.WaitForPrompt("> "));
    run.Type("1+1+1+1+1+1+1+11\r");  // 16 characters
    EXPECT_TRUE(run.WaitForPrompt("\n18\r\n> ")) << run.Screen();
    run.Type("2*\\\r");  // over two lines, joined by CR LF: 2 + 2 + 13
    ASSERT_TRUE(run.WaitForPrompt(". "));
    run.Type("1234567890123\r");
    EXPECT_TRUE(run.WaitFor(refusal)) << run.Screen();
    ASSERT_TRUE(run.WaitForPrompt("> "));
    run.Type("1+2\r");
    EXPECT_TRUE(run.WaitForPrompt("\n3\r\n> ")) << run.Screen();
    run.Type(kCtrlD);
    EXPECT_EQ(run.ExitStatus(), 1) << run.Screen();
}

// SIGINT during a calculation from the command line, a file or piped input
// cancels it, says so, and ends the program by SIGINT itself.
TEST(Interrupt, EndsTheProgramBySigint) {
    ScratchFolder state;
    const fs::path in = state.Path / "in.txt", file = state.Path / "file.txt", err = state.Path / "err.txt";
    std::ofstream(in, std::ios::binary) << "1+1\nf0()\n2+2\n";
    std::ofstream(file, std::ios::binary) << "1 +\nf0()\n";
    const std::vector<std::vector<std::string>> runs = {{"-e", "f0()"}, {"-f", file.string()}, {}};
    for (const auto& extra : runs) {
        std::vector<std::string> args = EndlessFunctions();
        args.insert(args.begin(), {ORBCALC_CLI, "--no-ini"});
        args.insert(args.end(), extra.begin(), extra.end());
        const pid_t pid = fork();
        if (pid == 0) {
            const int input = open(in.c_str(), O_RDONLY), error = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(input, 0);
            dup2(error, 2);
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(ORBCALC_CLI, argv.data());
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        usleep(500000);
        kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << ReadFile(err);
        EXPECT_EQ(ReadFile(err), "Calculation cancelled\n");
    }
    // Outside a calculation SIGINT ends the program the same way.
    const pid_t pid = fork();
    if (pid == 0) {
        int fds[2];
        if (pipe(fds) != 0) _exit(126);
        dup2(fds[0], 0);  // a pipe that stays open and empty
        execl(ORBCALC_CLI, ORBCALC_CLI, "--no-ini", static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(300000);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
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
