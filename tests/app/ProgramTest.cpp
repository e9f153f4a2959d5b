// The program orbcalc itself: stopped by a signal it closes its window the
// normal way, so the functions memo is saved; without a display it says so.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

using orbtest::ReadFile;
using orbtest::TempFolder;
using orbtest::WriteFile;
using namespace std::chrono_literals;

// Where a started program's output goes, where it runs, and what starts it.
struct Launch {
    std::string OutFile;                // standard output; the caller's when empty
    std::string Folder;                 // the current folder; the caller's when empty
    std::vector<std::string> Launcher;  // a program that runs orbcalc, such as setpriv
};

// A running orbcalc with the given extra environment (and no display,
// configuration or home variables of the caller's); its standard error goes
// to a file.
class Program {
public:
    Program(const std::vector<std::string>& Env, const std::string& ErrFile, std::vector<std::string> Args = {},
            const Launch& How = {}) {
        for (char** e = environ; *e; ++e)
            if (!Replaced(*e)) FEnv.push_back(*e);
        FEnv.insert(FEnv.end(), Env.begin(), Env.end());
        std::vector<char*> envp;
        for (std::string& entry : FEnv) envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!How.OutFile.empty())
            posix_spawn_file_actions_addopen(&actions, 1, How.OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!How.Folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, How.Folder.c_str());
        Args.insert(Args.begin(), ORBCALC_EXE);
        Args.insert(Args.begin(), How.Launcher.begin(), How.Launcher.end());
        std::vector<char*> argv;
        for (std::string& arg : Args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (FPid > 0 && !FDone) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    pid_t Pid() const { return FPid; }
    // The test has waited for the process itself.
    void Forget() { FDone = true; }

    // Whether the program catches Signal yet (its handler is installed).
    bool Catches(int Signal) const {
        std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (Signal - 1)) & 1;
        return false;
    }
    bool WaitUntilCatches(int Signal) const {
        for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            if (Catches(Signal)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // The exit status, 128 + the signal that ended it, or -1 when it did not
    // end in time.
    int Wait() {
        for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            int status = 0;
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FDone = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    static bool Replaced(const std::string& Entry) {
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_CONFIG_HOME=",
                                 "XDG_STATE_HOME=", "HOME=", "LC_ALL=", "LC_CTYPE=", "LANG=", "ORBCALC_CODEPAGE="})
            if (Entry.rfind(name, 0) == 0) return true;
        return false;
    }
    std::vector<std::string> FEnv;
    pid_t FPid = -1;
    bool FDone = false;
};

TEST(Program, StopSignalsCloseTheWindowSoTheMemoIsSaved) {
    for (int signal : {SIGTERM, SIGINT}) {
        TempFolder dir;
        // Stored without the quotes the program writes: saving shows in the file.
        WriteFile(dir / "OrbCalc.ini", "[Root]\nUDFList=f= var1*2\n");
        Program program({"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.Path.string()}, dir / "err");
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(program.WaitUntilCatches(signal)) << signal;
        kill(program.Pid(), signal);
        EXPECT_EQ(program.Wait(), 0) << signal;
        EXPECT_EQ(ReadFile(dir / "OrbCalc.ini"), "[Root]\nUDFList=\"f= var1*2\"\n") << signal;
    }
}

// A German user's functions are loaded and saved unchanged, in UTF-8
// whatever the locale's language, or in the code page ORBCALC_CODEPAGE names.
TEST(Program, FunctionsKeepTheirLettersInUtf8OrTheNamedCodePage) {
    const std::vector<std::vector<std::string>> choices = {
        {"LANG=de_DE.UTF-8"}, {"LC_ALL=ru_RU.UTF-8"}, {"LC_ALL=ru_RU.UTF-8", "ORBCALC_CODEPAGE=1252"}};
    for (std::vector<std::string> env : choices) {
        const std::string choice = env.back();
        TempFolder dir;
        WriteFile(dir / "OrbCalc.ini",
                  "[Root]\nUDFList=gr\xC3\xB6\xC3\x9F"
                  "e= var1*2\n");
        env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.Path.string()});
        Program program(env, dir / "err");
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(program.WaitUntilCatches(SIGTERM)) << choice;
        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Wait(), 0) << choice;
        EXPECT_EQ(ReadFile(dir / "OrbCalc.ini"),
                  "[Root]\nUDFList=\"gr\xC3\xB6\xC3\x9F"
                  "e= var1*2\"\n")
            << choice;
    }
}

// A calculation that never ends in practice does not keep the program from
// stopping: SIGTERM cancels it, and the window closes the normal way. A
// second SIGTERM soon after changes nothing: it never ends the program
// before the functions are saved.
TEST(Program, StopsDuringAnEndlessCalculationAndSavesTheFunctions) {
    std::string functions;
    for (int i = 0; i < 40; ++i)
        functions +=
            "f" + std::to_string(i) + "= f" + std::to_string(i + 1) + "()+f" + std::to_string(i + 1) + "(){^CR}{^LN}";
    functions += "f40= 1";
    for (int signals : {1, 2}) {
        TempFolder dir;
        WriteFile(dir / "OrbCalc.ini", "[Root]\nUDFList=" + functions + "\n");
        Program program({"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.Path.string()}, dir / "err",
                        {"-e", "f0()"});
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(program.WaitUntilCatches(SIGTERM));
        std::this_thread::sleep_for(1s);  // well into the calculation
        for (int i = 0; i < signals; ++i) {
            if (i > 0) std::this_thread::sleep_for(10ms);
            kill(program.Pid(), SIGTERM);
        }
        // Waited for up to 20 s, not a fixed time: a sanitized build on a loaded
        // machine may take seconds to close; an endless calculation never ends.
        EXPECT_EQ(program.Wait(), 0) << signals
                                     << " SIGTERM; not ended normally within 20 s: " << ReadFile(dir / "err");
        EXPECT_EQ(ReadFile(dir / "OrbCalc.ini"), "[Root]\nUDFList=\"" + functions + "\"\n") << signals;
    }
}

// The files in Folder, by name.
std::vector<std::string> FilesIn(const std::string& Folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Folder, ec)) names.push_back(entry.path().filename());
    return names;
}

// Whether a process waits for the flock of File (/proc/locks marks a
// blocked request with "->").
bool SomeoneWaitsForTheLock(const std::string& File) {
    struct stat st {};
    if (stat(File.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos &&
            line.find(":" + std::to_string(st.st_ino) + " ") != std::string::npos)
            return true;
    return false;
}

// Another program's save holds the lock: the window closed by SIGTERM waits
// for it (up to 5 s), and a second SIGTERM ends that wait at once. The
// functions then go to a recovery file, the INI file stays as it was, and
// standard error tells why and where (no box holds the stop up).
TEST(Program, ASecondStopSignalCutsTheWaitForTheLockShort) {
    TempFolder dir;
    const std::string ini = dir / "OrbCalc.ini";
    WriteFile(ini, "[Root]\nUDFList=f= var1*2\n");
    const std::string lock = dir / ".OrbCalc.ini.lock";
    const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Program program(
        {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.Path.string(), "XDG_STATE_HOME=" + (dir / "state")},
        dir / "err");
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(program.WaitUntilCatches(SIGTERM));
    kill(program.Pid(), SIGTERM);
    const auto waiting = [&] { return SomeoneWaitsForTheLock(lock); };
    for (auto end = std::chrono::steady_clock::now() + 20s; !waiting() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(waiting()) << ReadFile(dir / "err");
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << ReadFile(dir / "err");
    close(held);
    const std::vector<std::string> kept = FilesIn(dir / "state/orbcalc");
    ASSERT_EQ(kept.size(), 1u) << ReadFile(dir / "err");
    const std::string path = dir / ("state/orbcalc/" + kept[0]);
    EXPECT_EQ(ReadFile(path), "f= var1*2\n");
    EXPECT_EQ(ReadFile(ini), "[Root]\nUDFList=f= var1*2\n");
    EXPECT_TRUE(ReadFile(dir / "err")
                    .ends_with("orbcalc: Unable to write to " + ini + ": stopped while waiting for the lock " + lock +
                               ".\nYour text was saved to " + path + ".\n"))
        << ReadFile(dir / "err");
}

// A stop never waits on a box: here the start's box about a stored line the
// code page lacks is open when SIGTERM comes. The program ends, keeps the
// functions in a recovery file and says so on standard error.
TEST(Program, AStopSignalClosesAnOpenBoxAndKeepsTheFunctions) {
    TempFolder dir;
    const std::string stored = "[Root]\nUDFList=\"one= 1{^CR}{^LN}s= 'caf\xC3\xA9'\"\n";
    WriteFile(dir / "OrbCalc.ini", stored);
    Program program({"QT_QPA_PLATFORM=offscreen", "ORBCALC_CODEPAGE=1251", "XDG_CONFIG_HOME=" + dir.Path.string(),
                     "XDG_STATE_HOME=" + (dir / "state")},
                    dir / "err");
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(program.WaitUntilCatches(SIGTERM));
    std::this_thread::sleep_for(500ms);  // the window is shown, and its box with it
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << ReadFile(dir / "err");
    EXPECT_EQ(ReadFile(dir / "OrbCalc.ini"), stored);
    const std::vector<std::string> kept = FilesIn(dir / "state/orbcalc");
    ASSERT_EQ(kept.size(), 1u) << ReadFile(dir / "err");
    const std::string path = dir / ("state/orbcalc/" + kept[0]);
    EXPECT_EQ(ReadFile(path), "one= 1\ns= 'caf\xC3\xA9'\n");
    EXPECT_TRUE(ReadFile(dir / "err").ends_with("\nYour text was saved to " + path + ".\n")) << ReadFile(dir / "err");
}

// Bad usage and output that cannot be written end the program with status 2
// and say why, as orbcalc-cli does; the window never opens.
TEST(Program, RefusesBadUsageAndUnwritableOutput) {
    const struct {
        std::vector<std::string> Args;
        std::string Out;
        std::string Error;
    } cases[] = {
        {{"--help"}, "/dev/full", "orbcalc: cannot write the output: No space left on device\n"},
        {{"--version"}, "/dev/full", "orbcalc: cannot write the output: No space left on device\n"},
        {{"-e"}, "", "orbcalc: option -e needs an argument\nTry 'orbcalc --help'.\n"},
        {{"-e", "1", "--bogus"}, "", "orbcalc: unknown argument --bogus\nTry 'orbcalc --help'.\n"},
        {{"stray", "-platform", "offscreen"}, "", "orbcalc: unknown argument stray\nTry 'orbcalc --help'.\n"},
    };
    for (const auto& [args, out, error] : cases) {
        TempFolder dir;
        Launch how;
        how.OutFile = out.empty() ? dir / "out" : out;
        Program program({"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.Path.string()}, dir / "err", args, how);
        EXPECT_EQ(program.Wait(), 2) << args[0];
        // After what Qt may say of its own setting up.
        EXPECT_TRUE(ReadFile(dir / "err").ends_with(error)) << args[0] << ": " << ReadFile(dir / "err");
        EXPECT_FALSE(std::filesystem::exists(dir / "OrbCalc.ini")) << args[0];
    }
}

// A user without a passwd entry, and without HOME, has no configuration
// folder: the window uses no INI file rather than one of the current folder.
TEST(Program, WithoutAConfigurationFolderNothingIsWrittenToTheCurrentFolder) {
    constexpr uid_t kNobodyKnown = 54321;
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a user without a passwd entry";
    if (getpwuid(kNobodyKnown)) GTEST_SKIP() << "uid " << kNobodyKnown << " has a passwd entry";
    TempFolder dir;
    ASSERT_EQ(chmod(dir.Path.c_str(), 0777), 0);
    const std::string id = std::to_string(kNobodyKnown);
    Launch how;
    how.Folder = dir.Path.string();
    how.Launcher = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    Program program({"QT_QPA_PLATFORM=offscreen"}, dir / "err", {}, how);
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(program.WaitUntilCatches(SIGTERM));
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << ReadFile(dir / "err");
    EXPECT_EQ(FilesIn(dir.Path.string()), std::vector<std::string>{"err"});
}

// An X server of its own on a free display, ended by the test.
class XServer {
public:
    XServer() { Start(); }
    ~XServer() { Kill(); }
    void Kill() {
        if (FPid <= 0) return;
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    // Whether a window of that title is on the screen.
    bool Shows(const std::string& Title) const {
        const std::string command = "xwininfo -root -tree -display " + Display + " 2>/dev/null";
        FILE* tree = popen(command.c_str(), "r");
        if (!tree) return false;
        std::string text;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, tree)) > 0;) text.append(buffer, n);
        pclose(tree);
        return text.find(Title) != std::string::npos;
    }

    std::string Display;  // ":N"; empty when it did not start

private:
    void Start() {
        int ready[2];
        if (pipe(ready) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(ready[1]);
        std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd,  "-noreset",  "-nolisten",
                                         "tcp",           "-screen",    "0", "800x600x24"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        // The number and its line end may come in two writes; the pipe stays
        // open until both are read, since the server ends when a write fails.
        std::string number;
        char c = 0;
        while (FPid > 0 && c != '\n' && read(ready[0], &c, 1) == 1) number += c;
        if (number.ends_with('\n')) Display = ":" + std::to_string(std::atoi(number.c_str()));
        close(ready[0]);
    }

    pid_t FPid = -1;
};

// The X server goes away under the window: Qt ends the program at once,
// without closing the window, and the functions go to a recovery file.
TEST(Program, KeepsTheFunctionsWhenTheXServerGoesAway) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || std::system("command -v xwininfo >/dev/null") != 0)
        GTEST_SKIP() << "needs Xvfb and xwininfo";
    TempFolder dir;
    WriteFile(dir / "OrbCalc.ini", "[Root]\nUDFList=f= var1*2\n");
    XServer server;
    ASSERT_FALSE(server.Display.empty());
    Program program(
        {"DISPLAY=" + server.Display, "XDG_CONFIG_HOME=" + dir.Path.string(), "XDG_STATE_HOME=" + (dir / "state")},
        dir / "err");
    ASSERT_GT(program.Pid(), 0);
    for (auto end = std::chrono::steady_clock::now() + 20s;
         !server.Shows("Calculator") && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(server.Shows("Calculator")) << ReadFile(dir / "err");
    server.Kill();
    EXPECT_EQ(program.Wait(), 1) << ReadFile(dir / "err");
    const std::vector<std::string> kept = FilesIn(dir / "state/orbcalc");
    ASSERT_EQ(kept.size(), 1u) << ReadFile(dir / "err");
    const std::string path = dir / ("state/orbcalc/" + kept[0]);
    EXPECT_EQ(ReadFile(path), "f= var1*2\n");
    EXPECT_NE(ReadFile(dir / "err")
                  .find("orbcalc: the window was lost; the user-defined functions were saved to " + path + "\n"),
              std::string::npos)
        << ReadFile(dir / "err");
}

TEST(Program, TellsItsVersionWithoutADisplay) {
    TempFolder dir;
    const std::string command = std::string(ORBCALC_EXE) + " --version >'" + (dir / "out") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "out"), "orbcalc " ORB_VERSION "\n");
}

TEST(Program, WithoutADisplayItSaysSoAndEnds) {
    TempFolder dir;
    Program program({"XDG_CONFIG_HOME=" + dir.Path.string()}, dir / "err");
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_NE(ReadFile(dir / "err").find("orbcalc: no display found"), std::string::npos);
}

}  // namespace
