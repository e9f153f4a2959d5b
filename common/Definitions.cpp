#include "common/Definitions.h"

#include "orbcalc/calc/OrbUserFunctions.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/ScopeGuard.h"

namespace orb {

namespace {

const char* const kAssign = ":=";
const char* const kAnsName = "ans";

// ---- the messages of a refused definition ----

[[noreturn]] void Refuse(const std::string& Head, const std::string& Why) {
    throw EDefinitionError("Cannot define \"" + Head + "\": " + Why);
}

std::string FormMessage() { return "a definition is name := body, or name(a, b) := body"; }
std::string AnsInBodyMessage() { return "its body uses ans, the last result, which changes with every calculation"; }
std::string EmptyBodyMessage() { return "its body is empty"; }
std::string LinesInBodyMessage() { return "its body spans several lines; a function is kept on one line"; }
std::string TwiceMessage(const std::string& Param) { return "the argument \"" + Param + "\" is named twice"; }

// A word of the text before the ":=".
struct TWord {
    TWordType Type;
    std::string Text;
};

// Whether Name stands in the word list List (" a b ... "), compared as names are.
bool InWordList(const std::string& List, const std::string& Name) {
    return (" " + FoldCase(List) + " ").find(" " + FoldCase(Name) + " ") != std::string::npos;
}

bool IsArgumentNumberName(const std::string& Name) {
    return Name.size() > 3 && Name.compare(0, 3, "var") == 0 &&
           Name.find_first_not_of("0123456789", 3) == std::string::npos;
}

// Why Word cannot name a function or argument; "" when it can. Subject is
// what the reason speaks of.
std::string NameProblem(const TOrbParser& Calc, const TWord& Word, const std::string& Subject) {
    if (Word.Type != wtWord) return Subject + " is not a name";
    if (InWordList(Calc.Operations, Word.Text) || InWordList(Calc.UnaryOperations, Word.Text) ||
        InWordList(Calc.Keywords, Word.Text) || InWordList(Calc.Constants, Word.Text))
        return Subject + " is an operator, keyword or constant of the calculator";
    if (SameText(Word.Text, kAnsName)) return Subject + " is the name of the last result";
    if (IsArgumentNumberName(Word.Text)) return Subject + " is how a body names an argument by its number";
    return "";
}

// The words of Text before its first ":=", and the position (from 1) just
// after it; false when Text holds none, or cannot be read up to one (the
// calculation then tells why). The words are kept only once the ":=" is
// found, so that a long text that defines nothing costs no copy of its words.
bool WordsBeforeAssign(const TOrbParser& Calc, const std::string& Text, std::vector<TWord>& Head, int& After) {
    TOrbSimpleParser scanner(nullptr);
    scanner.ScanLike(Calc);
    TWordType type = wtUnknown;
    std::string word;
    try {
        for (After = 1; scanner.GetWord(Text, After, type, word);) {
            if (type != wtSymbol || word != kAssign) continue;
            const std::string head = Text.substr(0, static_cast<size_t>(After) - 3);
            for (int at = 1; scanner.GetWord(head, at, type, word);) Head.push_back({type, word});
            return true;
        }
    } catch (const EParseException&) {}
    return false;
}

bool IsSymbol(const TWord& Word, const char* Symbol) { return Word.Type == wtSymbol && Word.Text == Symbol; }

// The arguments of a head "name ( a , b )", its words from the bracket on.
void ReadParams(const TOrbParser& Calc, const std::vector<TWord>& Head, const std::string& HeadText,
                TDefinition& Found) {
    if (Head.size() < 3 || !IsSymbol(Head[1], "(") || !IsSymbol(Head.back(), ")")) Refuse(HeadText, FormMessage());
    const size_t close = Head.size() - 1;
    if (close == 2) return;  // name()
    for (size_t i = 2;; i += 2) {
        if (i >= close) Refuse(HeadText, FormMessage());  // a comma just before the bracket
        const TWord& param = Head[i];
        if (const std::string why = NameProblem(Calc, param, "the argument \"" + param.Text + "\""); !why.empty())
            Refuse(Found.Name, why);
        for (const std::string& earlier : Found.Params)
            if (SameText(earlier, param.Text)) Refuse(Found.Name, TwiceMessage(param.Text));
        Found.Params.push_back(param.Text);
        if (i + 1 == close) return;
        if (!IsSymbol(Head[i + 1], ",")) Refuse(HeadText, FormMessage());
    }
}

// Text with everything before Position (from 1) made blanks, its line
// breaks kept and one blank per character: what follows keeps its line
// and column.
std::string BlankedBefore(const std::string& Text, int Position) {
    const bool utf8 = ActiveCodePage().Utf8;
    std::string blanked;
    blanked.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        if (static_cast<int>(i) + 1 >= Position) blanked += Text[i];
        else if (c == '\r' || c == '\n') blanked += Text[i];
        else if (!(utf8 && (c & 0xC0) == 0x80)) blanked += ' ';
    }
    return blanked;
}

// The name of the function a definition line defines, trimmed; "" when none.
std::string DefinedName(const std::string& Line) {
    std::string name, body;
    std::vector<std::string> params;
    return TOrbUserFunctions::SplitDefinitionLine(Line, name, params, body) ? Trim(name) : std::string();
}

}  // namespace

std::string TDefinition::Line() const {
    std::string line = Name;
    for (size_t i = 0; i < Params.size(); ++i) line += (i == 0 ? "(" : ", ") + Params[i];
    if (!Params.empty()) line += ")";
    return line + "= " + Body;
}

bool ReadDefinition(const TOrbParser& Calc, const std::string& Text, TDefinition& Found) {
    std::vector<TWord> head;
    int after = 1;
    if (!WordsBeforeAssign(Calc, Text, head, after)) return false;
    const std::string headText = Trim(Text.substr(0, static_cast<size_t>(after) - 3));
    if (head.empty()) Refuse(headText, FormMessage());
    if (const std::string why = NameProblem(Calc, head[0], "it"); !why.empty())
        Refuse(head.size() == 1 ? headText : head[0].Text, why);
    Found = {head[0].Text, {}, Trim(Text.substr(static_cast<size_t>(after) - 1)), after};
    if (head.size() > 1) ReadParams(Calc, head, headText, Found);
    return true;
}

void CheckDefinitionBody(TOrbCalcExpression& Calc, const std::string& Text, const TDefinition& Found) {
    if (Found.Body.empty()) Refuse(Found.Name, EmptyBodyMessage());
    if (Found.Body.find_first_of("\r\n") != std::string::npos) Refuse(Found.Name, LinesInBodyMessage());
    bool usesAns = false;
    const auto known = Calc.OnMethodIdentification;
    const auto identify = Exchanged(Calc.OnMethodIdentification, [&](const std::string& Name) {
        for (const std::string& param : Found.Params)
            if (SameText(param, Name)) return true;
        if (SameText(Name, kAnsName)) usesAns = true;
        return usesAns || (known && known(Name));
    });
    Calc.Compile(BlankedBefore(Text, Found.BodyPosition));
    if (usesAns) Refuse(Found.Name, AnsInBodyMessage());
}

void PutDefinition(TStrings& Lines, const TDefinition& Found) {
    for (int i = 0; i < Lines.Count(); ++i) {
        if (SameText(DefinedName(Lines[i]), Found.Name)) {
            Lines.Put(i, Found.Line());
            return;
        }
    }
    Lines.Add(Found.Line());
}

bool DefineIfDefinition(TOrbCalcExpression& Calc, TStrings& Lines, const std::string& Text, TDefinition& Found) {
    if (!ReadDefinition(Calc, Text, Found)) return false;
    CheckDefinitionBody(Calc, Text, Found);
    PutDefinition(Lines, Found);
    return true;
}

}  // namespace orb
