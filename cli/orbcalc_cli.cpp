// orbcalc-cli: the calculator on a terminal. Each expression is calculated
// by the same component as in the window, and its value is printed the way
// the window's result box shows it.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "orbcalc/calc/OrbCalcEx.h"
#include "common/Definitions.h"
#include "common/FunctionMerge.h"
#include "common/OrbCalcShared.h"
#include "common/ProgramReading.h"
#include "common/RecoveryStorage.h"
#include "orbcalc/calc/OrbUserFunctions.h"
#include "cli/Diagnostics.h"
#include "cli/InputText.h"
#include "cli/LineEditor.h"
#include "orbcalc/config/OrbCfgSt.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/IniFiles.h"
#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/text/OrbTools.h"

namespace {

using namespace orb;

constexpr const char* kUsage =
    "Usage: orbcalc-cli [--ini FILE | --no-ini] [--udf 'name=body']... [-e EXPR]... [-f FILE|-]\n"
    "                   [--diagnostics=gnu] [--max-input=SIZE] [--classic]\n"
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
    "  --max-input=SIZE     refuse a file or a line of input over SIZE bytes (K, M, G\n"
    "                       for KiB, MiB, GiB; default 64M), before memory runs out\n"
    "  --classic            read as the library does by default (see below)\n"
    "  --help               show this help\n"
    "  --version            show the version\n"
    "\n"
    "Without -e or -f, every line of standard input is one expression.\n"
    "ans is the value of the last calculation that succeeded (0 before any).\n"
    "An expression that is, as a whole, name := body or name(a, b) := body\n"
    "defines a function for the rest of the run and prints nothing (= compares).\n"
    "On a terminal, lines are edited and recalled with the arrow keys, a line\n"
    "ending in a backslash goes on on the next, Ctrl-C drops the line, and\n"
    "Ctrl-D, quit or exit ends (help shows a short guide, functions lists the\n"
    "functions known, save writes the run's definitions into the INI file); the\n"
    "history is kept in $XDG_STATE_HOME/orbcalc/history (else\n"
    "~/.local/state/orbcalc/history).\n"
    "Ctrl-C during a calculation cancels it; outside the prompt it then ends the program.\n"
    "The decimal mark in expressions is the point under every locale.\n"
    "\n"
    "Expressions are read as people write them: names in any script (größe,\n"
    "площадь, π), numbers such as 1e6, 1.5E-3, .5 and 3000000000, ^ from the right\n"
    "and above a leading minus (2^3^2 = 512, -3^2 = -9), a line feed ending a line\n"
    "and a tab a blank; an error is placed at the word that caused it. A number is\n"
    "printed so that it reads back as itself (1234567890000001, 1.5E-7).\n"
    "\n"
    "Texts are UTF-8. ORBCALC_CODEPAGE=1250, 1251, 1252, 1253, 1254 or 1257\n"
    "calculates in that single-byte code page instead; a character it lacks is\n"
    "refused, never replaced.\n"
    "\n"
    "--classic reads as before: 32-bit integers, no exponents, ^ from the left,\n"
    "only CR ending a line, in the code page of the language of the locale\n"
    "(LC_ALL, else LC_CTYPE, else LANG) unless ORBCALC_CODEPAGE names one:\n"
    "Windows-1251 for be bg kk ky mk mn ru sr tg tt uk, 1250 for bs cs hr hu pl ro\n"
    "sk sl sq sr@latin, 1253 for el, 1254 for az tr, 1257 for et lt lv, 1252 for\n"
    "every other language.\n"
    "\n";

constexpr const char* kStatusHelp =
    "Exit status: 0 all calculations succeeded, 1 one failed (or held a character\n"
    "the code page lacks), 2 bad usage or a failure of the environment (a file\n"
    "that cannot be read, output that cannot be written, out of memory), a bad\n"
    "ORBCALC_CODEPAGE, or a function or INI file with a character the code page lacks.\n";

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
           "Values: integers, floating numbers (2.5, .5, 1e6), 'strings', true, false, null.\n"
           "Built-in functions:\n" +
           BuiltInList("  ", 78) +
           "ans is the value of the last calculation that succeeded (0 before any).\n"
           "name := body or name(a, b) := body defines a function (= compares); functions lists\n"
           "the functions known, and save writes this run's definitions into the INI file.\n"
           "Functions also come from OrbCalc.ini or --udf 'name=body' (arguments var1, var2 ...).\n"
           "Up and Down recall earlier lines, Ctrl-C drops the line or cancels a calculation,\n"
           "and quit, exit or Ctrl-D ends.\n";
}

// Exit statuses.
constexpr int kAllSucceeded = 0;
constexpr int kOneFailed = 1;
constexpr int kTrouble = 2;  // bad usage, or a failure of the environment

// An expression as given (UTF-8) and where it comes from: Where names it in
// messages about its characters, File and FirstLine (the line of the file
// its first line is) place its errors in the GNU form. ReadFrom names the
// file (-f) it is still to be read from.
struct Expression {
    std::string Utf8;
    std::string Where;
    std::string File;
    int FirstLine = 1;
    std::string ReadFrom = {};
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
    bool Classic = false;
    size_t MaxInput = kDefaultMaxInput;
};

// A command-line problem; ends the program with status 2.
struct UsageError {
    std::string Message;
};

// The whole of a file as one expression. The classic reading counts only
// CR line ends, so there a lone LF is made CR LF for the file's lines to be
// told right; the everyday reading counts LF itself and gets the text as it is.
void ReadExpressionFile(Expression& Given, size_t Limit, bool Classic) {
    Given.Utf8 = OrOutOfMemory("reading " + Given.Where, [&] {
        std::string text = ReadInputText(Given.ReadFrom, Limit);
        return Classic ? WithLineBreaks(text) : text;
    });
}

// A file named on the command line is found from the current folder, also
// when given without one (the INI layer would look for a bare name in the
// configuration folder). It must be a readable regular file: a FIFO or
// device is refused, never waited on.
std::string IniFileArgument(const std::string& Name) {
    const std::string path = Name.find('/') == std::string::npos ? "./" + Name : Name;
    if (access(path.c_str(), F_OK) != 0) throw ETrouble("cannot read " + Name + ": " + std::strerror(errno));
    if (const std::string why = TIniFile(path).ReadError(); !why.empty())
        throw ETrouble("cannot read " + Name + ": " + why);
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
        throw ETrouble(std::string("cannot write the output: ") + std::strerror(error ? error : EIO));
    }
}

// The definitions as the window has them after its connection loaded the
// functions memo from its parameter (through Storage, which remembers them
// for a later save), then the extra lines. Text the code page cannot hold
// raises ECodePageError.
void LoadFunctions(const Options& Given, TRecoveryCfgStorage& Storage, TStrings& IniLines, TStrings& Definitions) {
    if (!Given.IniFileName.empty()) {
        Storage.IniFileName = Given.IniFileName;
        Storage.StorageType = orbstIniFile;
        Storage.OwnLines = "The lines of this run";
        Storage.Params.Add(UdfParam);
        std::string stored;
        Storage.ReadValue(UdfParam, stored);
        IniLines.SetText(DecodeText(stored));
    }
    Definitions = IniLines;
    for (const std::string& line : Given.ExtraFunctions) Definitions.Add(Utf8ToCodePage(line, "--udf"));
}

// An expression of the file Name ("-": standard input), read later.
Expression FileExpression(const std::string& Name) {
    const bool standardInput = Name == "-";
    return {"", standardInput ? "standard input" : Name, standardInput ? "<stdin>" : Name, 1, Name};
}

size_t MaxInputArgument(const std::string& Text) {
    size_t size = 0;
    if (!ReadSize(Text, size)) throw UsageError{BadSizeMessage(Text)};
    return size;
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
        else if (arg == "--classic") options.Classic = true;
        else if (arg.starts_with("--max-input=")) options.MaxInput = MaxInputArgument(arg.substr(12));
        else if (arg == "--max-input") options.MaxInput = MaxInputArgument(value());
        else if (arg == "-e")
            options.Expressions.push_back({value(), "expression " + number + " (-e)", "<command-line>"});
        else if (arg == "-f") options.Expressions.push_back(FileExpression(value()));
        else if (arg == "--ini") options.IniFileName = IniFileArgument(value());
        else if (arg == "--no-ini") options.IniFileName.clear();
        else if (arg == "--udf") options.ExtraFunctions.push_back(value());
        else throw UsageError{"unknown argument " + arg};
    }
    // Files are read once the limit is known, wherever it was given.
    for (Expression& expression : options.Expressions)
        if (!expression.ReadFrom.empty()) ReadExpressionFile(expression, options.MaxInput, options.Classic);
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

// The calculator with its owner's side: names that the component does not
// know get their meaning from handlers connected to Calculator().
class CalcSession {
public:
    // The recursion refusal is told on standard error, before the error
    // that ends the calculation.
    CalcSession(const Options& Given, const TReadingOptions& Reading)
        : FCalc(nullptr),
          FFunctions(nullptr),
          FStorage(nullptr),
          FGnu(Given.GnuDiagnostics),
          FPlaced(Reading.ErrorsInText),
          FMaxInput(Given.MaxInput) {
        UseReading(FCalc, Reading);
        if (Given.IniFileName == Options().IniFileName) WarnIfUnreadable(Given.IniFileName);
        OrOutOfMemory("reading the functions",
                      [&] { LoadFunctions(Given, FStorage, FIniLines, FFunctions.Definitions); });
        FFunctions.Connect(&FCalc);
        FFunctions.AnswersAns = true;
        FFunctions.OnMessage = [](const std::string& Msg) { std::cerr << CodePageToUtf8(Msg) << '\n'; };
    }

    TOrbCalcExpression& Calculator() { return FCalc; }
    // The most an expression may hold.
    size_t MaxInput() const { return FMaxInput; }
    // Whether the user has a function of this name.
    bool Defined(const std::string& Name) { return FFunctions.HasDefinition(Name); }

    // Prints the functions known, one line each as written: the INI file's,
    // --udf's and this run's.
    void ListFunctions() const {
        std::string text, name, body;
        std::vector<std::string> params;
        for (int i = 0; i < FFunctions.Definitions.Count(); ++i)
            if (TOrbUserFunctions::SplitDefinitionLine(FFunctions.Definitions[i], name, params, body))
                text += CodePageToUtf8(FFunctions.Definitions[i]) + '\n';
        WriteOutput(text);
    }

    // Saves the INI file's functions with this run's definitions, merged
    // with what others saved meanwhile (--udf lines are not saved); false,
    // with the reason on Err, when they could not all be saved.
    bool SaveFunctions(std::ostream& Err) {
        if (FStorage.IniFileName.empty()) {
            Err << "orbcalc-cli: no INI file is used (--no-ini), so the functions were not saved\n" << std::flush;
            return false;
        }
        const std::string before = FStorage.Known(UdfParam);
        std::string problem;
        try {
            FStorage.WriteValue(UdfParam, EncodeText(JoinLines(SplitLines(FIniLines.Text()))));
        } catch (const EIniFileException& e) {
            problem = e.what();
        }
        // What was written, merged with others' lines, is what the next save
        // starts from; a save that wrote nothing leaves the run's lines.
        if (const std::string written = FStorage.Known(UdfParam); written != before)
            FIniLines.SetText(DecodeText(Utf8ToCodePage(written)));
        if (!problem.empty()) {
            Err << "orbcalc-cli: " << problem << '\n' << std::flush;
            return false;
        }
        WriteOutput("The functions were saved to " + FStorage.IniPath() + "\n");
        return true;
    }

    // Calculates one expression; the value goes to standard output, an error
    // to Err. Running out of memory is no failed calculation but ETrouble.
    bool Run(const Expression& Given, std::ostream& Err) {
        std::string text;
        if (!ToCodePage(Given, text, Err)) return false;
        FCalc.Messages.Clear();
        std::string shown;
        try {
            CalculatingMark running;
            shown = OrOutOfMemory("calculating", [&] { return DefineOrCalculate(text); });
        } catch (const ETrouble&) {
            throw;
        } catch (const EAbort&) {
            // Silent errors reach the user through the logged lines alone.
            WriteMessages(Given, Err);
            Err << std::flush;
            return false;
        } catch (const std::exception& e) {
            WriteMessages(Given, Err);
            WriteError(Given, Err, e.what(), FPlaced ? SourcePlaceOf(e) : nullptr);
            Err << std::flush;
            return false;
        }
        WriteOutput(shown);
        return true;
    }

private:
    // A definition is taken in silently; any other text's value becomes ans
    // before it is shown.
    std::string DefineOrCalculate(const std::string& Text) {
        if (TDefinition defined; DefineIfDefinition(FCalc, FFunctions.Definitions, Text, defined)) {
            PutDefinition(FIniLines, defined);
            return "";
        }
        FFunctions.Ans = FCalc.Calculate(Text);
        return CodePageToUtf8(ResultText(FFunctions.Ans)) + '\n';
    }

    // The expression in the code page; false, with the refusal on Err, when
    // it holds a character the code page lacks.
    bool ToCodePage(const Expression& Given, std::string& Text, std::ostream& Err) const {
        TCodePageFault fault;
        if (TryUtf8ToCodePage(Given.Utf8, Text, fault)) return true;
        fault.Line += Given.FirstLine - 1;
        if (FGnu) Err << GnuDiagnostic(Given.File, fault) << '\n' << std::flush;
        else Err << "orbcalc-cli: " << FaultMessage(fault, Given.Where, true) << '\n' << std::flush;
        return false;
    }

    // Message as the options want it: the GNU form of an evaluation error
    // with a place in the text is told at that place (the plain message
    // shows it already, as the reading placed it).
    void WriteError(const Expression& Given, std::ostream& Err, const std::string& Message,
                    const TSourcePlace* Place = nullptr) const {
        const std::string utf8 = CodePageToUtf8(Message);
        if (!FGnu) Err << utf8;
        else Err << (Place ? GnuDiagnostic(Given.File, Given.FirstLine, *Place, utf8)
                           : GnuDiagnostic(Given.File, Given.FirstLine, utf8));
        Err << '\n';
    }

    void WriteMessages(const Expression& Given, std::ostream& Err) const {
        for (const auto& line : FCalc.Messages) WriteError(Given, Err, line.Text);
    }

    TOrbCalcExpression FCalc;
    TOrbUserFunctions FFunctions;
    TRecoveryCfgStorage FStorage;
    // The INI file's lines as loaded, with this run's definitions: what a
    // save writes.
    TStringList FIniLines;
    bool FGnu;
    bool FPlaced;  // the reading places evaluation errors in the user's text
    size_t FMaxInput;
};

// After an expression of the command line, a file or piped input: SIGINT
// during it ends the program now.
bool RunToEnd(CalcSession& Session, const Expression& Given) {
    const bool succeeded = Session.Run(Given, std::cerr);
    if (Interrupted) EndByInterrupt();
    return succeeded;
}

// The interactive prompt: Ctrl-C cancels a calculation and the prompt goes on.
bool RunInteractive(CalcSession& Session) {
    LineEditor editor(HistoryFileName());
    TPromptActions actions;
    actions.Calculate = [&Session](const std::string& Line) {
        const bool succeeded = !HasContent(Line) || Session.Run({Line, "standard input", "<stdin>"}, std::cerr);
        Interrupted = 0;
        return succeeded;
    };
    actions.Defined = [&Session](const std::string& Name) { return Session.Defined(Name); };
    actions.Help = PromptHelp();
    actions.Commands = {
        {"functions",
         [&Session] {
             Session.ListFunctions();
             return true;
         }},
        {"save", [&Session] { return Session.SaveFunctions(std::cerr); }},
    };
    actions.MaxInput = Session.MaxInput();
    actions.TooLong = [&Session] {
        std::cerr << "orbcalc-cli: " << TooLongMessage("the expression typed", Session.MaxInput()) << '\n'
                  << std::flush;
    };
    return RunPrompt(editor, actions);
}

// The lines of standard input as they come, each without its line end.
class InputLines {
public:
    explicit InputLines(size_t Limit) : FInput("-", Limit), FLimit(Limit) {}

    // The next line; false at the end of input. A read error, or a line
    // over the limit, is ETrouble.
    bool Next(std::string& Line) {
        return OrOutOfMemory("reading standard input", [&] {
            for (;;) {
                if (const size_t lf = FBuffer.find('\n', FScanned); lf != std::string::npos) {
                    Line.assign(FBuffer, 0, lf);
                    FBuffer.erase(0, lf + 1);
                    FScanned = 0;
                    ++FNumber;
                    return true;
                }
                FScanned = FBuffer.size();
                if (FEnded) {
                    Line = std::move(FBuffer);
                    FBuffer.clear();
                    FScanned = 0;
                    ++FNumber;
                    return !Line.empty();
                }
                // FBuffer holds the part of one line read so far.
                if (FBuffer.size() > FLimit)
                    throw ETrouble(TooLongMessage("standard input, line " + std::to_string(FNumber + 1), FLimit));
                FEnded = !FInput.ReadMore(FBuffer);
            }
        });
    }
    // The number of the line Next gave last, from 1.
    int Number() const { return FNumber; }

private:
    TInputText FInput;
    size_t FLimit;
    std::string FBuffer;
    size_t FScanned = 0;  // the part of FBuffer known to hold no line feed
    bool FEnded = false;
    int FNumber = 0;
};

// One expression per line; blank lines are passed over. Piped input is
// read as it comes; a person at a terminal gets the prompt.
bool RunLines(CalcSession& Session) {
    if (isatty(STDIN_FILENO)) return RunInteractive(Session);
    bool allSucceeded = true;
    InputLines input(Session.MaxInput());
    std::string line;
    while (input.Next(line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (HasContent(line))
            allSucceeded = RunToEnd(Session, {line, "standard input", "<stdin>", input.Number()}) && allSucceeded;
    }
    return allSucceeded;
}

int Calculate(const Options& Given) {
    const TProgramReading reading = ChooseProgramReading(Given.Classic);
    if (!reading.Error.empty()) {
        std::cerr << "orbcalc-cli: " << reading.Error << '\n';
        return kTrouble;
    }
    SetActiveCodePage(*reading.CodePage);
    std::optional<CalcSession> session;
    try {
        session.emplace(Given, reading.Reading);
    } catch (const ECodePageError& e) {
        std::cerr << "orbcalc-cli: " << FaultMessage(e.Fault, e.Where, true) << '\n';
        return kTrouble;
    }
    CatchInterrupt(session->Calculator(), Given.Expressions.empty() && isatty(STDIN_FILENO));
    bool allSucceeded = true;
    if (Given.Expressions.empty()) {
        allSucceeded = RunLines(*session);
    } else {
        for (const Expression& expression : Given.Expressions)
            allSucceeded = RunToEnd(*session, expression) && allSucceeded;
    }
    return allSucceeded ? kAllSucceeded : kOneFailed;
}

int Main(int argc, char** argv) {
    try {
        const Options options = ParseArguments(argc, argv);
        if (options.Help) {
            WriteOutput(UsageText());
            return kAllSucceeded;
        }
        if (options.Version) {
            WriteOutput("orbcalc-cli " ORB_VERSION "\n");
            return kAllSucceeded;
        }
        return Calculate(options);
    } catch (const UsageError& e) {
        std::cerr << "orbcalc-cli: " << e.Message << "\nTry 'orbcalc-cli --help'.\n";
    } catch (const ETrouble& e) {
        std::cerr << "orbcalc-cli: " << e.what() << '\n';
    } catch (const std::bad_alloc&) {
        std::cerr << "orbcalc-cli: Out of memory\n";
    }
    return kTrouble;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
