// orbcalc-cli: the calculator on a terminal. Each expression is calculated
// by the same component as in the window, and its value is printed the way
// the window's result box shows it.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/calc/OrbUserFunctions.h"
#include "orbcalc/cli/LineEditor.h"
#include "orbcalc/config/OrbCfgSt.h"
#include "orbcalc/platform/CodePage.h"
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
    "Exit status: 0 all calculations succeeded, 1 one failed, 2 bad usage or unreadable file.\n";

// Exit statuses.
constexpr int kAllSucceeded = 0;
constexpr int kOneFailed = 1;
constexpr int kBadUsage = 2;

// What the command line asks for: the expressions in the order given,
// already read from their files and converted to the code page.
struct Options {
    std::vector<std::string> Expressions;
    // The INI file of the window's functions; empty with --no-ini.
    std::string IniFileName = "OrbCalc.ini";
    std::vector<std::string> ExtraFunctions;
    bool Help = false;
};

// A command-line or file problem; ends the program with status 2.
struct UsageError {
    std::string Message;
};

std::string ReadStream(std::istream& In) { return std::string(std::istreambuf_iterator<char>(In), {}); }

std::string ReadExpressionFile(const std::string& Name) {
    if (Name == "-") return ReadStream(std::cin);
    std::ifstream file(Name, std::ios::binary);
    if (!file) throw UsageError{"cannot read " + Name + ": " + std::strerror(errno)};
    std::string text = ReadStream(file);
    if (file.bad()) throw UsageError{"cannot read " + Name + ": " + std::strerror(errno)};
    return text;
}

// A file named on the command line is found from the current folder, also
// when given without one (the INI layer would look for a bare name in the
// configuration folder); it must be readable.
std::string IniFileArgument(const std::string& Name) {
    const std::string path = Name.find('/') == std::string::npos ? "./" + Name : Name;
    if (!std::ifstream(path, std::ios::binary)) throw UsageError{"cannot read " + Name + ": " + std::strerror(errno)};
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw UsageError{"cannot read " + Name + ": not a file"};
    return path;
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
        LoadFunctions(Given, FFunctions.Definitions);
        FFunctions.Connect(&FCalc);
        FFunctions.OnMessage = [](const std::string& Msg) { std::cerr << CodePageToUtf8(Msg) << '\n'; };
    }

    TOrbCalcExpression& Calculator() { return FCalc; }

    // Calculates one expression; the value goes to Out, an error to Err.
    bool Run(const std::string& Expression, std::ostream& Out, std::ostream& Err) {
        FCalc.Messages.Clear();
        try {
            const std::string shown = ResultText(FCalc.Calculate(Expression));
            Out << CodePageToUtf8(shown) << '\n' << std::flush;
            return true;
        } catch (const EAbort&) {
            // Silent errors reach the user through the logged lines alone.
            WriteMessages(Err);
        } catch (const std::exception& e) {
            WriteMessages(Err);
            Err << CodePageToUtf8(e.what()) << '\n';
        }
        Err << std::flush;
        return false;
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

// One expression per line; blank lines are passed over. Piped input is
// read as it comes; a person at a terminal gets the prompt.
bool RunLines(CalcSession& Session) {
    const auto calculate = [&Session](const std::string& Line) {
        const std::string expression = Utf8ToCodePage(Line);
        return !HasContent(expression) || Session.Run(expression, std::cout, std::cerr);
    };
    if (isatty(STDIN_FILENO)) {
        LineEditor editor(HistoryFileName());
        return RunPrompt(editor, calculate);
    }
    bool allSucceeded = true;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        allSucceeded = calculate(line) && allSucceeded;
    }
    return allSucceeded;
}

int Main(int argc, char** argv) {
    Options options;
    try {
        options = ParseArguments(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "orbcalc-cli: " << e.Message << "\nTry 'orbcalc-cli --help'.\n";
        return kBadUsage;
    }
    if (options.Help) {
        std::cout << kUsage;
        return kAllSucceeded;
    }
    CalcSession session(options);
    bool allSucceeded = true;
    if (options.Expressions.empty()) {
        allSucceeded = RunLines(session);
    } else {
        for (const std::string& expression : options.Expressions)
            allSucceeded = session.Run(expression, std::cout, std::cerr) && allSucceeded;
    }
    return allSucceeded ? kAllSucceeded : kOneFailed;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
