#include "orbcalc/parser/OrbParse.h"

#include <cstring>

#include "orbcalc/parser/OrbConvertEngine.h"
#include "orbcalc/parser/OrbRuleEngine.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/Unicode.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {

namespace {

constexpr const char* kPriorityLevels[] = {
    " or and not xor ", " > < = <> >= <= ", " + - ", " * / ", " ^ ",
};

}  // namespace

TOrbParser::TOrbParser(TComponent* AOwner)
    : TOrbSimpleParser(AOwner), RuleModule(std::make_unique<TDMParse>(nullptr)),
      FRuleEngine(std::make_unique<TRuleEngine>(*this)), FConvertEngine(std::make_unique<TConvertEngine>(*this)) {
    SetDefaultTables();
}

TOrbParser::~TOrbParser() = default;

bool TOrbParser::SameWord(std::string_view First, std::string_view Second) { return SameText(First, Second); }

namespace {

// Whether Word, case folded, stands in List from I on, followed by a space.
bool FoldedWordAt(std::string_view Word, std::string_view List, size_t I) {
    size_t j = 0;
    while (j < Word.size() && I < List.size())
        if (FoldChar(ReadUtf8Char(List, I)) != FoldChar(ReadUtf8Char(Word, j))) return false;
    return j == Word.size() && I < List.size() && List[I] == ' ';
}

// WordInList under UTF-8, where a word may match text of another length
// (the Kelvin sign and k): the word is tried after every space.
[[gnu::noinline]] bool WordInListUtf8(std::string_view Word, std::string_view List) {
    for (size_t space = List.find(' '); space != std::string_view::npos; space = List.find(' ', space + 1))
        if (FoldedWordAt(Word, List, space + 1)) return true;
    return false;
}

}  // namespace

bool TOrbParser::WordInList(std::string_view Word, std::string_view List) {
    if (ActiveCodePage().Utf8) return WordInListUtf8(Word, List);
    // The probe is " WORD " searched in the upper-cased list. Without
    // building either, the places where the word's first character (in
    // either case) stands are found with memchr and checked for the spaces
    // around and the rest of the word.
    const size_t length = Word.size();
    if (List.size() < length + 2) return false;
    if (length == 0) return List.find("  ") != std::string_view::npos;
    const std::string_view rest = Word.substr(1);
    const char* s = List.data();
    const size_t first = 1, last = List.size() - length - 1;  // places of the first character
    const auto foundFrom = [&](unsigned char C) {
        for (const char* p = s + first; p <= s + last; ++p) {
            p = static_cast<const char*>(std::memchr(p, C, static_cast<size_t>(s + last - p + 1)));
            if (p == nullptr) return false;
            if (p[-1] == ' ' && p[length] == ' ' && SameText(std::string_view(p + 1, length - 1), rest)) return true;
        }
        return false;
    };
    const auto c = static_cast<unsigned char>(Word[0]);
    if (foundFrom(c)) return true;
    for (const unsigned char mate : ActiveCodePage().CaseMates[c]) {
        if (mate == 0) break;
        if (foundFrom(mate)) return true;
    }
    return false;
}

void TOrbParser::SetDefaultTables() {
    Keywords = " unit interface implementation var begin end function if then else to do while until for ";
    BlockWords = " begin function interface implementation ";
    EndWords = " end ";
    TypeNames = " Integer Float Currency String Boolean ";
    Operations = " + - * / ^ > < = <> >= <= or and not xor ";
    Brackets = " ( ) ";
    UnaryOperations = " - not ";
    PriorityLevels.Clear();
    for (const char* level : kPriorityLevels) PriorityLevels.Add(level);
    StartConstruction = "ProgramUnit";
    Rules.Clear();
    for (const auto& line : RuleModule->BaseRuleList->List())
        if (!Trim(line.Text).starts_with("//")) Rules.Add(line.Text);
    Constants = " true false null ";
}

bool TOrbParser::IdentifyName(const std::string& Name, TNameKind& Kind) {
    Kind = 0;
    if (WordInList(Name, Operations)) Kind = 1;
    else if (WordInList(Name, Constants)) Kind = 2;
    else if (OnMethodIdentification && OnMethodIdentification(Name)) Kind = 3;
    return Kind != 0;
}

void TOrbParser::AddConstant(const std::string& Name) {
    const std::string name = Trim(Name);
    // A blank name is no word: appending it would leave two spaces in a row,
    // which breaks the list's form and makes the empty text a constant.
    if (name.empty()) return;
    if (!WordInList(name, Constants)) Constants += name + " ";
}

void TOrbParser::RemoveConstant(const std::string& Name) {
    const std::string name = Trim(Name);
    // Drop " name" before every following space, so the list keeps its form.
    std::string result;
    size_t i = 0;
    const size_t n = name.size() + 2;
    while (i < Constants.size()) {
        if (i + n <= Constants.size() && Constants[i] == ' ' && Constants[i + n - 1] == ' ' &&
            SameText(std::string_view(Constants).substr(i + 1, name.size()), name)) {
            i += n - 1;  // keep the closing space as the next word's opening one
            continue;
        }
        result += Constants[i++];
    }
    Constants = std::move(result);
}

}  // namespace orb
