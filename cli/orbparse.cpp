// orbparse: checks a script against grammar rules (the base rules or the
// rule lines of a file), or lists the words of a text with their kinds.
// Texts are UTF-8 at the edges and single-byte inside.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/SysUtils.h"

using namespace orb;

namespace {

// Exit statuses.
constexpr int kMatch = 0;
constexpr int kMismatch = 1;  // also a rule error, or a scanner error while listing words
constexpr int kTrouble = 2;   // bad usage, a file that cannot be read, output that cannot be written

constexpr const char* kUsage =
    "Usage: orbparse [--rules FILE] [--start NAME] [FILE|-]\n"
    "       orbparse --words [FILE|-]\n"
    "\n"
    "Checks a script against grammar rules: silent with status 0 when it\n"
    "matches, otherwise the error line on standard error and status 1.\n"
    "\n"
    "  --rules FILE   use the rule lines of FILE instead of the base rules\n"
    "                 (lines starting with // are comments)\n"
    "  --start NAME   the construction to start with (default Unit)\n"
    "  --words        print every word of the text with its kind instead\n"
    "  --help         show this help\n"
    "\n"
    "With no FILE, or with -, the text is read from standard input. Texts are\n"
    "UTF-8. Exit status: 0 match, 1 mismatch or error in the rules, 2 bad\n"
    "usage or a file that cannot be read.\n";

struct TOptions {
    bool Help = false;
    bool Words = false;
    bool HasRules = false;
    std::string RulesFile;
    bool HasStart = false;
    std::string Start = "Unit";
    std::string Input = "-";
    bool HasInput = false;
};

class EUsage : public Exception { using Exception::Exception; };
class EInput : public Exception { using Exception::Exception; };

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

TOptions ReadArguments(int argc, char** argv) {
    TOptions o;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && (arg == "--help" || arg == "-h")) o.Help = true;
        else if (options && arg == "--words") o.Words = true;
        else if (options && OptionValue("--rules", i, argc, argv, o.RulesFile)) o.HasRules = true;
        else if (options && OptionValue("--start", i, argc, argv, o.Start)) o.HasStart = true;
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

// The whole of a file ("-": standard input) as single-byte text.
std::string ReadText(const std::string& Path) {
    const bool standardInput = Path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(Path.c_str(), "rb");
    const std::string name = standardInput ? "standard input" : Path;
    if (!file) throw EInput("cannot read " + name + ": " + std::strerror(errno));
    std::string utf8;
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) utf8.append(buffer, count);
    const bool failed = std::ferror(file);
    const int error = errno;
    if (!standardInput) std::fclose(file);
    if (failed) throw EInput("cannot read " + name + ": " + std::strerror(error));
    std::string_view text = utf8;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark is no part of the text
    return Utf8ToCodePage(text);
}

// Lines end with CR LF inside, where only a carriage return counts a line:
// a lone line feed becomes CR LF, so that files with Unix line ends get
// their errors reported on the right line. Columns and words stay as they are.
std::string WithLineBreaks(const std::string& Text) {
    std::string result;
    result.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\n' && (i == 0 || Text[i - 1] != '\r')) result += '\r';
        result += Text[i];
    }
    return result;
}

void WriteLine(std::FILE* Stream, const std::string& Line) {
    const std::string utf8 = CodePageToUtf8(Line) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), Stream);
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
    if (Options.HasRules) LoadRules(Parser, ReadText(Options.RulesFile));
    const std::string script = WithLineBreaks(ReadText(Options.Input));
    try {
        Parser.Parse(script, Utf8ToCodePage(Options.Start));
        return kMatch;
    } catch (const EParseException&) {
        for (const auto& line : Parser.Messages) WriteLine(stderr, line.Text);
        return kMismatch;
    }
}

int ListWords(TOrbParser& Parser, const TOptions& Options) {
    const std::string text = WithLineBreaks(ReadText(Options.Input));
    try {
        Parser.ListWords(text);
    } catch (const EParseException&) {
        // The words before the error are listed, the error line goes last.
        const int count = Parser.Messages.Count();
        for (int i = 0; i + 1 < count; ++i) WriteLine(stdout, Parser.Messages[i]);
        if (count > 0) WriteLine(stderr, Parser.Messages[count - 1]);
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
    TOrbParser parser(nullptr);
    return options.Words ? ListWords(parser, options) : CheckScript(parser, options);
}

}  // namespace

int main(int argc, char** argv) {
    int status;
    try {
        status = Run(argc, argv);
    } catch (const EUsage& e) {
        std::fprintf(stderr, "orbparse: %s\nTry 'orbparse --help' for more information.\n", e.what());
        return kTrouble;
    } catch (const EInput& e) {
        std::fprintf(stderr, "orbparse: %s\n", e.what());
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
