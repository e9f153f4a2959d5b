// The program orbcalc itself: stopped by a signal it closes its window the
// normal way, so the functions memo is saved; without a display it says so.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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

// A running orbcalc with the given extra environment (and no display
// variables of the caller's); its standard error goes to a file.
class Program {
public:
    Program(const std::vector<std::string>& Env, const std::string& ErrFile, std::vector<std::string> Args = {}) {
        for (char** e = environ; *e; ++e)
            if (!Replaced(*e)) FEnv.push_back(*e);
        FEnv.insert(FEnv.end(), Env.begin(), Env.end());
        std::vector<char*> envp;
        for (std::string& entry : FEnv) envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        Args.insert(Args.begin(), ORBCALC_EXE);
        std::vector<char*> argv;
        for (std::string& arg : Args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&FPid, ORBCALC_EXE, &actions, nullptr, argv.data(), envp.data()) != 0) FPid = -1;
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
    // The exit status, or -1 when it did not end in time or by a signal.
    int Wait() {
        for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            int status = 0;
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FDone = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    static bool Replaced(const std::string& Entry) {
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_CONFIG_HOME=", "LC_ALL=",
                                 "LC_CTYPE=", "LANG=", "ORBCALC_CODEPAGE="})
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

// A German user's functions are loaded and saved unchanged: the code page
// follows the locale's language, or ORBCALC_CODEPAGE.
TEST(Program, TheUsersLanguageChoosesTheCodePage) {
    const std::vector<std::vector<std::string>> choices = {{"LANG=de_DE.UTF-8"},
                                                           {"LC_ALL=ru_RU.UTF-8", "ORBCALC_CODEPAGE=1252"}};
    for (std::vector<std::string> env : choices) {
        const std::string choice = env.back();
        TempFolder dir;
        WriteFile(dir / "OrbCalc.ini", "[Root]\nUDFList=gr\xC3\xB6\xC3\x9F" "e= var1*2\n");
        env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.Path.string()});
        Program program(env, dir / "err");
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(program.WaitUntilCatches(SIGTERM)) << choice;
        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Wait(), 0) << choice;
        EXPECT_EQ(ReadFile(dir / "OrbCalc.ini"), "[Root]\nUDFList=\"gr\xC3\xB6\xC3\x9F" "e= var1*2\"\n") << choice;
    }
}

// A calculation that never ends in practice does not keep the program from
// stopping: SIGTERM cancels it, and the window closes the normal way.
TEST(Program, StopsDuringAnEndlessCalculationAndSavesTheFunctions) {
    std::string functions;
    for (int i = 0; i < 40; ++i)
        functions += "f" + std::to_string(i) + "= f" + std::to_string(i + 1) + "()+f" + std::to_string(i + 1) + "(){^CR}{^LN}";
    functions += "f40= 1";
    TempFolder dir;
    WriteFile(dir / "OrbCalc.ini", "[Root]\nUDFList=" + functions + "\n");
    Program program({"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.Path.string()}, dir / "err", {"-e", "f0()"});
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(program.WaitUntilCatches(SIGTERM));
    std::this_thread::sleep_for(1s);  // well into the calculation
    kill(program.Pid(), SIGTERM);
    // Waited for up to 20 s, not a fixed time: a sanitized build on a loaded
    // machine may take seconds to close; an endless calculation never ends.
    EXPECT_EQ(program.Wait(), 0) << "not ended normally within 20 s of SIGTERM: " << ReadFile(dir / "err");
    EXPECT_EQ(ReadFile(dir / "OrbCalc.ini"), "[Root]\nUDFList=\"" + functions + "\"\n");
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
