// orbparse: checks a script against grammar rules (the base rules or the
// rule lines of a file), or lists the words of a text with their kinds.
// Texts are UTF-8 at the edges and single-byte inside.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/Diagnostics.h"
#include "cli/InputText.h"
#include "common/ProgramReading.h"
#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/SysUtils.h"

using namespace orb;

namespace {

// Exit statuses.
constexpr int kMatch = 0;
constexpr int kMismatch = 1;  // also a rule error, or a scanner error while listing words
constexpr int kTrouble = 2;   // bad usage, a file that cannot be read, output that cannot be written,
                              // out of memory

constexpr const char* kUsage =
    "Usage: orbparse [--classic] [--diagnostics=gnu] [--max-input=SIZE] [--rules FILE]\n"
    "                [--start NAME] [FILE|-]\n"
    "       orbparse --words [--classic] [--diagnostics=gnu] [--max-input=SIZE] [FILE|-]\n"
    "\n"
    "Checks a script against grammar rules: silent with status 0 when it\n"
    "matches, otherwise the error line on standard error and status 1.\n"
    "\n"
    "  --rules FILE   use the rule lines of FILE instead of the base rules\n"
    "                 (lines starting with // are comments)\n"
    "  --start NAME   the construction to start with (default Unit)\n"
    "  --words        print every word of the text with its kind instead\n"
    "  --classic      read as the library does by default (see below)\n"
    "  --diagnostics=gnu\n"
    "                 write errors as FILE:LINE:COLUMN: error: MESSAGE\n"
    "                 (<stdin> for standard input), for editors\n"
    "  --max-input=SIZE\n"
    "                 refuse a script or rules file over SIZE bytes (K, M, G for\n"
    "                 KiB, MiB, GiB; default 64M), before memory runs out\n"
    "  --help         show this help\n"
    "  --version      show the version\n"
    "\n"
    "With no FILE, or with -, the text is read from standard input.\n"
    "\n"
    "Texts are read as people write them: words in any script (größe, площадь),\n"
    "numbers such as 1e6 and .5, a line feed ending a line and a tab a blank.\n"
    "Texts are UTF-8; ORBCALC_CODEPAGE=1250, 1251, 1252, 1253, 1254 or 1257 reads\n"
    "them in that single-byte code page instead, whose letters are word\n"
    "characters. A character the code page lacks is refused, never replaced.\n"
    "\n"
    "--classic reads as before: no exponents, only CR ending a line, nothing\n"
    "looked at after the construction, in the code page of the language of the\n"
    "locale (LC_ALL, else LC_CTYPE, else LANG) unless ORBCALC_CODEPAGE names one:\n"
    "Windows-1251 for be bg kk ky mk mn ru sr tg tt uk, 1250 for bs cs hr hu pl ro\n"
    "sk sl sq sr@latin, 1253 for el, 1254 for az tr, 1257 for et lt lv, 1252 for\n"
    "every other language.\n"
    "\n"
    "Exit status: 0 match, 1 mismatch, error in the rules, or a script with a\n"
    "character the code page lacks, 2 bad usage or a failure of the environment\n"
    "(a file that cannot be read, output that cannot be written, out of memory),\n"
    "a bad ORBCALC_CODEPAGE, or rules or --start with a character the code page lacks.\n";

struct TOptions {
    bool Help = false;
    bool Version = false;
    bool GnuDiagnostics = false;
    bool Words = false;
    bool Classic = false;
    bool HasRules = false;
    std::string RulesFile;
    bool HasStart = false;
    std::string Start = "Unit";
    std::string Input = "-";
    bool HasInput = false;
    size_t MaxInput = kDefaultMaxInput;
};

class EUsage : public Exception {
    using Exception::Exception;
};
// The value of an option given as "--name VALUE" or "--name=VALUE".
bool OptionValue(std::string_view Name, int& I, int argc, char** argv, std::string& Value) {
    const std::string_view arg = argv[I];
    if (arg == Name) {
        if (I + 1 >= argc) throw EUsage(std::string(Name) + " needs a value");
        Value = argv[++I];
        return true;
    }
    if (arg.size() > Name.size() && arg.starts_with(Name) && arg[Name.size()] == '=') {
        Value = arg.substr(Name.size() + 1);
        return true;
    }
    return false;
}

size_t SizeArgument(const std::string& Text) {
    size_t size = 0;
    if (!ReadSize(Text, size)) throw EUsage(BadSizeMessage(Text));
    return size;
}

TOptions ReadArguments(int argc, char** argv) {
    TOptions o;
    bool options = true;
    std::string size;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && (arg == "--help" || arg == "-h")) o.Help = true;
        else if (options && arg == "--version") o.Version = true;
        else if (options && arg == "--words") o.Words = true;
        else if (options && arg == "--diagnostics=gnu") o.GnuDiagnostics = true;
        else if (options && arg == "--classic") o.Classic = true;
        else if (options && OptionValue("--rules", i, argc, argv, o.RulesFile)) o.HasRules = true;
        else if (options && OptionValue("--start", i, argc, argv, o.Start)) o.HasStart = true;
        else if (options && OptionValue("--max-input", i, argc, argv, size)) o.MaxInput = SizeArgument(size);
        else if (options && arg == "--") options = false;
        else if (options && arg.size() > 1 && arg[0] == '-') throw EUsage("unknown option " + std::string(arg));
        else if (o.HasInput) throw EUsage("only one FILE can be checked");
        else {
            o.Input = arg;
            o.HasInput = true;
        }
    }
    if (o.Words && (o.HasRules || o.HasStart)) throw EUsage("--words takes no --rules or --start");
    if (o.HasRules && o.RulesFile == "-" && o.Input == "-")
        throw EUsage("the rules and the script cannot both come from standard input");
    return o;
}

// Utf8 in the code page. A character the code page lacks ends the program:
// in a script like a mismatch (ECodePageError), in the rules or an option
// like a failure around it (ETrouble).
std::string InCodePage(std::string_view Utf8, const std::string& Where, bool Script) {
    std::string text;
    TCodePageFault fault;
    if (TryUtf8ToCodePage(Utf8, text, fault)) return text;
    if (Script) throw ECodePageError(fault, Where, std::string(Utf8));
    throw ETrouble(FaultMessage(fault, Where, true));
}

// The whole of a file ("-": standard input) in the code page.
std::string ReadText(const std::string& Path, bool Script, size_t Limit) {
    const std::string name = Path == "-" ? "standard input" : Path;
    return OrOutOfMemory("reading " + name, [&] { return InCodePage(ReadInputText(Path, Limit), name, Script); });
}

// Parses Script from the construction Start; the one place where the two
// readings part in a check. The classic reading looks at the text up to the
// end of the construction only; the everyday reading checks the whole text.
void ParseScript(TOrbParser& Parser, const TOptions& Options, const std::string& Script, const std::string& Start) {
    if (Options.Classic) Parser.Parse(Script, Start);
    else Parser.ParseText(Script, Start);
}

// The text to check or list. The classic reading counts only CR line ends,
// so there a lone LF is made CR LF for the lines to be told right; the
// everyday reading counts LF itself and gets the text as it is.
std::string ScriptText(const TOptions& Options) {
    std::string text = ReadText(Options.Input, true, Options.MaxInput);
    return Options.Classic ? WithLineBreaks(text) : text;
}

void WriteLine(std::FILE* Stream, const std::string& Line) {
    const std::string utf8 = CodePageToUtf8(Line) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), Stream);
}

// The checked text's name in the GNU form: UTF-8, as given.
std::string GnuFileName(const TOptions& Options) { return Options.Input == "-" ? "<stdin>" : Options.Input; }

// An error line of the checked text, as the options want it.
void WriteError(const TOptions& Options, const std::string& Line) {
    if (!Options.GnuDiagnostics) return WriteLine(stderr, Line);
    const std::string utf8 = GnuDiagnostic(GnuFileName(Options), 1, CodePageToUtf8(Line)) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

// The rule lines of a rules file replace the base rules; comment lines are
// dropped as when the base rules are loaded.
void LoadRules(TOrbParser& Parser, const std::string& Text) {
    TStringList lines;
    lines.SetText(Text);
    Parser.Rules.Clear();
    for (const auto& line : lines)
        if (!Trim(line.Text).starts_with("//")) Parser.Rules.Add(line.Text);
}

int CheckScript(TOrbParser& Parser, const TOptions& Options) {
    if (Options.HasRules) LoadRules(Parser, ReadText(Options.RulesFile, false, Options.MaxInput));
    const std::string start = InCodePage(Options.Start, "--start", false);
    const std::string script = ScriptText(Options);
    try {
        OrOutOfMemory("checking the script", [&] { ParseScript(Parser, Options, script, start); });
        return kMatch;
    } catch (const EParseException&) {
        for (const auto& line : Parser.Messages) WriteError(Options, line.Text);
        return kMismatch;
    }
}

int ListWords(TOrbParser& Parser, const TOptions& Options) {
    const std::string text = ScriptText(Options);
    try {
        OrOutOfMemory("listing the words", [&] { Parser.ListWords(text); });
    } catch (const EParseException&) {
        // The words before the error are listed, the error line goes last.
        const int count = Parser.Messages.Count();
        for (int i = 0; i + 1 < count; ++i) WriteLine(stdout, Parser.Messages[i]);
        if (count > 0) WriteError(Options, Parser.Messages[count - 1]);
        return kMismatch;
    }
    for (const auto& line : Parser.Messages) WriteLine(stdout, line.Text);
    return kMatch;
}

int Run(int argc, char** argv) {
    const TOptions options = ReadArguments(argc, argv);
    if (options.Help) {
        std::fputs(kUsage, stdout);
        return kMatch;
    }
    if (options.Version) {
        std::fputs("orbparse " ORB_VERSION "\n", stdout);
        return kMatch;
    }
    const TProgramReading reading = ChooseProgramReading(options.Classic);
    if (!reading.Error.empty()) throw ETrouble(reading.Error);
    SetActiveCodePage(*reading.CodePage);
    TOrbParser parser(nullptr);
    UseReading(parser, reading.Reading);
    try {
        return options.Words ? ListWords(parser, options) : CheckScript(parser, options);
    } catch (const ECodePageError& e) {
        // A character of the script that the code page lacks, for editors.
        if (!options.GnuDiagnostics) throw;
        std::fprintf(stderr, "%s\n", GnuDiagnostic(GnuFileName(options), e.Fault).c_str());
        return kMismatch;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int status;
    try {
        status = Run(argc, argv);
    } catch (const EUsage& e) {
        std::fprintf(stderr, "orbparse: %s\nTry 'orbparse --help' for more information.\n", e.what());
        return kTrouble;
    } catch (const ETrouble& e) {
        std::fprintf(stderr, "orbparse: %s\n", e.what());
        return kTrouble;
    } catch (const ECodePageError& e) {
        std::fprintf(stderr, "orbparse: %s\n", FaultMessage(e.Fault, e.Where, true).c_str());
        return kMismatch;
    } catch (const std::bad_alloc&) {
        std::fputs("orbparse: Out of memory\n", stderr);
        return kTrouble;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbparse: %s\n", e.what());
        return kMismatch;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "orbparse: cannot write the output: %s\n", std::strerror(errno));
        return kTrouble;
    }
    return status;
}
