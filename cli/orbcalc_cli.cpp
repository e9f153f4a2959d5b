// orbcalc-cli: the calculator on a terminal. Each expression is calculated
// by the same component as in the window, and its value is printed the way
// the window's result box shows it.
#include <signal.h>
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
#include "orbcalc/cli/Diagnostics.h"
#include "orbcalc/cli/LineEditor.h"
#include "orbcalc/config/OrbCfgSt.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/text/OrbTools.h"

namespace {

using namespace orb;

constexpr const char* kUsage =
    "Usage: orbcalc-cli [--ini FILE | --no-ini] [--udf 'name=body']... [-e EXPR]... [-f FILE|-]\n"
    "                   [--diagnostics=gnu]\n"
    "Calculates expressions and prints their values.\n"
    "\n"
    "  --ini FILE           take the user-defined functions from FILE instead of\n"
    "                       OrbCalc.ini in the configuration folder\n"
    "  --no-ini             use no INI file\n"
    "  --udf 'name=body'    define a function (arguments var1, var2 ...); added after\n"
    "                       those of the INI file, may be given more than once\n"
    "  -e EXPR              calculate EXPR (may be given more than once)\n"
    "  -f FILE              calculate the whole of FILE as one expression ('-': standard input)\n"
    "  --diagnostics=gnu    write errors as FILE:LINE:COLUMN: error: MESSAGE, for editors\n"
    "                       (<stdin> for standard input, <command-line> for -e)\n"
    "  --help               show this help\n"
    "  --version            show the version\n"
    "\n"
    "Without -e or -f, every line of standard input is one expression.\n"
    "On a terminal, lines are edited and recalled with the arrow keys, a line\n"
    "ending in a backslash goes on on the next, Ctrl-C drops the line, and\n"
    "Ctrl-D, quit or exit ends (help shows a short guide); the history is\n"
    "kept in $XDG_STATE_HOME/orbcalc/history (else ~/.local/state/orbcalc/history).\n"
    "Ctrl-C during a calculation cancels it; outside the prompt it then ends the program.\n"
    "The decimal mark in expressions is the point under every locale.\n"
    "\n"
    "Texts are UTF-8. Expressions are calculated in the single-byte code page of\n"
    "the language of the locale (LC_ALL, else LC_CTYPE, else LANG): Windows-1251\n"
    "for be bg kk ky mk mn ru sr tg tt uk, 1250 for bs cs hr hu pl ro sk sl sq\n"
    "sr@latin, 1253 for el, 1254 for az tr, 1257 for et lt lv, 1252 for every\n"
    "other language. ORBCALC_CODEPAGE=1250, 1251, 1252, 1253, 1254 or 1257\n"
    "chooses another. A character the code page lacks is refused, never replaced.\n";

constexpr const char* kStatusHelp =
    "Exit status: 0 all calculations succeeded, 1 one failed (or held a character\n"
    "the code page lacks), 2 bad usage, an unreadable file, a bad ORBCALC_CODEPAGE,\n"
    "or a function or INI file with a character the code page lacks.\n";

// The built-in functions as a text of lines of at most Width characters,
// each begun with Indent.
std::string BuiltInList(const std::string& Indent, size_t Width) {
    std::string text, line = Indent;
    const std::vector<std::string> names = TOrbUserFunctions::BuiltInNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string item = names[i] + (i + 1 < names.size() ? ", " : "");
        if (line.size() + item.size() > Width + 1 && line.size() > Indent.size()) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            text += line + "\n";
            line = Indent;
        }
        line += item;
    }
    return text + line + "\n";
}

std::string UsageText() {
    return kUsage + std::string("The built-in functions are always defined (a function of your own of the\n") +
           "same name wins):\n" + BuiltInList("  ", 78) + kStatusHelp;
}

// The prompt's command "help".
std::string PromptHelp() {
    return "Type an expression and press Enter; a line ending in a backslash goes on on the next.\n"
           "Operators: + - * / ^ (power), = <> < > <= >=, and or xor not, brackets ( ).\n"
           "Values: integers, floating numbers with a point (2.5), 'strings', true, false, null.\n"
           "Built-in functions:\n" +
           BuiltInList("  ", 78) +
           "Your own functions come from OrbCalc.ini or --udf 'name=body' (arguments var1, var2 ...).\n"
           "Up and Down recall earlier lines, Ctrl-C drops the line or cancels a calculation,\n"
           "and quit, exit or Ctrl-D ends.\n";
}

// Exit statuses.
constexpr int kAllSucceeded = 0;
constexpr int kOneFailed = 1;
constexpr int kBadUsage = 2;

// An expression as given (UTF-8) and where it comes from: Where names it in
// messages about its characters, File and FirstLine (the line of the file
// its first line is) place its errors in the GNU form.
struct Expression {
    std::string Utf8;
    std::string Where;
    std::string File;
    int FirstLine = 1;
};

// What the command line asks for: the expressions in the order given,
// already read from their files, in UTF-8.
struct Options {
    std::vector<Expression> Expressions;
    // The INI file of the window's functions; empty with --no-ini.
    std::string IniFileName = OrbCalcIniFileName;
    std::vector<std::string> ExtraFunctions;
    bool Help = false;
    bool Version = false;
    bool GnuDiagnostics = false;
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

// The whole of a file as one expression; a lone LF ends a line as CR LF does.
Expression ExpressionFile(const std::string& Name) {
    return {WithLineBreaks(ReadExpressionFile(Name)), Name == "-" ? "standard input" : Name,
            Name == "-" ? "<stdin>" : Name};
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
        else if (arg == "--version") options.Version = true;
        else if (arg == "--diagnostics=gnu") options.GnuDiagnostics = true;
        else if (arg == "-e") options.Expressions.push_back({value(), "expression " + number + " (-e)", "<command-line>"});
        else if (arg == "-f") options.Expressions.push_back(ExpressionFile(value()));
        else if (arg == "--ini") options.IniFileName = IniFileArgument(value());
        else if (arg == "--no-ini") options.IniFileName.clear();
        else if (arg == "--udf") options.ExtraFunctions.push_back(value());
        else throw UsageError{"unknown argument " + arg};
    }
    return options;
}

// SIGINT: during a calculation it cancels the calculation; at the prompt
// it drops nothing (the editor takes Ctrl-C as a key); elsewhere it ends
// the program by SIGINT itself, so that a shell sees it and stops its loops.
// The calculator it cancels is set before the handler is installed.
TOrbCalcExpression* InterruptTarget = nullptr;
volatile sig_atomic_t Calculating = 0;
volatile sig_atomic_t Interrupted = 0;
volatile sig_atomic_t Interactive = 0;

// Ends the program by SIGINT with the signal's default action.
void EndByInterrupt() {
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
}

// Only async-signal-safe work here: flags, Cancel, signal and raise.
extern "C" void OnInterrupt(int) {
    if (Calculating) {
        Interrupted = 1;
        InterruptTarget->Cancel();
    } else if (!Interactive) {
        EndByInterrupt();
    }
}

void CatchInterrupt(TOrbCalcExpression& Calc, bool AtPrompt) {
    InterruptTarget = &Calc;
    Interactive = AtPrompt;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

// Marks a calculation as running for the SIGINT handler.
class CalculatingMark {
public:
    CalculatingMark() { Calculating = 1; }
    ~CalculatingMark() { Calculating = 0; }
    CalculatingMark(const CalculatingMark&) = delete;
    CalculatingMark& operator=(const CalculatingMark&) = delete;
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

// The calculator with its owner's side: names that the component does not
// know get their meaning from handlers connected to Calculator().
class CalcSession {
public:
    // The recursion refusal is told on standard error, before the error
    // that ends the calculation.
    explicit CalcSession(const Options& Given) : FCalc(nullptr), FFunctions(nullptr), FGnu(Given.GnuDiagnostics) {
        // Names may hold every letter of the code page.
        SetCodePageLetters(FCalc.WordStartChars);
        SetCodePageLetters(FCalc.WordChars);
        LoadFunctions(Given, FFunctions.Definitions);
        FFunctions.Connect(&FCalc);
        FFunctions.OnMessage = [](const std::string& Msg) { std::cerr << CodePageToUtf8(Msg) << '\n'; };
    }

    TOrbCalcExpression& Calculator() { return FCalc; }
    // Whether the user has a function of this name.
    bool Defined(const std::string& Name) const { return !FFunctions.Definitions.Values(Name).empty(); }

    // Calculates one expression; the value goes to Out, an error to Err.
    bool Run(const Expression& Given, std::ostream& Out, std::ostream& Err) {
        std::string text;
        if (!ToCodePage(Given.Utf8, Given.Where, Given.FirstLine - 1, text, Err)) return false;
        FCalc.Messages.Clear();
        try {
            std::string shown;
            {
                CalculatingMark running;
                shown = ResultText(FCalc.Calculate(text));
            }
            Out << CodePageToUtf8(shown) << '\n' << std::flush;
            return true;
        } catch (const EAbort&) {
            // Silent errors reach the user through the logged lines alone.
            WriteMessages(Given, Err);
        } catch (const std::exception& e) {
            WriteMessages(Given, Err);
            WriteError(Given, Err, e.what());
        }
        Err << std::flush;
        return false;
    }

private:
    void WriteError(const Expression& Given, std::ostream& Err, const std::string& Message) const {
        const std::string utf8 = CodePageToUtf8(Message);
        Err << (FGnu ? GnuDiagnostic(Given.File, Given.FirstLine, utf8) : utf8) << '\n';
    }

    void WriteMessages(const Expression& Given, std::ostream& Err) const {
        for (const auto& line : FCalc.Messages) WriteError(Given, Err, line.Text);
    }

    TOrbCalcExpression FCalc;
    TOrbUserFunctions FFunctions;
    bool FGnu;
};

// After an expression of the command line, a file or piped input: SIGINT
// during it ends the program now.
bool RunToEnd(CalcSession& Session, const Expression& Given) {
    const bool succeeded = Session.Run(Given, std::cout, std::cerr);
    if (Interrupted) EndByInterrupt();
    return succeeded;
}

// The interactive prompt: Ctrl-C cancels a calculation and the prompt goes on.
bool RunInteractive(CalcSession& Session) {
    LineEditor editor(HistoryFileName());
    TPromptActions actions;
    actions.Calculate = [&Session](const std::string& Line) {
        const bool succeeded =
            !HasContent(Line) || Session.Run({Line, "standard input", "<stdin>"}, std::cout, std::cerr);
        Interrupted = 0;
        return succeeded;
    };
    actions.Defined = [&Session](const std::string& Name) { return Session.Defined(Name); };
    actions.Help = PromptHelp();
    return RunPrompt(editor, actions);
}

// One expression per line; blank lines are passed over. Piped input is
// read as it comes; a person at a terminal gets the prompt.
bool RunLines(CalcSession& Session) {
    if (isatty(STDIN_FILENO)) return RunInteractive(Session);
    bool allSucceeded = true;
    std::string line;
    for (int number = 1; std::getline(std::cin, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (HasContent(line))
            allSucceeded = RunToEnd(Session, {line, "standard input", "<stdin>", number}) && allSucceeded;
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
        std::cout << UsageText();
        return kAllSucceeded;
    }
    if (options.Version) {
        std::cout << "orbcalc-cli " ORB_VERSION "\n";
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
    CatchInterrupt(session->Calculator(), options.Expressions.empty() && isatty(STDIN_FILENO));
    bool allSucceeded = true;
    if (options.Expressions.empty()) {
        allSucceeded = RunLines(*session);
    } else {
        for (const Expression& expression : options.Expressions)
            allSucceeded = RunToEnd(*session, expression) && allSucceeded;
    }
    return allSucceeded ? kAllSucceeded : kOneFailed;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
