/*
 * Checks the rule and word tables that the expression parser builds for itself, and the lookups it
 * answers from them. TOrbParser holds several space-delimited word strings, a list of priority
 * levels and a rule list; the rules are read from the BaseRuleList of a TDMParse module that the
 * parser creates. The tests cover how those tables are filled and reset, and how whole words are
 * matched ignoring case, including under UTF-8. They also cover how names are classified, how
 * constants are added and removed, and how an owning component frees the parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/parser/OrbParseDM.h"
#include "orbcalc/platform/CodePage.h"

namespace orb {
namespace {

// The parser's rule list is these eleven rules followed by the three in kRules12To14; in the
// module's base list a commented-out Expression rule sits between the two groups.
const std::vector<std::string> kRules1To11 = {
    "Unit= 'Unit' (UnitName: wtWord) ';' #Block '.'",
    "Block= [#DeclarationPart] #StatementPart",
    "DeclarationPart= 'Var' lim {#VariableDeclaration while ';' until KeyWord}",
    "VariableDeclaration= {#VariableName while ','} ':' (VariableType: wtWord)",
    "VariableName= (VariableName: wtWord)",
    "StatementPart= 'Begin' lim [#StatementEnum] 'End'",
    "StatementEnum= {#Statement while ';' until 'end'}",
    "Statement= < except ';' select #Assign or #StatementPart or #ConOperator or #ExecuteMethod >",
    "Assign= (AssignObject: wtWord) ':=' lim #Expression",
    "ExecuteMethod= (MethodName: wtWord) lim [#ParameterList]",
    "ParameterList= '(' lim {#Expression while ','} ')'",
};
const std::vector<std::string> kRules12To14 = {
    "Expression= 'Expression'",
    "ConOperator= 'if' lim #Expression 'then' #Statement [#ConOperatorElsePart]",
    "ConOperatorElsePart= 'else' lim #Statement",
};

// Copies a TStrings into a vector so that gtest can compare whole sequences and print the
// differing lines.
std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    return lines;
}

// Comment lines are dropped from the rules the parser reads, so its Rules are both groups joined,
// plus the base list's trailing empty line.
std::vector<std::string> ExpectedRules() {
    std::vector<std::string> rules = kRules1To11;
    rules.insert(rules.end(), kRules12To14.begin(), kRules12To14.end());
    rules.push_back("");
    return rules;
}

// The module names itself, owns its BaseRuleList and registers it under that name, so
// FindComponent finds it.
TEST(TDMParse, BaseRuleListHoldsCommentsRulesAndOneEmptyLine) {
    const TDMParse module(nullptr);
    EXPECT_EQ(module.Name, "DMParse");
    ASSERT_NE(module.BaseRuleList, nullptr);
    EXPECT_EQ(module.BaseRuleList->Owner(), &module);
    EXPECT_EQ(module.FindComponent("BaseRuleList"), module.BaseRuleList);
    const std::vector<std::string> lines = Lines(module.BaseRuleList->List());
    // That is 32 lines: 16 leading comments, 11 rules, the commented-out Expression line, 3 rules
    // and one empty line.
    ASSERT_EQ(lines.size(), 16u + 11 + 1 + 3 + 1);
    for (size_t i = 0; i < 16; ++i) EXPECT_TRUE(lines[i].starts_with("//")) << lines[i];
    std::vector<std::string> expected(lines.begin(), lines.begin() + 16);
    expected.insert(expected.end(), kRules1To11.begin(), kRules1To11.end());
    expected.push_back("//Expression= $CalcExpression");
    expected.insert(expected.end(), kRules12To14.begin(), kRules12To14.end());
    expected.push_back("");
    EXPECT_EQ(lines, expected);
}

// Every word table starts and ends with a space, so each word in it is bounded by spaces on both
// sides.
TEST(TOrbParser, ConstructionFillsEveryTable) {
    const TOrbParser parser(nullptr);
    EXPECT_EQ(parser.Keywords,
              " unit interface implementation var begin end function if then else to do while until for ");
    EXPECT_EQ(parser.BlockWords, " begin function interface implementation ");
    EXPECT_EQ(parser.EndWords, " end ");
    EXPECT_EQ(parser.TypeNames, " Integer Float Currency String Boolean ");
    EXPECT_EQ(parser.Operations, " + - * / ^ > < = <> >= <= or and not xor ");
    EXPECT_EQ(parser.Brackets, " ( ) ");
    EXPECT_EQ(parser.UnaryOperations, " - not ");
    EXPECT_EQ(Lines(parser.PriorityLevels),
              (std::vector<std::string>{" or and not xor ", " > < = <> >= <= ", " + - ", " * / ", " ^ "}));
    EXPECT_EQ(parser.StartConstruction, "ProgramUnit");
    EXPECT_EQ(Lines(parser.Rules), ExpectedRules());
    EXPECT_EQ(parser.Constants, " true false null ");
    ASSERT_NE(parser.RuleModule, nullptr);
    // The parser's rule module is created with no owner.
    EXPECT_EQ(parser.RuleModule->Owner(), nullptr);
    EXPECT_FALSE(parser.OnMethodIdentification);
    EXPECT_TRUE(parser.SkipComments);
    EXPECT_EQ(parser.Messages.Count(), 0);
}

// The test spoils several tables and adds a sixth priority level, so that the check for five
// levels shows the list is rebuilt rather than appended to.
TEST(TOrbParser, SetDefaultTablesRestoresEverythingAndRereadsTheRules) {
    TOrbParser parser(nullptr);
    parser.Keywords = parser.Operations = parser.Constants = " x ";
    parser.PriorityLevels.Add(" x ");
    parser.StartConstruction = "Unit";
    parser.Rules.Clear();
    // Comment lines are recognised after trimming; other lines are kept as they stand.
    TOrbStringList& base = parser.RuleModule->BaseRuleList->List();
    base.Clear();
    base.Add("  \t// indented comment");
    base.Add(" A= 'a' ");
    base.Add("/ not a comment");
    base.Add("");
    base.Add("B= x // not a comment either");
    // Of the five base lines only the indented one counts as a comment: the single-slash line and
    // the line with a later "//" are copied unchanged, and so is the empty line.
    parser.SetDefaultTables();
    EXPECT_EQ(parser.Keywords,
              " unit interface implementation var begin end function if then else to do while until for ");
    EXPECT_EQ(parser.Operations, " + - * / ^ > < = <> >= <= or and not xor ");
    EXPECT_EQ(parser.Constants, " true false null ");
    EXPECT_EQ(parser.PriorityLevels.Count(), 5);
    EXPECT_EQ(parser.StartConstruction, "ProgramUnit");
    EXPECT_EQ(Lines(parser.Rules),
              (std::vector<std::string>{" A= 'a' ", "/ not a comment", "", "B= x // not a comment either"}));
}

// Words looked up in a list: (word, list, found); the same in every code page.
const struct {
    const char* word;
    const char* list;
    bool found;
} kListCases[] = {
    {"OR", nullptr, true},   {"Or", nullptr, true},    {"or", nullptr, true},     {"o", nullptr, false},
    {"<", nullptr, true},    {"<>", nullptr, true},    {"><", nullptr, false},    {"+ -", nullptr, true},
    {"- +", nullptr, false}, {"", nullptr, false},     {" +", nullptr, false},    {"xor", nullptr, true},
    {"nOT", nullptr, true},  {"+ - *", nullptr, true}, {"or and", nullptr, true}, {"x", nullptr, false},
    {"a", "a b ", false},  // no leading space: the first word is not found
    {"b", " a b", false},  // no trailing space: the last one is not found
    {"", " a  b ", true},  // only two spaces in a row hold the empty word
    {"a", "", false},
};

// Shared so that the same table is checked under the default code page and under UTF-8.
void ExpectListCases() {
    const TOrbParser parser(nullptr);
    // A word is found when it appears in the list with a space on each side. So "+ -" is found
    // inside " + - * ", but "- +" and " +" are not.
    for (const auto& c : kListCases)
        EXPECT_EQ(TOrbParser::WordInList(c.word, c.list ? c.list : parser.Operations), c.found)
            << c.word << " in " << (c.list ? c.list : "Operations");
}

TEST(WordInList, WholeWordsIgnoringCase) {
    ExpectListCases();
    // Letters of the upper code-page half: "da" in a list holding "DA".
    EXPECT_TRUE(TOrbParser::WordInList("\xE4\xE0", " \xC4\xC0 \xB8 "));
    EXPECT_TRUE(TOrbParser::WordInList("\xA8", " \xC4\xC0 \xB8 "));
}

// Under UTF-8 a word matches by simple case folding, whatever the lengths.
TEST(WordInList, Utf8WordsByCaseFolding) {
    // Switches the process code page to UTF-8 for the rest of this test only.
    TCodePageScope utf8(65001);
    ExpectListCases();
    // Each word here folds to a different byte length than its other-case form, so matching cannot
    // compare byte by byte.
    const char* const list = " площадь ΣΑΣ \u212Aelvin x ";
    for (const char* word : {"ПЛОЩАДЬ", "σας", "kELVIN", "\u212Aelvin", "X", "σας \u212Aelvin"})
        EXPECT_TRUE(TOrbParser::WordInList(word, list)) << word;
    // A prefix, a word with a trailing space and a lone byte all fail, because the match must
    // cover a whole space-bounded word.
    for (const char* word : {"площад", "ΣΑ", "ΣΑΣ ", "elvin", "\xD0"})
        EXPECT_FALSE(TOrbParser::WordInList(word, list)) << word;
}

// The words are upper-cased and compared as they are, without trimming, so a trailing or leading
// space makes them differ.
TEST(SameWord, UpperCasedEquality) {
    EXPECT_TRUE(TOrbParser::SameWord("NULL", "null"));
    EXPECT_TRUE(TOrbParser::SameWord("\xE4\xE0", "\xC4\xC0"));
    EXPECT_TRUE(TOrbParser::SameWord("", ""));
    EXPECT_FALSE(TOrbParser::SameWord("null ", "null"));
    EXPECT_FALSE(TOrbParser::SameWord(" x", "x"));
}

// The level is the 1-based index of the PriorityLevels line holding the operator, and 0 when no
// line holds it. So "-" is 3, and "=<" is 0 because it is no table entry.
TEST(PriorityOf, LevelsOfTheDefaultTable) {
    TOrbParser parser(nullptr);
    const std::pair<const char*, int> cases[] = {
        {"xor", 1}, {"not", 1}, {"OR", 1}, {"<=", 2}, {"<>", 2},  {"-", 3}, {"+", 3},
        {"/", 4},   {"*", 4},   {"^", 5},  {"(", 0},  {"abc", 0}, {"", 0},  {"=<", 0},
    };
    for (const auto& [op, level] : cases) EXPECT_EQ(parser.PriorityOf(op), level) << op;
}

// True only when the first operator's level is greater than the second's. For example "+" against
// "x" compares 3 with 0, so it is higher, while "and" against "=" compares 1 with 2.
TEST(IsHigherPriority, StrictlyGreaterLevel) {
    TOrbParser parser(nullptr);
    struct Case {
        const char* first;
        const char* second;
        bool higher;
    };
    const Case cases[] = {
        {"*", "+", true},  {"+", "-", false},   {"-", "+", false}, {"^", "^", false}, {"+", "x", true},
        {"x", "+", false}, {"and", "=", false}, {"=", "or", true}, {"^", "*", true},  {"", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parser.IsHigherPriority(c.first, c.second), c.higher) << c.first << c.second;
}

// Operators give kind 1 and constants give kind 2, and neither calls the handler. Any other name
// goes to OnMethodIdentification, giving kind 3 when the handler returns true. Otherwise the
// result is kind 0 and false.
TEST(IdentifyName, OperatorsConstantsThenTheOwner) {
    TOrbParser parser(nullptr);
    std::vector<std::string> asked;
    struct Case {
        const char* name;
        bool handlerSet;
        bool result;
        TNameKind kind;
        bool asked;
    };
    const Case cases[] = {
        {"AND", true, true, 1, false},  {"+", true, true, 1, false},       {"False", true, true, 2, false},
        {"null", true, true, 2, false}, {"sum", false, false, 0, false},   {"sum", true, true, 3, true},
        {"Sum", true, true, 3, true},   {"nothing", true, false, 0, true}, {"(", true, false, 0, true},
    };
    for (const Case& c : cases) {
        asked.clear();
        // The handler is cleared for every case so that a lambda from an earlier case cannot
        // answer for this one.
        parser.OnMethodIdentification = nullptr;
        if (c.handlerSet)
            parser.OnMethodIdentification = [&](const std::string& name) {
                asked.push_back(name);
                return TOrbParser::SameWord(name, "sum");
            };
        // The starting value 9 shows that IdentifyName writes the kind in every case, including
        // failure.
        TNameKind kind = 9;
        EXPECT_EQ(parser.IdentifyName(c.name, kind), c.result) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(asked, c.asked ? std::vector<std::string>{c.name} : std::vector<std::string>{}) << c.name;
    }
}

// The kind is already set to 0 before the handler runs, so it stays 0 when the handler throws.
TEST(IdentifyName, HandlerExceptionsPassThrough) {
    TOrbParser parser(nullptr);
    parser.OnMethodIdentification = [](const std::string&) -> bool { throw Exception("owner failed"); };
    TNameKind kind = 9;
    EXPECT_THROW(parser.IdentifyName("x", kind), Exception);
    EXPECT_EQ(kind, 0);
}

// Tabs, carriage returns and newlines are trimmed as well as spaces. A name that already appears
// in any case is not appended again.
TEST(AddConstant, AppendsTrimmedNamesOnce) {
    TOrbParser parser(nullptr);
    parser.AddConstant(" \tpi \r\n");
    EXPECT_EQ(parser.Constants, " true false null pi ");
    parser.AddConstant("PI");
    parser.AddConstant("TRUE");
    EXPECT_EQ(parser.Constants, " true false null pi ");
    parser.AddConstant("\xE5");  // a Cyrillic letter, then its capital
    parser.AddConstant("\xC5");
    EXPECT_EQ(parser.Constants, " true false null pi \xE5 ");
    TNameKind kind = 0;
    // The added constant is found ignoring case and is classified as kind 2.
    EXPECT_TRUE(parser.IdentifyName("Pi", kind));
    EXPECT_EQ(kind, 2);
}

TEST(AddConstant, ABlankNameAddsNothing) {
    TOrbParser parser(nullptr);
    for (const char* blank : {"", "   ", "\t\r\n"}) parser.AddConstant(blank);
    EXPECT_EQ(parser.Constants, " true false null ");
    TNameKind kind = 9;
    // The empty name matches no table word because the constant list never holds two spaces in a
    // row, and no handler is set.
    EXPECT_FALSE(parser.IdentifyName("", kind));
}

// The argument is trimmed and matched as a whole word ignoring case. So "e" removes nothing, and
// removing "pi" keeps "api".
TEST(RemoveConstant, TakesOutWholeWordsOnly) {
    struct Case {
        std::vector<const char*> add;
        const char* remove;
        const char* constants;
    };
    const Case cases[] = {
        {{}, "TRUE", " false null "},
        {{}, " null ", " true false "},
        {{}, "e", " true false null "},
        {{}, "", " true false null "},
        {{"pi", "api"}, "pi", " true false null api "},
        {{"pi", "api"}, "API", " true false null pi "},
        {{"pi", "pi2", "Pi"}, "pI", " true false null pi2 "},
    };
    for (const Case& c : cases) {
        TOrbParser parser(nullptr);
        for (const char* name : c.add) parser.AddConstant(name);
        parser.RemoveConstant(c.remove);
        EXPECT_EQ(parser.Constants, c.constants) << c.remove;
    }
    TOrbParser parser(nullptr);
    // Every occurrence is removed whatever its case, leaving only the words that differ.
    parser.Constants = " x X y x ";  // every occurrence goes
    parser.RemoveConstant("x");
    EXPECT_EQ(parser.Constants, " y ");
    for (const char* name : {"y", "true"}) parser.RemoveConstant(name);
    // Removing every constant still leaves the single space that delimits the list.
    EXPECT_EQ(parser.Constants, " ");
}

TEST(TOrbParser, OwnerFreesTheParserWithItsModule) {
    TComponent form(nullptr);
    // The form owns the parser and frees it, together with its rule module and lists, when the
    // form goes out of scope.
    auto* parser = new TOrbParser(&form);
    parser->Name = "Parser";
    // FindComponent matches the name ignoring case.
    EXPECT_EQ(form.FindComponent("PARSER"), parser);
}  // ASan and the leak checker see the module and lists go with it

}  // namespace
}  // namespace orb
