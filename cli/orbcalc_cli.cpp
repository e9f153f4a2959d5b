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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/calc/OrbCalcShared.h"
#include "orbcalc/calc/OrbUserFunctions.h"
#include "orbcalc/cli/LineEditor.h"
#include "orbcalc/config/OrbCfgSt.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/SysUtils.h"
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
    "\n"
    "Texts are UTF-8. Expressions are calculated in the single-byte code page of\n"
    "the language of the locale (LC_ALL, else LC_CTYPE, else LANG): Windows-1251\n"
    "for be bg kk ky mk mn ru sr tg tt uk, 1250 for bs cs hr hu pl ro sk sl sq\n"
    "sr@latin, 1253 for el, 1254 for az tr, 1257 for et lt lv, 1252 for every\n"
    "other language. ORBCALC_CODEPAGE=1250, 1251, 1252, 1253, 1254 or 1257\n"
    "chooses another. A character the code page lacks is refused, never replaced.\n"
    "\n"
    "Exit status: 0 all calculations succeeded, 1 one failed (or held a character\n"
    "the code page lacks), 2 bad usage, an unreadable file, a bad ORBCALC_CODEPAGE,\n"
    "or a function or INI file with a character the code page lacks.\n";

// Exit statuses.
constexpr int kAllSucceeded = 0;
constexpr int kOneFailed = 1;
constexpr int kBadUsage = 2;

// One expression as given (UTF-8) and where it comes from, for messages.
struct GivenExpression {
    std::string Utf8;
    std::string Where;
};

// What the command line asks for: the expressions in the order given,
// already read from their files, in UTF-8.
struct Options {
    std::vector<GivenExpression> Expressions;
    // The INI file of the window's functions; empty with --no-ini.
    std::string IniFileName = OrbCalcIniFileName;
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

GivenExpression ExpressionFile(const std::string& Name) {
    return {ReadExpressionFile(Name), Name == "-" ? "standard input" : Name};
}

// The definitions as the window has them after its connection loaded the
// functions memo from its parameter, then the extra lines. Text the code
// page cannot hold raises ECodePageError.
void LoadFunctions(const Options& Given, TStrings& Definitions) {
    if (!Given.IniFileName.empty()) {
        TOrbCfgStorage storage(nullptr);
        storage.IniFileName = Given.IniFileName;
        storage.StorageType = orbstIniFile;
        storage.Params.Add(UdfParam);
        std::string stored;
        storage.ReadValue(UdfParam, stored);
        Definitions.SetText(DecodeText(stored));
    }
    for (const std::string& line : Given.ExtraFunctions) Definitions.Add(Utf8ToCodePage(line, "--udf"));
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{"option " + arg + " needs an argument"};
            return argv[++i];
        };
        const std::string number = std::to_string(options.Expressions.size() + 1);
        if (arg == "--help" || arg == "-h") options.Help = true;
        else if (arg == "-e") options.Expressions.push_back({value(), "expression " + number + " (-e)"});
        else if (arg == "-f") options.Expressions.push_back(ExpressionFile(value()));
        else if (arg == "--ini") options.IniFileName = IniFileArgument(value());
        else if (arg == "--no-ini") options.IniFileName.clear();
        else if (arg == "--udf") options.ExtraFunctions.push_back(value());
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
        // Names may hold every letter of the code page.
        SetCodePageLetters(FCalc.WordStartChars);
        SetCodePageLetters(FCalc.WordChars);
        LoadFunctions(Given, FFunctions.Definitions);
        FFunctions.Connect(&FCalc);
        FFunctions.OnMessage = [](const std::string& Msg) { std::cerr << CodePageToUtf8(Msg) << '\n'; };
    }

    TOrbCalcExpression& Calculator() { return FCalc; }

    // Calculates one expression of the code page; the value goes to Out,
    // an error to Err.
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
    void WriteMessages(std::ostream& Err) const {
        for (const auto& line : FCalc.Messages) Err << CodePageToUtf8(line.Text) << '\n';
    }

    TOrbCalcExpression FCalc;
    TOrbUserFunctions FFunctions;
};

// Utf8 in the code page; false, with the refusal on Err, when it holds a
// character the code page lacks. Where and LinesBefore place it for the user.
bool ToCodePage(const std::string& Utf8, const std::string& Where, int LinesBefore, std::string& Text,
                std::ostream& Err) {
    TCodePageFault fault;
    if (TryUtf8ToCodePage(Utf8, Text, fault)) return true;
    fault.Line += LinesBefore;
    Err << "orbcalc-cli: " << FaultMessage(fault, Where, true) << '\n' << std::flush;
    return false;
}

// One expression per line; blank lines are passed over. Piped input is
// read as it comes; a person at a terminal gets the prompt.
bool RunLines(CalcSession& Session) {
    int linesBefore = 0;
    const auto calculate = [&Session, &linesBefore](const std::string& Line) {
        std::string expression;
        if (!ToCodePage(Line, "standard input", linesBefore++, expression, std::cerr)) return false;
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
    const TCodePageChoice codePage = ChooseProgramCodePage();
    if (!codePage.Error.empty()) {
        std::cerr << "orbcalc-cli: " << codePage.Error << '\n';
        return kBadUsage;
    }
    SetActiveCodePage(*codePage.CodePage);
    std::optional<CalcSession> session;
    try {
        session.emplace(options);
    } catch (const ECodePageError& e) {
        std::cerr << "orbcalc-cli: " << FaultMessage(e.Fault, e.Where, true) << '\n';
        return kBadUsage;
    }
    bool allSucceeded = true;
    if (options.Expressions.empty()) {
        allSucceeded = RunLines(*session);
    } else {
        for (const GivenExpression& given : options.Expressions) {
            std::string expression;
            const bool succeeded = ToCodePage(given.Utf8, given.Where, 0, expression, std::cerr) &&
                                   session->Run(expression, std::cout, std::cerr);
            allSucceeded = succeeded && allSucceeded;
        }
    }
    return allSucceeded ? kAllSucceeded : kOneFailed;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
