// The rule interpreter: the base rules against scripts, the notation's
// elements, every rule error with its position, and deep or malformed input.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "orbcalc/parser/OrbParse.h"

using namespace orb;

namespace {

// Exposes the nesting counter, which must be back to 0 after every check,
// chooses whether tries are remembered from the start or never, and whether
// rule bodies are compiled into steps or decoded afresh at each application.
class TProbeParser : public TOrbParser {
public:
    explicit TProbeParser(bool Compiled) : TOrbParser(nullptr) { CompileRules = Compiled; }
    int Depth() const { return RuleDepth; }
    void RememberTries(bool Always) { RuleMemoThreshold = Always ? 0 : std::numeric_limits<int>::max(); }
};

// The outcome of one Parse: "" on a match, else the logged line, which must
// be the only line in Messages and the text of the EParseException.
std::string Check(TOrbParser& P, const std::string& Text, const std::string& Start = "Unit") {
    try {
        if (!P.Parse(Text, Start)) return "Parse returned false";
        return P.Messages.Count() == 0 ? "" : "match, but Messages holds " + P.Messages[0];
    } catch (const EParseException& e) {
        if (P.Messages.Count() != 1) return "logged " + std::to_string(P.Messages.Count()) + " lines";
        if (P.Messages[0] != e.what()) return "logged " + P.Messages[0] + " but raised " + e.what();
        return e.what();
    }
}

// A parser whose rules are exactly Lines.
void SetRules(TOrbParser& P, const std::vector<std::string>& Lines) {
    P.Rules.Clear();
    for (const auto& line : Lines) P.Rules.Add(line);
}

// Every case runs with the rule bodies compiled into steps and decoded afresh.
class RuleInterpreter : public ::testing::TestWithParam<bool> {};

std::string Repeat(const std::string& S, int N) {
    std::string r;
    r.reserve(S.size() * N);
    for (int i = 0; i < N; ++i) r += S;
    return r;
}

struct TScriptCase {
    const char* Text;
    const char* Result;  // "" when accepted
};

// The base rules from Unit: what they accept and where they reject.
const TScriptCase kBaseRuleCases[] = {
    {"UNIT D; VAR A: INTEGER; BEGIN A := EXPRESSION END.", ""},
    {"unit D; var a: Integer begin x := Expression end.", ""},
    {"unit D; var a: begin; begin x := Expression end.", ""},
    {"unit begin; begin end := Expression end.", ""},
    {"unit D; begin x := Expression; end.", ""},
    {"unit D; begin if Expression then Show end.", ""},
    {"unit D; begin x := Expression end. rest", ""},
    {"unit D; begin x := Expression; Show end.", ""},
    {"unit D; var a, b: Integer; c: Float; begin Show(Expression, Expression); begin end := Expression end; "
     "if Expression then x := Expression else if Expression then Go end.",
     ""},
    {"unit D; begin end.", "Error: \"End\" expected, but \".\" found. (1:18)"},
    {"unit D; begin x := 'Expression' end.", "Error: \"Expression\" expected, but \"Expression\" found. (1:31)"},
    {"unit 12; begin end.", "Error: \"UnitName\" expected, but \"12\" found. (1:7)"},
    {"unit D; begin Show() end.", "Error: \"Expression\" expected, but \")\" found. (1:20)"},
    {"unit D; begin x := Expression;; end.", "Error: \"MethodName\" expected, but \";\" found. (1:31)"},
    {"unit D; begin x := Expression y := Expression end.", "Error: \"End\" expected, but \"y\" found. (1:31)"},
    {"unit D; begin if Expression x := Expression end.", "Error: \"then\" expected, but \"x\" found. (1:29)"},
    {"unit D; begin Show(Expression x end.", "Error: \")\" expected, but \"x\" found. (1:31)"},
    {"unit D; var a b: Integer; begin end.", "Error: \":\" expected, but \"b\" found. (1:15)"},
    {"unit D; begin x := Expression end", "Error: \".\" expected, but end of file found. (1:33)"},
    {"unit D; begin x := Expression;", "Error: \"MethodName\" expected, but end of file found. (1:30)"},
    {"", "Error: \"Unit\" expected, but end of file found. (1:0)"},
    {"unit D; begin x := 'Expr", "Error: End of string not found. (1:24)"},
    {"unit D; begin x := Expression // end.\r\n; Go end.", ""},
};

TEST_P(RuleInterpreter, BaseRulesAcceptAndRejectScripts) {
    TProbeParser p(GetParam());
    for (const auto& c : kBaseRuleCases) EXPECT_EQ(Check(p, c.Text), c.Result) << c.Text;
}

TEST_P(RuleInterpreter, MultiLineScriptReportsLineAndColumn) {
    TProbeParser p(GetParam());
    const std::string script =
        "unit Demo;\r\nvar a, b: Integer;\r\nbegin\r\na := Expression;\r\n"
        "if Expression then b := Expression else Show(Expression)\r\nend.";
    EXPECT_EQ(Check(p, script), "");
    EXPECT_EQ(Check(p, "unit Demo;\r\nbegin\r\n  a := Expression\r\n  b := Expression\r\nend."),
              "Error: \"End\" expected, but \"b\" found. (4:3)");
}

// The whole-text check: after the start construction only blanks and
// comments may remain; anything else is a source word the rules did not
// expect, placed after it like the others.
TEST_P(RuleInterpreter, WholeTextCheckRefusesWhatFollowsTheConstruction) {
    const auto checkText = [](TOrbParser& P, const std::string& Text) {
        try {
            if (!P.ParseText(Text, "Unit")) return std::string("ParseText returned false");
            return P.Messages.Count() == 0 ? std::string() : "match, but Messages holds " + P.Messages[0];
        } catch (const EParseException& e) {
            if (P.Messages.Count() != 1 || P.Messages[0] != e.what()) return "logged otherwise: " + P.Messages.Text();
            return std::string(e.what());
        }
    };
    const std::string script = "unit D;\nbegin\n  x := Expression\nend.";
    const struct {
        std::string Text;
        const char* Classic;
        const char* Lines;  // with the reading of lines
    } cases[] = {
        {script, "", ""},
        {script + " // done\r\n \t\r\n// more", "Error: \"End of text\" expected, but \"\t\" found. (2:2)", ""},
        {script + " garbage here\n", "Error: \"End of text\" expected, but \"garbage\" found. (1:12)",
         "Error: \"End of text\" expected, but \"garbage\" found. (4:12)"},
        {script + "\r\n'x' end.", "Error: \"End of text\" expected, but \"x\" found. (2:3)",
         "Error: \"End of text\" expected, but \"x\" found. (5:3)"},
        {script + " 'open", "Error: End of string not found. (1:10)", "Error: End of string not found. (4:10)"},
        {"unit D; begin end.", "Error: \"End\" expected, but \".\" found. (1:18)",
         "Error: \"End\" expected, but \".\" found. (1:18)"},
    };
    TProbeParser p(GetParam());
    for (const bool lines : {false, true}) {
        p.Reading.LineFeeds = lines;
        for (const auto& c : cases) {
            EXPECT_EQ(checkText(p, c.Text), lines ? c.Lines : c.Classic) << c.Text;
            EXPECT_EQ(p.Depth(), 0);
        }
    }
    // Parse alone leaves the rest unread; comments returned as words are passed over too.
    EXPECT_EQ(Check(p, script + " garbage"), "");
    p.SkipComments = false;
    EXPECT_EQ(checkText(p, script + " // done\r\n"), "");
    EXPECT_EQ(checkText(p, script + " // done\r\n;"), "Error: \"End of text\" expected, but \";\" found. (5:1)");
}

// A huge word found is shown cut to 100 characters and the ellipsis (0x85 in Windows-1251).
TEST_P(RuleInterpreter, HugeWordFoundGivesAShortMessage) {
    TProbeParser p(GetParam());
    const std::string huge(1'000'000, 'y');
    const std::string shown = std::string(100, 'y') + "\x85";
    EXPECT_EQ(Check(p, "unit D; begin x := Expression " + huge + " end."),
              "Error: \"End\" expected, but \"" + shown + "\" found. (1:" + std::to_string(30 + huge.size()) + ")");
}

TEST_P(RuleInterpreter, ConstructionNamesIgnoreCaseAndUnknownNamesAreRuleErrors) {
    TProbeParser p(GetParam());
    EXPECT_EQ(Check(p, "unit D; begin end end.", "unit"), "");
    EXPECT_EQ(Check(p, "unit D; begin end.", "Program"), "PARSER ERROR: Construction \"Program\" not found.");
    EXPECT_EQ(Check(p, "x", ""), "PARSER ERROR: Construction \"\" not found.");
    // The first line of a name wins, even with a blank body; a line without
    // "=" and a blank before "=" never name a construction.
    SetRules(p, {"A=   ", "A= 'x'", "B", "C = 'x'", "C= 'y'"});
    EXPECT_EQ(Check(p, "x", "A"), "PARSER ERROR: Construction \"A\" not found.");
    EXPECT_EQ(Check(p, "y", "c"), "");
    EXPECT_EQ(Check(p, "x", "B"), "PARSER ERROR: Construction \"B\" not found.");
}

TEST_P(RuleInterpreter, MessagesAreClearedAtEachCall) {
    TProbeParser p(GetParam());
    p.Messages.Add("old line");
    EXPECT_EQ(Check(p, "unit D; begin end."), "Error: \"End\" expected, but \".\" found. (1:18)");
    EXPECT_EQ(Check(p, "unit D; begin end end."), "");
    EXPECT_EQ(p.Messages.Count(), 0);
}

TEST_P(RuleInterpreter, RulesEditedBetweenCallsTakeEffect) {
    TProbeParser p(GetParam());
    const std::string script = "unit D; begin x := y end.";
    EXPECT_EQ(Check(p, script), "Error: \"Expression\" expected, but \"y\" found. (1:20)");
    const int index = p.Rules.IndexOfName("Expression");
    ASSERT_GE(index, 0);
    p.Rules.Put(index, "Expression= (Operand: wtWord)");
    EXPECT_EQ(Check(p, script), "");
    p.Rules.Insert(0, "Expression= $CalcExpression");
    EXPECT_EQ(Check(p, script), "PARSER ERROR: Unexpected command \"$\" pos 3 in construction Expression");
}

TEST_P(RuleInterpreter, ScannerSettingsChangedBetweenCallsApplyToTheRules) {
    TProbeParser p(GetParam());
    p.Rules.Insert(0, "Expression= $CalcExpression");
    const std::string script = "unit D; begin x := y end.";
    EXPECT_EQ(Check(p, script), "PARSER ERROR: Unexpected command \"$\" pos 3 in construction Expression");
    p.WordStartChars.Include('$');
    EXPECT_EQ(Check(p, script),
              "PARSER ERROR: Unexpected command \"$CalcExpression\" pos 17 in construction Expression");
    p.SetDefaultCharSets();
    EXPECT_EQ(Check(p, script), "PARSER ERROR: Unexpected command \"$\" pos 3 in construction Expression");
    // So does the reading: a tab in a rule body is a blank with the reading of lines.
    p.Rules.Insert(0, "Expression=\t(ExpressionName:Identifier)");
    EXPECT_EQ(Check(p, script), "PARSER ERROR: Unexpected command \"\t\" pos 2 in construction Expression");
    p.Reading.LineFeeds = true;
    EXPECT_EQ(Check(p, script), "");
}

// Rules are read at each application: an edit made while a check runs (here
// by a descendant, as the statement part begins) applies from then on.
TEST_P(RuleInterpreter, RulesEditedDuringACheckApplyToLaterApplications) {
    class TEditingParser : public TProbeParser {
    public:
        explicit TEditingParser(bool Compiled) : TProbeParser(Compiled) {}
        bool ParseConstruction(const std::string& Text, int& Position, const std::string& Name, bool& Trial) override {
            if (Name == "StatementPart") Rules.Put(Rules.IndexOfName("Expression"), "Expression= (Operand: wtWord)");
            return TOrbParser::ParseConstruction(Text, Position, Name, Trial);
        }
    } p(GetParam());
    EXPECT_EQ(Check(p, "unit D; begin x := y end."), "");
}

// The elements of the notation, each with a small rule set.
struct TElementCase {
    std::vector<std::string> Rules;
    const char* Start;
    const char* Text;
    const char* Result;
};

const TElementCase kElementCases[] = {
    // A literal matches a word or a symbol ignoring case, never a string or number.
    {{"A= 'x' ':=' '12'"}, "A", "X := 12", "Error: \"12\" expected, but \"12\" found. (1:7)"},
    {{"A= 'a b'"}, "A", "a b", "Error: \"a b\" expected, but \"a\" found. (1:1)"},
    {{"A= ''"}, "A", "x", "Error: \"\" expected, but \"x\" found. (1:1)"},
    {{"A= 'it''s'"}, "A", "'it''s'", "Error: \"it's\" expected, but \"it's\" found. (1:7)"},
    // A value takes any word, keywords included, and nothing else.
    {{"A= (N: Whatever) (M:x) 'x'"}, "A", "begin end x", ""},
    {{"A= (N: wtWord)"}, "A", "+", "Error: \"N\" expected, but \"+\" found. (1:1)"},
    {{"A= (N: wtWord)"}, "A", "  ", "Error: \"N\" expected, but end of file found. (1:2)"},
    // The rest of the start construction's text is not examined.
    {{"A= 'x'"}, "A", "x ) 'unclosed", ""},
    // An optional part is skipped on a quiet failure, even in a strict rule.
    {{"A= [#B] 'y'", "B= 'x' 'z'"}, "A", "y", ""},
    {{"A= [#B] 'y'", "B= 'x' 'z'"}, "A", "x y", "Error: \"y\" expected, but \"x\" found. (1:1)"},
    {{"A= [#B] 'y'", "B= 'x' lim 'z'"}, "A", "x y", "Error: \"z\" expected, but \"y\" found. (1:3)"},
    // Inside an optional part with several elements, what matched before a
    // quiet failure stays consumed.
    {{"A= ['a' 'b'] (Rest: wtWord) 'end'"}, "A", "a x end", ""},
    {{"A= ['a' 'b'] 'end'"}, "A", "a end", ""},
    {{"A= ['a' 'b' 'c'] 'd'"}, "A", "a x", "PARSER ERROR: \"]\" expected, but \"c\" found. pos 14 in construction A"},
    // A repetition matches at least once; the separator may end the text.
    {{"A= {#V while ','}", "V= (V: wtWord)"}, "A", "a, b ,c", ""},
    {{"A= {#V while ','} 'end'", "V= (V: wtWord)"}, "A", "a, b end", ""},
    {{"A= {#V while ','}", "V= (V: wtWord)"}, "A", "a, ", "Error: \"V\" expected, but end of file found. (1:3)"},
    {{"A= {#V while ','}", "V= (V: wtWord)"}, "A", "", "Error: \"V\" expected, but end of file found. (1:0)"},
    {{"A= {#V while 'AND'} '.'", "V= (V: wtWord)"}, "A", "a and b AnD c.", ""},
    // until with a quoted word; a separator may stand before it.
    {{"A= {#V while ';' until 'stop'} 'stop'", "V= (V: wtWord)"}, "A", "a; b; STOP", ""},
    {{"A= {#V while ';' until 'stop'} 'stop'", "V= (V: wtWord)"}, "A", "a; b STOP", ""},
    {{"A= {#V while ';' until ' '} 'stop'", "V= (V: wtWord)"},
     "A",
     "a; stop",
     "Error: \"stop\" expected, but end of file found. (1:7)"},
    // A repetition in a trial construction fails quietly when a pass does.
    {{"A= [#L] 'x'", "L= {#P while ','}", "P= 'p'"}, "A", "p, x", "Error: \"x\" expected, but \"p\" found. (1:1)"},
    // A choice takes the first alternative that matches; the last is strict.
    {{"A= < #B or #C >", "B= 'b' 'x'", "C= 'b' 'y'"}, "A", "b y", ""},
    {{"A= < #B or #C >", "B= 'b' 'x'", "C= 'b' 'y'"}, "A", "b z", "Error: \"y\" expected, but \"z\" found. (1:3)"},
    {{"A= < #B or #C >", "B= 'b' 'x'", "C= 'b' 'y'"}, "A", "b x", ""},
    {{"A= < EXCEPT 'q' SELECT #B OR #C >", "B= 'b'", "C= 'c'"}, "A", "c", ""},
    // The last alternative is strict even when the choice is on trial.
    {{"A= [#S] 'z'", "S= < #B or #C >", "B= 'b'", "C= 'c'"}, "A", "z", "Error: \"c\" expected, but \"z\" found. (1:1)"},
    // Alternatives after the chosen one are read but not applied.
    {{"A= < #B or #Missing >", "B= 'b'"}, "A", "b", ""},
    // lim in an optional part commits only the rest of that part. A quiet
    // failure before it leaves the rule position after the failing element,
    // where "]" is then expected.
    {{"A= ['a' lim 'b'] 'c'"}, "A", "c", "PARSER ERROR: \"]\" expected, but \"lim\" found. pos 10 in construction A"},
    {{"A= ['a' lim 'b'] 'c'"}, "A", "a c", "Error: \"b\" expected, but \"c\" found. (1:3)"},
    // Blanks and comments between rule words are free.
    {{"A=\t'x'"}, "A", "x", "PARSER ERROR: Unexpected command \"\t\" pos 2 in construction A"},
    {{"A='x'   //comment"}, "A", "x", ""},
    // An unclosed string in a rule is the scanner's error, placed in the body.
    {{"A= 'x"}, "A", "x", "Error: End of string not found. (1:3)"},
    // ... and raised only when the check reaches it: after a mismatch before
    // it, after the alternatives before it, after a value's source word,
    // after a repetition's first pass.
    {{"A= 'x' 'y"}, "A", "z", "Error: \"x\" expected, but \"z\" found. (1:1)"},
    {{"A= 'x' 'y"}, "A", "x", "Error: End of string not found. (1:7)"},
    {{"A= < #B or 'x", "B= 'b' lim 'c'"}, "A", "b d", "Error: \"c\" expected, but \"d\" found. (1:3)"},
    {{"A= < #B or 'x", "B= 'b'"}, "A", "b", "Error: End of string not found. (1:11)"},
    {{"A= (N: 'T"}, "A", "+", "Error: \"N\" expected, but \"+\" found. (1:1)"},
    {{"A= (N: 'T"}, "A", "x", "Error: End of string not found. (1:7)"},
    {{"A= [#R] 'z'", "R= {#B while 'x", "B= 'b'"}, "A", "z", ""},
    {{"A= [#R] 'z'", "R= {#B while 'x", "B= 'b'"}, "A", "b", "Error: End of string not found. (1:13)"},
};

TEST_P(RuleInterpreter, ElementsOfTheNotation) {
    TProbeParser p(GetParam());
    for (const auto& c : kElementCases) {
        SetRules(p, c.Rules);
        EXPECT_EQ(Check(p, c.Text, c.Start), c.Result) << c.Rules[0] << " / " << c.Text;
    }
}

// A value whose rule is cut short is reported when a source word first
// fits it, however often it failed quietly before.
TEST_P(RuleInterpreter, MalformedValueIsReportedWhenAWordFirstFitsIt) {
    TProbeParser p(GetParam());
    SetRules(p, {"A= {#E while ','} #V", "E= < #V or #P >", "P= '+'", "V= (N: T"});
    const std::string error = "PARSER ERROR: \")\" expected, but end of rule found. pos 7 in construction V";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Check(p, "+, + z", "A"), error);
        EXPECT_EQ(Check(p, "+, + -", "A"), "Error: \"N\" expected, but \"-\" found. (1:6)");
    }
}

// A descendant's GetWord and ApplyRule are called as often on a check of a
// text as on the first check of it: nothing learnt from the rules skips them.
TEST_P(RuleInterpreter, OverridesAreCalledAlikeOnEveryCheck) {
    class TCountingParser : public TProbeParser {
    public:
        explicit TCountingParser(bool Compiled) : TProbeParser(Compiled) {}
        const std::string* Source = nullptr;
        int SourceReads = 0, Applications = 0;
        bool GetWord(const std::string& Text, int& Position, TWordType& WordType, std::string& Word) override {
            if (&Text == Source) ++SourceReads;
            return TOrbParser::GetWord(Text, Position, WordType, Word);
        }
        bool ApplyRule(const std::string& Text, int& Position, const std::string& Name, const std::string& RuleText,
                       int& RulePosition, bool& Trial, const std::string& ClosingWord) override {
            ++Applications;
            return TOrbParser::ApplyRule(Text, Position, Name, RuleText, RulePosition, Trial, ClosingWord);
        }
    } p(GetParam());
    const std::string script =
        "unit D; var a, b: Integer; begin a := Expression; if Expression then Show(Expression, "
        "Expression) else begin b := Expression; Go end end.";
    p.Source = &script;
    std::vector<std::pair<int, int>> counts;
    for (int i = 0; i < 3; ++i) {
        p.SourceReads = p.Applications = 0;
        EXPECT_EQ(Check(p, script), "");
        counts.emplace_back(p.SourceReads, p.Applications);
    }
    EXPECT_GT(counts[0].first, 0);
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_EQ(counts[2], counts[0]);
}

// A descendant may apply a rule text of its own in place of a body of Rules;
// its optional part comes back through ApplyRule with the same text.
TEST_P(RuleInterpreter, DescendantsOwnRuleTextIsApplied) {
    class TOwnRuleParser : public TProbeParser {
    public:
        explicit TOwnRuleParser(bool Compiled) : TProbeParser(Compiled) {}
        bool ApplyRule(const std::string& Text, int& Position, const std::string& Name, const std::string& RuleText,
                       int& RulePosition, bool& Trial, const std::string& ClosingWord) override {
            if (Name != "Expression" || !ClosingWord.empty())
                return TOrbParser::ApplyRule(Text, Position, Name, RuleText, RulePosition, Trial, ClosingWord);
            int position = 1;
            return TOrbParser::ApplyRule(Text, Position, Name, Own, position, Trial, ClosingWord);
        }
        const std::string Own = " ['-'] (Operand: wtWord)";
    } p(GetParam());
    const TScriptCase cases[] = {
        {"unit D; begin x := y end.", ""},
        {"unit D; begin x := - y end.", ""},
        {"unit D; begin x := 1 end.", "Error: \"Operand\" expected, but \"1\" found. (1:20)"},
        {"unit D; begin x := Expression - end.", "Error: \"End\" expected, but \"-\" found. (1:31)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Check(p, c.Text), c.Result) << c.Text;
}

TEST_P(RuleInterpreter, UntilKeyWordEndsBeforeBlockWordsOnly) {
    TProbeParser p(GetParam());
    SetRules(p, {"L= {#V while ';' until KeyWord}", "V= (V: wtWord)"});
    struct {
        const char* Text;
        int End;
    } cases[] = {{"a; begin", 3}, {"a; FUNCTION", 3}, {"a; implementation", 3}, {"a; end", 7}, {"a begin", 2}};
    for (const auto& c : cases) {
        int position = 1;
        bool trial = false;
        p.ParseConstruction(c.Text, position, "L", trial);
        EXPECT_EQ(position, c.End) << c.Text;
    }
    // BlockWords is read at each application.
    p.BlockWords = " end ";
    int position = 1;
    bool trial = false;
    p.ParseConstruction("a; end", position, "L", trial);
    EXPECT_EQ(position, 3);
}

TEST_P(RuleInterpreter, TrialFlagReportsQuietFailure) {
    TProbeParser p(GetParam());
    struct {
        const char* Text;
        bool Trial;
        int End;
    } cases[] = {
        {"x := Expression; y", true, 16},  // matched
        {"Show end", false, 0},            // ':=' meets end before lim: quiet
        {"", false, 0},
    };
    for (const auto& c : cases) {
        int position = 1;
        bool trial = true;
        EXPECT_TRUE(p.ParseConstruction(c.Text, position, "Assign", trial));
        EXPECT_EQ(trial, c.Trial) << c.Text;
        if (c.Trial) {
            EXPECT_EQ(position, c.End) << c.Text;
        }
        EXPECT_EQ(p.Messages.Count(), 0);
    }
    // Past lim a trial construction is certain: its mismatch raises.
    int position = 1;
    bool trial = true;
    EXPECT_THROW(p.ParseConstruction("x := y", position, "Assign", trial), EParseException);
    EXPECT_EQ(p.Messages[p.Messages.Count() - 1], "Error: \"Expression\" expected, but \"y\" found. (1:6)");
}

// Each malformed rule meets the check that reports it, with its position.
const TElementCase kRuleErrorCases[] = {
    {{"A= $x"}, "A", "x", "Unexpected command \"$\" pos 3"},
    {{"A= 'x' ]"}, "A", "x", "Unexpected command \"]\" pos 7"},
    {{"A= 12"}, "A", "x", "Unexpected command \"12\" pos 4"},
    {{"A= #"}, "A", "x", "Sub construction name expected, but end of rule found. pos 3"},
    {{"A= #'B'"}, "A", "x", "Sub construction name expected, but \"B\" found. pos 6"},
    {{"A= ("}, "A", "x", "Value name expected, but end of rule found. pos 3"},
    {{"A= (:"}, "A", "x", "Value name expected, but \":\" found. pos 4"},
    {{"A= (N"}, "A", "x", "\":\" expected, but end of rule found. pos 4"},
    {{"A= (N T)"}, "A", "x", "\":\" expected, but \"T\" found. pos 6"},
    {{"A= (N:"}, "A", "x", "Value type expected, but end of rule found. pos 5"},
    {{"A= (N: 'T')"}, "A", "x", "Value type expected, but \"T\" found. pos 9"},
    {{"A= (N: T"}, "A", "x", "\")\" expected, but end of rule found. pos 7"},
    {{"A= (N: T]"}, "A", "x", "\")\" expected, but \"]\" found. pos 8"},
    {{"A= ["}, "A", "x", "\"]\" expected, but end of rule found. pos 3"},
    {{"A= [#B", "B= 'x'"}, "A", "x", "\"]\" expected, but \"#\" found. pos 4"},
    {{"A= {"}, "A", "x", "\"while\" expected, but end of rule found. pos 3"},
    {{"A= {#B", "B= 'x'"}, "A", "x", "\"while\" expected, but \"#\" found. pos 4"},
    {{"A= {#B while", "B= 'x'"}, "A", "x", "String after while expected, but end of rule found. pos 11"},
    {{"A= {#B while x}", "B= 'x'"}, "A", "x", "String after while expected, but \"x\" found. pos 13"},
    {{"A= {#B while ','", "B= 'x'"}, "A", "x", "\"}\" or \"until\" expected, but end of rule found. pos 15"},
    {{"A= {#B while ',' ]", "B= 'x'"}, "A", "x", "\"}\" or \"until\" expected, but end of rule found. pos 15"},
    {{"A= {#B while ',' until", "B= 'x'"},
     "A",
     "x",
     "String or \"KeyWord\" expected after until, but end of rule found. pos 15"},
    {{"A= {#B while ',' until x}", "B= 'x'"},
     "A",
     "x",
     "String or \"KeyWord\" expected after until, but end of rule found. pos 15"},
    {{"A= {#B while ',' until KeyWord", "B= 'x'"}, "A", "x", "\"}\" expected, but end of rule found. pos 29"},
    {{"A= {#B while ',' until 'e' x", "B= 'x'"}, "A", "x", "\"}\" expected, but \"x\" found. pos 25"},
    {{"A= {#B}", "B= 'x'"}, "A", "x", "Unexpected command \"}\" pos 6"},
    {{"A= <"}, "A", "x", "\"except\" or Statement expected, but end of rule found. pos 3"},
    {{"A= < except"}, "A", "x", "Except string expected, but end of rule found. pos 10"},
    {{"A= < except x"}, "A", "x", "Except string expected, but \"x\" found. pos 12"},
    {{"A= < except 's'"}, "A", "x", "\"select\" word expected, but end of rule found. pos 14"},
    {{"A= < except 's' choose #B >"}, "A", "x", "\"select\" word expected, but \"choose\" found. pos 21"},
    {{"A= < except 's' select"}, "A", "x", "\"#SubConsruction\" expected, but end of rule found. pos 21"},
    {{"A= < x >"}, "A", "x", "\"#SubConsruction\" expected, but \"x\" found. pos 5"},
    {{"A= < #B or", "B= 'x'"}, "A", "x", "\"#SubConsruction\" expected, but end of rule found. pos 9"},
    {{"A= < #", "B= 'x'"}, "A", "x", "Sub construction name expected, but end of rule found. pos 5"},
    {{"A= < #B", "B= 'x'"}, "A", "x", "\"or\" or \">\" expected, but end of rule found. pos 6"},
    {{"A= < #B #C >", "B= 'x'"}, "A", "x", "\"or\" or \">\" expected, but \"#\" found. pos 8"},
    // The alternatives after the chosen one are still checked for their form.
    {{"A= < #B or #C or 'x' >", "B= 'x'", "C= 'y'"}, "A", "x", "\"#SubConsruction\" expected, but \"x\" found. pos 19"},
    // The tail of a repetition is read only after the first pass.
    {{"Names= {#VariableName while ',' until x}", "VariableName= (VariableName: wtWord)"},
     "Names",
     "a, b",
     "String or \"KeyWord\" expected after until, but end of rule found. pos 26"},
};

TEST_P(RuleInterpreter, EveryRuleErrorWithItsPosition) {
    TProbeParser p(GetParam());
    for (const auto& c : kRuleErrorCases) {
        SetRules(p, c.Rules);
        const std::string construction = c.Rules[0].substr(0, c.Rules[0].find('='));
        EXPECT_EQ(Check(p, c.Text, c.Start),
                  "PARSER ERROR: " + std::string(c.Result) + " in construction " + construction)
            << c.Rules[0];
    }
    // A quiet failure of the first pass ends the repetition before its
    // malformed tail is read.
    SetRules(p, {"A= [#R] 'x'", "R= {#B while ',' until x}", "B= 'y'"});
    EXPECT_EQ(Check(p, "x", "A"), "");
}

// Errors carry the numbers their messages show as fields: the line and
// column of a script error, the rule position of a rule error, none for a
// missing construction.
TEST_P(RuleInterpreter, ErrorsCarryTheirPlace) {
    TProbeParser p(GetParam());
    const struct {
        std::vector<std::string> Rules;  // none: the base rules
        const char* Start;
        const char* Text;
        const char* Message;
        int Line, Column, Position;
    } cases[] = {
        {{},
         "Unit",
         "unit Demo;\r\nbegin\r\n  a := Expression\r\n  b := Expression\r\nend.",
         "Error: \"End\" expected, but \"b\" found. (4:3)",
         4,
         3,
         42},
        {{}, "Program", "x", "PARSER ERROR: Construction \"Program\" not found.", 0, 0, 0},
        {{"A= {#B}", "B= 'x'"}, "A", "x", "PARSER ERROR: Unexpected command \"}\" pos 6 in construction A", 0, 0, 6},
    };
    for (const auto& c : cases) {
        if (c.Rules.empty()) p.SetDefaultTables();
        else SetRules(p, c.Rules);
        try {
            p.Parse(c.Text, c.Start);
            ADD_FAILURE() << c.Text << " matched";
        } catch (const EParseException& e) {
            EXPECT_EQ(e.what(), std::string(c.Message));
            EXPECT_EQ(e.Line, c.Line) << c.Message;
            EXPECT_EQ(e.Column, c.Column) << c.Message;
            EXPECT_EQ(e.Position, c.Position) << c.Message;
            EXPECT_EQ(e.HasPosition(), c.Line > 0) << c.Message;
        }
    }
}

TEST_P(RuleInterpreter, ListWordsLogsEveryWordWithItsKind) {
    TProbeParser p(GetParam());
    p.ListWords("x := 'it''s' + 12 * 3.5; // note");
    const std::vector<std::string> expected = {
        "\"x\" is wtWord",     "\":=\" is wtSymbol", "\"it's\" is wtString", "\"+\" is wtSymbol",
        "\"12\" is wtInteger", "\"*\" is wtSymbol",  "\"3.5\" is wtFloat",   "\";\" is wtSymbol",
    };
    ASSERT_EQ(p.Messages.Count(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(p.Messages[static_cast<int>(i)], expected[i]);

    p.ListWords("");
    EXPECT_EQ(p.Messages.Count(), 0);

    EXPECT_THROW(p.ListWords("a\t\x96 'open"), EParseException);
    ASSERT_EQ(p.Messages.Count(), 4);  // the lines before the error stay
    EXPECT_EQ(p.Messages[0], "\"a\" is wtWord");
    EXPECT_EQ(p.Messages[1], "\"\t\" is wtUnknown");
    EXPECT_EQ(p.Messages[2], "\"\x96\" is wtUnknown");
    EXPECT_EQ(p.Messages[3], "Error: End of string not found. (1:9)");
}

// Nesting past what scripts ever reach ends in a rule error, not a crash.
TEST_P(RuleInterpreter, DeepRecursionEndsInARuleError) {
    TProbeParser p(GetParam());
    const std::string tooDeep = "PARSER ERROR: Rules nested too deeply pos ";
    SetRules(p, {"A= #A 'x'"});
    EXPECT_EQ(Check(p, "x", "A"), tooDeep + "1 in construction A");
    EXPECT_EQ(p.Depth(), 0);
    SetRules(p, {"A= [#B] 'x'", "B= {#A while ','}"});
    EXPECT_TRUE(Check(p, "x", "A").starts_with(tooDeep));
    EXPECT_EQ(p.Depth(), 0);
    // A choice whose last alternative comes back to it without end.
    SetRules(p, {"A= < #B or #C >", "B= 'x'", "C= 'y' #A"});
    EXPECT_TRUE(Check(p, Repeat("y ", 100000) + "x", "A").starts_with(tooDeep));
    EXPECT_EQ(Check(p, Repeat("y ", 1000) + "x", "A"), "");
    EXPECT_EQ(p.Depth(), 0);
    // Nested optional parts inside one rule body.
    SetRules(p, {"A= " + Repeat("[", 100000) + "'x'" + Repeat("]", 100000)});
    EXPECT_TRUE(Check(p, "x", "A").starts_with(tooDeep));
    EXPECT_EQ(p.Depth(), 0);

    TProbeParser base(GetParam());
    const int n = 100000;
    const std::string blocks = "unit D; begin " + Repeat("begin ", n) + Repeat("end ", n) + "end.";
    EXPECT_TRUE(Check(base, blocks).starts_with(tooDeep));
    EXPECT_EQ(base.Depth(), 0);
    const std::string ifs = "unit D; begin " + Repeat("if Expression then ", n) + "x := Expression end.";
    EXPECT_TRUE(Check(base, ifs).starts_with(tooDeep));
    EXPECT_EQ(base.Depth(), 0);
    // The parser is whole after the error.
    EXPECT_EQ(Check(base, "unit D; begin end end."), "");
}

TEST_P(RuleInterpreter, ThousandNestingLevelsCheckNormally) {
    const int n = 1000;
    const std::string blocks =
        "unit D; begin " + Repeat("begin ", n) + "x := Expression" + Repeat(" end;", n) + " end.";
    const std::string ifs = "unit D; begin " + Repeat("if Expression then ", n) + "x := Expression" +
                            Repeat(" else Show(Expression)", n) + " end.";
    // A mistake at the bottom is still reported where it is.
    const std::string wrong = "unit D; begin " + Repeat("begin ", n) + "x := y" + Repeat(" end", n) + " end.";
    for (bool remembering : {false, true}) {  // remembered tries take more stack
        TProbeParser p(GetParam());
        p.RememberTries(remembering);
        EXPECT_EQ(Check(p, blocks), "");
        EXPECT_EQ(Check(p, ifs), "");
        EXPECT_EQ(Check(p, wrong),
                  "Error: \"Expression\" expected, but \"y\" found. (1:" + std::to_string(14 + 6 * n + 6) + ")");
        EXPECT_EQ(p.Depth(), 0);
    }
}

// Rules that retry the same constructions take exponential time unless the
// outcome of each try is remembered; the outcome stays the same.
TEST_P(RuleInterpreter, RetriedConstructionsAreRemembered) {
    const std::vector<std::string> rules = {"S= #T 'c'", "T= [#A] [#B]", "A= '(' #T ')' 'a'", "B= '(' #T ')' 'b'"};
    TProbeParser p(GetParam());
    SetRules(p, rules);
    EXPECT_EQ(Check(p, "(()a)b c", "S"), "");
    const int n = 300;  // 2^300 tries if nothing were remembered
    EXPECT_EQ(Check(p, Repeat("(", n) + Repeat(")b", n) + " c", "S"), "");
    EXPECT_EQ(Check(p, Repeat("(", n) + Repeat(")b", n) + " d", "S"),
              "Error: \"c\" expected, but \"d\" found. (1:" + std::to_string(3 * n + 2) + ")");
    EXPECT_EQ(p.Depth(), 0);

    // A remembered try is not reused where applying it would pass the
    // nesting limit: X nests 51 levels, reached first near the top, then
    // again close to the limit.
    const int k = TOrbParser::MaxRuleDepth - 10;
    for (bool always : {true, false}) {
        TProbeParser q(GetParam());
        q.RememberTries(always);
        SetRules(q, {"S= [#P] #W", "P= #X 'never'", "X= " + Repeat("[", 50) + "'x'" + Repeat("]", 50),
                     "W= " + Repeat("[", k) + "#X" + Repeat("]", k)});
        EXPECT_EQ(Check(q, "x", "S"), "PARSER ERROR: Rules nested too deeply pos 10 in construction X") << always;
    }
}

// A random rule body: mostly well formed elements, some of them garbled.
std::string RandomBody(std::mt19937& Random, int Depth = 0) {
    static const char* const names[] = {"A", "B", "C"};
    auto name = [&] { return std::string(names[Random() % 3]); };
    // Half the bodies start by consuming a word, so that not every check
    // ends at the nesting limit.
    std::string body = Random() % 2 ? " 'x'" : Random() % 2 ? " (V: wtWord)" : "";
    for (int i = 0, n = 1 + Random() % 3; i < n; ++i) {
        switch (Random() % (Depth > 1 ? 6 : 9)) {
            case 0: body += " 'x'"; break;
            case 1: body += " 'y'"; break;
            case 2: body += " #" + name(); break;
            case 3: body += " (V: wtWord)"; break;
            case 4: body += " lim"; break;
            case 5: body += " ','"; break;
            case 6: body += " [" + RandomBody(Random, Depth + 1) + "]"; break;
            case 7:
                body += " {#" + name() + " while ','" +
                        (Random() % 3 == 0 ? " until KeyWord"
                         : Random() % 2    ? " until 'end'"
                                           : "") +
                        "}";
                break;
            default:
                body += std::string(" <") + (Random() % 3 == 0 ? " except ';' select" : "") + " #" + name() + " or #" +
                        name() + (Random() % 2 ? " or #" + name() : "") + " >";
        }
    }
    if (Depth == 0 && Random() % 4 == 0 && !body.empty()) {
        const std::string garble = "#'()[]{}<>:$, x";
        const size_t at = Random() % body.size();
        if (Random() % 2) body.erase(at, 1);
        else body.insert(at, 1, garble[Random() % garble.size()]);
    }
    return body;
}

// Random rule texts and sources: every check ends in a match or in exactly
// one logged error that is also the raised one. A fixed number of cases from
// a fixed seed, so that a failure comes back on every run.
TEST_P(RuleInterpreter, RandomRulesAndSourcesEndInAMatchOrOneError) {
    const std::vector<std::string> sourceWords = {"x",   "x",  "y", "y", ",",  ",",  ";",       "begin", "end",
                                                  "'s'", "12", "(", ")", ":=", "\t", "//c\r\n", "\x96",  "function"};
    const unsigned seed = 20240611;
    std::mt19937 random(seed);
    // Two parsers, one remembering every try and one none, one compiling the
    // rules and one decoding them afresh: same outcome.
    TProbeParser p(GetParam()), q(!GetParam());
    p.RememberTries(true);
    q.RememberTries(false);
    for (int runs = 0; runs < 1000; ++runs) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", case " + std::to_string(runs));
        SetRules(p, {"A=" + RandomBody(random), "B=" + RandomBody(random), "C=" + RandomBody(random)});
        q.Rules.Assign(p.Rules);
        std::string text;
        for (int i = 0, n = random() % 12; i < n; ++i) text += sourceWords[random() % sourceWords.size()] + " ";
        if (random() % 20 == 0) text += "'open";
        const std::string result = Check(p, text, "A");
        ASSERT_TRUE(result.empty() || result.starts_with("Error: ") || result.starts_with("PARSER ERROR: "))
            << result << "\nrules: " << p.Rules.Text() << "text: " << text;
        ASSERT_EQ(Check(q, text, "A"), result) << "rules: " << p.Rules.Text() << "text: " << text;
        ASSERT_EQ(p.Depth(), 0);
    }
    // A parser that keeps what it learnt of the rules over several texts
    // gives what a fresh one gives for each.
    for (int runs = 0; runs < 100; ++runs) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", reuse case " + std::to_string(runs));
        SetRules(p, {"A=" + RandomBody(random), "B=" + RandomBody(random), "C=" + RandomBody(random)});
        for (int t = 0; t < 4; ++t) {
            std::string text;
            for (int i = 0, n = random() % 12; i < n; ++i) text += sourceWords[random() % sourceWords.size()] + " ";
            TProbeParser fresh(!GetParam());
            fresh.RememberTries(true);
            fresh.Rules.Assign(p.Rules);
            ASSERT_EQ(Check(p, text, "A"), Check(fresh, text, "A")) << "rules: " << p.Rules.Text() << "text: " << text;
        }
    }
    // The base rules mutated one character at a time, against a real script.
    const std::string script =
        "unit D; var a, b: Integer; begin a := Expression; if Expression then Show(Expression, "
        "Expression) else begin b := Expression end end.";
    const std::string alphabet = "#'()[]{}<>:;, $x";
    TProbeParser base(GetParam());
    for (int runs = 0; runs < 10000; ++runs) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", mutation " + std::to_string(runs));
        const int line = static_cast<int>(random() % base.Rules.Count());
        const std::string original = base.Rules[line];
        if (original.empty()) continue;
        std::string rule = original;
        rule[random() % rule.size()] = alphabet[random() % alphabet.size()];
        base.Rules.Put(line, rule);
        const std::string result = Check(base, script);
        ASSERT_TRUE(result.empty() || result.starts_with("Error: ") || result.starts_with("PARSER ERROR: "))
            << result << "\nrule: " << rule;
        ASSERT_EQ(base.Depth(), 0);
        base.Rules.Put(line, original);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, RuleInterpreter, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "Compiled" : "Decoded";
                         });

}  // namespace
