// Runs a command line through the shell, as a user would type it, and
// catches its exit status and what it writes.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempFolder.h"

namespace orbtest {

// S as one word of the shell, whatever characters it holds.
inline std::string Quote(const std::string& S) {
    std::string q = "'";
    for (char c : S) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// How a command ended: its exit status (-1 when a signal ended it) and what
// it wrote on standard output and standard error.
struct Outcome {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs Command with Input on standard input. The command's own redirections
// win over these. The files carry the process id, since CTest runs the
// cases as processes side by side, and are removed afterwards.
inline Outcome RunShell(const std::string& Command, const std::string& Input = "") {
    const std::string base =
        (std::filesystem::temp_directory_path() / ("orbtest-shell-" + std::to_string(getpid()))).string();
    const std::string in = base + ".in", out = base + ".out", err = base + ".err";
    WriteFile(in, Input);
    const std::string line = "{ " + Command + "; } <" + Quote(in) + " >" + Quote(out) + " 2>" + Quote(err);
    const int raw = std::system(line.c_str());
    Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    for (const std::string& file : {in, out, err}) std::remove(file.c_str());
    return o;
}

}  // namespace orbtest
