// orbcalc-cli: the calculator on a terminal. Each expression is calculated
// by the same component as in the window, and its value is printed the way
// the window's result box shows it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/calc/OrbUserFunctions.h"
#include "orbcalc/cli/LineEditor.h"
#include "orbcalc/config/OrbCfgSt.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/IniFiles.h"
#include "orbcalc/text/OrbTools.h"

namespace {

using namespace orb;

constexpr const char* kUsage =
    "Usage: orbcalc-cli [--ini FILE | --no-ini] [--udf 'name=body']... [-e EXPR]... [-f FILE|-]\n"
    "Calculates expressions and prints their values.\n"
    "\n"
    "  --ini FILE           take the user-defined functions from FILE instead of\n"
    "                       OrbCalc.ini in the configuration folder\n"
    "  --no-ini             use no INI file\n"
    "  --udf 'name=body'    define a function (arguments var1, var2 ...); added after\n"
    "                       those of the INI file, may be given more than once\n"
    "  -e EXPR              calculate EXPR (may be given more than once)\n"
    "  -f FILE              calculate the whole of FILE as one expression ('-': standard input)\n"
    "  --help               show this help\n"
    "\n"
    "Without -e or -f, every line of standard input is one expression.\n"
    "On a terminal, lines are edited and recalled with the arrow keys, a line\n"
    "ending in a backslash goes on on the next, and Ctrl-D ends; the history is\n"
    "kept in $XDG_STATE_HOME/orbcalc/history (else ~/.local/state/orbcalc/history).\n"
    "The functions sum(X1, ... Xn) and abs(X) are always defined.\n"
    "Exit status: 0 all calculations succeeded, 1 one failed, 2 bad usage or a\n"
    "failure of the environment (a file that cannot be read, output that cannot\n"
    "be written, out of memory).\n";

// Exit statuses.
constexpr int kAllSucceeded = 0;
constexpr int kOneFailed = 1;
constexpr int kTrouble = 2;  // bad usage, or a failure of the environment

// What the command line asks for: the expressions in the order given,
// already read from their files and converted to the code page.
struct Options {
    std::vector<std::string> Expressions;
    // The INI file of the window's functions; empty with --no-ini.
    std::string IniFileName = "OrbCalc.ini";
    std::vector<std::string> ExtraFunctions;
    bool Help = false;
};

// A command-line problem; ends the program with status 2.
struct UsageError {
    std::string Message;
};

// A failure of the environment: a file that cannot be read, output that
// cannot be written, no memory left. Ends the program with status 2.
struct Trouble {
    std::string Message;
};

// Runs Action; an allocation that fails in it becomes the Trouble "Out of
// memory while <Doing>" once what it allocated has been given back.
template <class F>
auto OrOutOfMemory(const std::string& Doing, F&& Action) {
    try {
        return Action();
    } catch (const std::bad_alloc&) {
        throw Trouble{"Out of memory while " + Doing};
    } catch (const std::length_error&) {
        throw Trouble{"Out of memory while " + Doing};
    }
}

// Reads from Fd to its end; what is read goes to Text. Pipes, terminals and
// process substitutions are read as they come.
void ReadToEnd(int Fd, const std::string& Name, std::string& Text) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(Fd, buffer, sizeof buffer);
        if (n > 0) Text.append(buffer, static_cast<size_t>(n));
        else if (n == 0) return;
        else if (errno != EINTR) throw Trouble{"cannot read " + Name + ": " + std::strerror(errno)};
    }
}

std::string ReadExpressionFile(const std::string& Name) {
    const bool standardInput = Name == "-";
    const std::string shown = standardInput ? "standard input" : Name;
    const int fd = standardInput ? STDIN_FILENO : open(Name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Trouble{"cannot read " + Name + ": " + std::strerror(errno)};
    struct Closer {
        int Fd;
        ~Closer() {
            if (Fd != STDIN_FILENO) close(Fd);
        }
    } closer{fd};
    return OrOutOfMemory("reading " + shown, [&] {
        std::string text;
        ReadToEnd(fd, shown, text);
        return text;
    });
}

// A file named on the command line is found from the current folder, also
// when given without one (the INI layer would look for a bare name in the
// configuration folder). It must be a readable regular file: a FIFO or
// device is refused, never waited on.
std::string IniFileArgument(const std::string& Name) {
    const std::string path = Name.find('/') == std::string::npos ? "./" + Name : Name;
    if (access(path.c_str(), F_OK) != 0) throw Trouble{"cannot read " + Name + ": " + std::strerror(errno)};
    if (const std::string why = TIniFile(path).ReadError(); !why.empty()) throw Trouble{"cannot read " + Name + ": " + why};
    return path;
}

// The default INI file may be missing; one that is there but cannot be read
// is told, and the program goes on without its functions.
void WarnIfUnreadable(const std::string& IniFileName) {
    const TIniFile ini(IniFileName);
    if (const std::string why = ini.ReadError(); !why.empty())
        std::cerr << "orbcalc-cli: cannot read " << ini.FileName() << ": " << why
                  << "; its functions are not defined\n";
}

// Writes Text to standard output; output that cannot be written ends the
// program.
void WriteOutput(const std::string& Text) {
    std::cout << Text << std::flush;
    if (!std::cout) {
        const int error = errno;
        throw Trouble{std::string("cannot write the output: ") + std::strerror(error ? error : EIO)};
    }
}

// The definitions as the window has them after its connection loaded the
// functions memo from the parameter UDFList, then the extra lines.
void LoadFunctions(const Options& Given, TStrings& Definitions) {
    if (!Given.IniFileName.empty()) {
        TOrbCfgStorage storage(nullptr);
        storage.IniFileName = Given.IniFileName;
        storage.StorageType = orbstIniFile;
        storage.Params.Add("UDFList");
        std::string stored;
        storage.ReadValue("UDFList", stored);
        Definitions.SetText(DecodeText(stored));
    }
    for (const std::string& line : Given.ExtraFunctions) Definitions.Add(line);
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{"option " + arg + " needs an argument"};
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") options.Help = true;
        else if (arg == "-e") options.Expressions.push_back(Utf8ToCodePage(value()));
        else if (arg == "-f") options.Expressions.push_back(Utf8ToCodePage(ReadExpressionFile(value())));
        else if (arg == "--ini") options.IniFileName = IniFileArgument(value());
        else if (arg == "--no-ini") options.IniFileName.clear();
        else if (arg == "--udf") options.ExtraFunctions.push_back(Utf8ToCodePage(value()));
        else throw UsageError{"unknown argument " + arg};
    }
    return options;
}

// The calculator with its owner's side: names that the component does not
// know get their meaning from handlers connected to Calculator().
class CalcSession {
public:
    // The recursion refusal is told on standard error, before the error
    // that ends the calculation.
    explicit CalcSession(const Options& Given) : FCalc(nullptr), FFunctions(nullptr) {
        if (Given.IniFileName == Options().IniFileName) WarnIfUnreadable(Given.IniFileName);
        OrOutOfMemory("reading the functions", [&] { LoadFunctions(Given, FFunctions.Definitions); });
        FFunctions.Connect(&FCalc);
        FFunctions.OnMessage = [](const std::string& Msg) { std::cerr << CodePageToUtf8(Msg) << '\n'; };
    }

    TOrbCalcExpression& Calculator() { return FCalc; }

    // Calculates one expression; the value goes to standard output, an error
    // to Err. Running out of memory is no failed calculation but Trouble.
    bool Run(const std::string& Expression, std::ostream& Err) {
        FCalc.Messages.Clear();
        std::string shown;
        try {
            shown = OrOutOfMemory("calculating", [&] {
                return CodePageToUtf8(ResultText(FCalc.Calculate(Expression))) + '\n';
            });
        } catch (const EAbort&) {
            // Silent errors reach the user through the logged lines alone.
            WriteMessages(Err);
            Err << std::flush;
            return false;
        } catch (const std::exception& e) {
            WriteMessages(Err);
            Err << CodePageToUtf8(e.what()) << '\n';
            Err << std::flush;
            return false;
        }
        WriteOutput(shown);
        return true;
    }

private:
    // The value as the result box shows it: booleans as true and false,
    // null as an empty text.
    static std::string ResultText(const Variant& Value) {
        if (Value.IsBoolean()) return Value.AsBoolean() ? "true" : "false";
        return Value.AsString();
    }

    void WriteMessages(std::ostream& Err) const {
        for (const auto& line : FCalc.Messages) Err << CodePageToUtf8(line.Text) << '\n';
    }

    TOrbCalcExpression FCalc;
    TOrbUserFunctions FFunctions;
};

// The lines of standard input as they come, each without its line end.
class InputLines {
public:
    // The next line; false at the end of input. A read error is Trouble.
    bool Next(std::string& Line) {
        return OrOutOfMemory("reading standard input", [&] {
            for (;;) {
                if (const size_t lf = FBuffer.find('\n', FScanned); lf != std::string::npos) {
                    Line.assign(FBuffer, 0, lf);
                    FBuffer.erase(0, lf + 1);
                    FScanned = 0;
                    return true;
                }
                FScanned = FBuffer.size();
                if (FEnded) {
                    Line = std::move(FBuffer);
                    FBuffer.clear();
                    FScanned = 0;
                    return !Line.empty();
                }
                ReadMore();
            }
        });
    }

private:
    void ReadMore() {
        char chunk[65536];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n > 0) FBuffer.append(chunk, static_cast<size_t>(n));
        else if (n == 0) FEnded = true;
        else if (errno != EINTR) throw Trouble{std::string("cannot read standard input: ") + std::strerror(errno)};
    }

    std::string FBuffer;
    size_t FScanned = 0;  // the part of FBuffer known to hold no line feed
    bool FEnded = false;
};

// One expression per line; blank lines are passed over. Piped input is
// read as it comes; a person at a terminal gets the prompt.
bool RunLines(CalcSession& Session) {
    const auto calculate = [&Session](const std::string& Line) {
        const std::string expression = Utf8ToCodePage(Line);
        return !HasContent(expression) || Session.Run(expression, std::cerr);
    };
    if (isatty(STDIN_FILENO)) {
        LineEditor editor(HistoryFileName());
        return RunPrompt(editor, calculate);
    }
    bool allSucceeded = true;
    InputLines input;
    std::string line;
    while (input.Next(line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        allSucceeded = calculate(line) && allSucceeded;
    }
    return allSucceeded;
}

int Calculate(const Options& Given) {
    CalcSession session(Given);
    bool allSucceeded = true;
    if (Given.Expressions.empty()) {
        allSucceeded = RunLines(session);
    } else {
        for (const std::string& expression : Given.Expressions)
            allSucceeded = session.Run(expression, std::cerr) && allSucceeded;
    }
    return allSucceeded ? kAllSucceeded : kOneFailed;
}

int Main(int argc, char** argv) {
    try {
        const Options options = ParseArguments(argc, argv);
        if (options.Help) {
            WriteOutput(kUsage);
            return kAllSucceeded;
        }
        return Calculate(options);
    } catch (const UsageError& e) {
        std::cerr << "orbcalc-cli: " << e.Message << "\nTry 'orbcalc-cli --help'.\n";
    } catch (const Trouble& e) {
        std::cerr << "orbcalc-cli: " << e.Message << '\n';
    } catch (const std::bad_alloc&) {
        std::cerr << "orbcalc-cli: Out of memory\n";
    }
    return kTrouble;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
