// Conversion of infix expressions into the postfix and prefix forms.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/platform/CodePage.h"

namespace orb {
namespace {

// The forms below are written with "␣" for each space, so that leading and
// trailing spaces can be seen.
std::string Spaces(std::string_view Shown) {
    static constexpr std::string_view kMark = "␣";
    std::string result;
    for (size_t i = 0; i < Shown.size();) {
        if (Shown.substr(i, kMark.size()) == kMark) {
            result += ' ';
            i += kMark.size();
        } else {
            result += Shown[i++];
        }
    }
    return result;
}

std::string Repeat(std::string_view Piece, int Count) {
    std::string result;
    result.reserve(Piece.size() * static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i) result += Piece;
    return result;
}

// A parser whose owner knows f and g as methods, and which records every
// name it is asked to identify.
class TTestParser : public TOrbParser {
public:
    TTestParser() : TOrbParser(nullptr) {
        OnMethodIdentification = [](const std::string& AName) { return AName == "f" || AName == "g"; };
    }
    bool IdentifyName(const std::string& Name, TNameKind& Kind) override {
        Identified.push_back(Name);
        return TOrbParser::IdentifyName(Name, Kind);
    }
    int Depth() const { return ConvertDepth; }
    using TOrbParser::ConvertToPrefix;
    using TOrbParser::ScansByDefault;

    std::vector<std::string> Identified;
};

class ConvertTest : public ::testing::Test {
protected:
    // Converts a whole text as a calculation does; EndPosition receives the
    // position after the last word consumed.
    std::string Convert(const std::string& Text, int* EndPosition = nullptr) {
        int position = 1;
        std::string output;
        Parser.ConvertExpression(Text, position, output, "", false);
        if (EndPosition) *EndPosition = position;
        return output;
    }

    // The prefix form as ConvertToPrefix writes it at once.
    std::string DirectPrefix(const std::string& Text, int* EndPosition = nullptr) {
        int position = 1;
        std::string prefix;
        Parser.ConvertToPrefix(Text, position, prefix);
        if (EndPosition) *EndPosition = position;
        return prefix;
    }

    // The line a failed conversion logs; it must be the only line and the
    // text of the raised exception.
    std::string ErrorOf(const std::string& Text) {
        Parser.Messages.Clear();
        try {
            Convert(Text);
        } catch (const EParseException& e) {
            EXPECT_EQ(Parser.Messages.Count(), 1) << Text;
            EXPECT_EQ(Parser.Messages.Text(), std::string(e.what()) + "\r\n") << Text;
            EXPECT_EQ(Parser.Depth(), 0) << "nesting count not restored after " << Text;
            return e.what();
        }
        ADD_FAILURE() << "no error for " << Text;
        return {};
    }

    TTestParser Parser;
};

struct TFormsCase {
    const char* Infix;
    const char* Postfix;  // with ␣ for spaces
    const char* Prefix;
};

TEST_F(ConvertTest, ProducesPostfixAndPrefixForms) {
    const TFormsCase cases[] = {
        {"1+2*3", "␣1␣2␣3␣2,*␣2,+", "+␣,␣2␣*␣,␣2␣3␣2␣1␣"},
        {"(1+2)*3", "␣1␣2␣2,+␣3␣2,*", "*␣,␣2␣3␣+␣,␣2␣2␣1␣"},
        {"1+2*3+4", "␣1␣2␣3␣2,*␣2,+␣4␣2,+", "+␣,␣2␣4␣+␣,␣2␣*␣,␣2␣3␣2␣1␣"},
        {"2^3^2", "␣2␣3␣2,^␣2␣2,^", "^␣,␣2␣2␣^␣,␣2␣3␣2␣"},
        {"-2^2", "␣2␣1,-␣2␣2,^", "^␣,␣2␣2␣-␣,␣1␣2␣"},
        {"-(1+2)", "␣1␣2␣2,+␣1,-", "-␣,␣1␣+␣,␣2␣2␣1␣"},
        {"not true or false", "␣0,true␣1,not␣0,false␣2,or", "or␣,␣2␣false␣,␣0␣not␣,␣1␣true␣,␣0␣"},
        {"1 < 2 = true", "␣1␣2␣2,<␣0,true␣2,=", "=␣,␣2␣true␣,␣0␣<␣,␣2␣2␣1␣"},
        {"f(1,2)", "␣2␣1␣2,f", "f␣,␣2␣1␣2␣"},
        {"f(1+2, 3)", "␣3␣1␣2␣2,+␣2,f", "f␣,␣2␣+␣,␣2␣2␣1␣3␣"},
        {"f(g(1), 2)", "␣2␣1␣1,g␣2,f", "f␣,␣2␣g␣,␣1␣1␣2␣"},
        {"g()", "␣0,g", "g␣,␣0␣"},
        {"g", "␣0,g", "g␣,␣0␣"},
        {"-f(1)", "␣1␣1,f␣1,-", "-␣,␣1␣f␣,␣1␣1␣"},
        {"'a'+'b'", "␣'a'␣'b'␣2,+", "+␣,␣2␣'b'␣'a'␣"},
        {"1.5*2", "␣1.5␣2␣2,*", "*␣,␣2␣2␣1.5␣"},
        {"a = b", "␣a␣b␣2,=", "=␣,␣2␣b␣a␣"},
        {"x", "␣x", "x␣"},
        // A comma ends an argument although it follows a higher operator.
        {"f(1+2*3, 4)", "␣4␣1␣2␣3␣2,*␣2,+␣2,f", "f␣,␣2␣+␣,␣2␣*␣,␣2␣3␣2␣1␣4␣"},
        // Strings are operands whatever they hold.
        {"'end'", "␣'end'", "'end'␣"},
        {"'it''s'", "␣'it''s'", "'it''s'␣"},
        // Constants take an argument list like methods.
        {"true(5)", "␣5␣1,true", "true␣,␣1␣5␣"},
        {"f (1)", "␣1␣1,f", "f␣,␣1␣1␣"},
        {"f //note\r\n(1)", "␣1␣1,f", "f␣,␣1␣1␣"},
        // Arguments come last first, also when they are lists themselves.
        {"f(1, 2+3, g(4, 5))", "␣5␣4␣2,g␣2␣3␣2,+␣1␣3,f", "f␣,␣3␣1␣+␣,␣2␣3␣2␣g␣,␣2␣4␣5␣"},
        {"f(g(1, 'a,b'), (2))", "␣2␣'a,b'␣1␣2,g␣2,f", "f␣,␣2␣g␣,␣2␣1␣'a,b'␣2␣"},
        {"f(g(f(1, 2)), 3, g(4, f(5, 6)))", "␣6␣5␣2,f␣4␣2,g␣3␣2␣1␣2,f␣1,g␣3,f",
         "f␣,␣3␣g␣,␣1␣f␣,␣2␣1␣2␣3␣g␣,␣2␣4␣f␣,␣2␣5␣6␣"},
        // A comment that holds a bracket opens no argument list.
        {"f //(", "␣0,f", "f␣,␣0␣"},
        // Operators and names keep their case; unary binds before any operator.
        {"NOT a = b", "␣a␣1,NOT␣b␣2,=", "=␣,␣2␣b␣NOT␣,␣1␣a␣"},
        {"1 - -2 * 3", "␣1␣2␣1,-␣3␣2,*␣2,-", "-␣,␣2␣*␣,␣2␣3␣-␣,␣1␣2␣1␣"},
        {"1 or 2 + 3 * 4 + 5", "␣1␣2␣3␣4␣2,*␣2,+␣5␣2,+␣2,or", "or␣,␣2␣+␣,␣2␣5␣+␣,␣2␣*␣,␣2␣4␣3␣2␣1␣"},
    };
    for (const auto& c : cases) {
        const std::string postfix = Convert(c.Infix);
        EXPECT_EQ(postfix, Spaces(c.Postfix)) << c.Infix;
        EXPECT_EQ(Parser.ReverseWords(postfix), Spaces(c.Prefix)) << c.Infix;
        EXPECT_EQ(DirectPrefix(c.Infix), Spaces(c.Prefix)) << c.Infix;
    }
    EXPECT_EQ(Parser.Messages.Count(), 0);
}

// Reading powers: ^ groups from the right and binds more tightly than a
// unary operator before its left operand; the written prefix form is still
// what ReverseWords makes of the postfix form.
TEST_F(ConvertTest, ReadsPowersFromTheRightAndAboveALeadingMinus) {
    const TFormsCase cases[] = {
        {"2^3^2", "␣2␣3␣2␣2,^␣2,^", "^␣,␣2␣^␣,␣2␣2␣3␣2␣"},
        {"-3^2", "␣3␣2␣2,^␣1,-", "-␣,␣1␣^␣,␣2␣2␣3␣"},
        {"(-3)^2", "␣3␣1,-␣2␣2,^", "^␣,␣2␣2␣-␣,␣1␣3␣"},
        {"-2^2^3", "␣2␣2␣3␣2,^␣2,^␣1,-", "-␣,␣1␣^␣,␣2␣^␣,␣2␣3␣2␣2␣"},
        {"2^-1", "␣2␣1␣1,-␣2,^", "^␣,␣2␣-␣,␣1␣1␣2␣"},
        {"2^-3^2", "␣2␣3␣2␣2,^␣1,-␣2,^", "^␣,␣2␣-␣,␣1␣^␣,␣2␣2␣3␣2␣"},
        {"-f(1)^2*3", "␣1␣1,f␣2␣2,^␣1,-␣3␣2,*", "*␣,␣2␣3␣-␣,␣1␣^␣,␣2␣2␣f␣,␣1␣1␣"},
        {"not a^b or c", "␣a␣b␣2,^␣1,not␣c␣2,or", "or␣,␣2␣c␣not␣,␣1␣^␣,␣2␣b␣a␣"},
        {"1+2^3*4", "␣1␣2␣3␣2,^␣4␣2,*␣2,+", "+␣,␣2␣*␣,␣2␣4␣^␣,␣2␣3␣2␣1␣"},
        {"f(-2^2, 3)", "␣3␣2␣2␣2,^␣1,-␣2,f", "f␣,␣2␣-␣,␣1␣^␣,␣2␣2␣2␣3␣"},
    };
    Parser.Reading.Powers = true;
    for (const auto& c : cases) {
        const std::string postfix = Convert(c.Infix);
        EXPECT_EQ(postfix, Spaces(c.Postfix)) << c.Infix;
        EXPECT_EQ(Parser.ReverseWords(postfix), Spaces(c.Prefix)) << c.Infix;
        EXPECT_EQ(DirectPrefix(c.Infix), Spaces(c.Prefix)) << c.Infix;
    }
    EXPECT_EQ(ErrorOf("-2^"), "Error: Operand expected (1:3)");
    EXPECT_EQ(ErrorOf("-2^3 4"), "Error: Operation expected (1:4)");
    EXPECT_EQ(Parser.Messages.Count(), 1);
}

// Written at once, the prefix form is what ReverseWords makes of the postfix
// form. A number that ends in its point (only at the end of a text) is
// written with a 0 after the point, so that it reads back as one word.
// Errors and the end position are those of the conversion.
TEST_F(ConvertTest, WritesThePrefixFormAtOnceAsReverseWordsMakesIt) {
    const struct {
        const char* Infix;
        const char* Outcome;  // the prefix form, or the error
        int EndPosition;
    } cases[] = {
        {"1.", "1.0␣", 3},
        {"12.5.", "12.5.0␣", 6},
        {"2*1.", "*␣,␣2␣1.0␣2␣", 5},
        {"-1.", "-␣,␣1␣1.0␣", 4},
        {"f(1, 'it''s', g(2.5, 'a b'))", "f␣,␣3␣1␣'it''s'␣g␣,␣2␣2.5␣'a b'␣", 29},
        {"1 + 2 then 3.", "+␣,␣2␣2␣1␣", 6},
        {"(1.)", "Error: Operation expected (1:2)", 0},
        {"f(1, 2", "Error: Unexpected end of file (1:4)", 0},
    };
    const auto outcome = [&](auto Convert, int& End) -> std::string {
        Parser.Messages.Clear();
        try {
            return Convert(End);
        } catch (const EParseException& e) {
            EXPECT_EQ(Parser.Messages.Text(), std::string(e.what()) + "\r\n");
            End = 0;
            return e.what();
        }
    };
    for (const auto& c : cases) {
        int classicEnd = -1, directEnd = -1;
        const std::string classic =
            outcome([&](int& End) { return Parser.ReverseWords(Convert(c.Infix, &End)); }, classicEnd);
        const std::string direct = outcome([&](int& End) { return DirectPrefix(c.Infix, &End); }, directEnd);
        EXPECT_EQ(direct, Spaces(c.Outcome)) << c.Infix;
        EXPECT_EQ(classic, direct) << c.Infix;
        EXPECT_EQ(directEnd, c.EndPosition) << c.Infix;
        EXPECT_EQ(classicEnd, directEnd) << c.Infix;
    }
}

// An owner's handler may convert another text with the same parser while a
// prefix form is being written: that conversion gives its postfix form.
TEST_F(ConvertTest, ConversionsInsideADirectOneKeepTheirOwnForm) {
    std::vector<std::string> inner;
    Parser.OnMethodIdentification = [&](const std::string& AName) {
        if (AName == "g") return true;
        int position = 1;
        std::string postfix;
        Parser.ConvertExpression("2*g(3, 4)", position, postfix, "", false);
        inner.push_back(postfix);
        return AName == "f";
    };
    EXPECT_EQ(DirectPrefix("f(1, 2) - 5."), Spaces("-␣,␣2␣5.0␣f␣,␣2␣1␣2␣"));
    const std::vector<std::string> expected = {Spaces("␣2␣4␣3␣2,g␣2,*")};
    EXPECT_EQ(inner, expected);
}

TEST_F(ConvertTest, TellsWhenTheScannerIsSetOtherwise) {
    EXPECT_TRUE(Parser.ScansByDefault());
    const std::vector<std::function<void(TOrbParser&)>> changes = {
        [](TOrbParser& P) { P.DigitChars.Include('x'); },     [](TOrbParser& P) { P.NumberChars.Exclude('.'); },
        [](TOrbParser& P) { P.WordStartChars.Include('$'); }, [](TOrbParser& P) { P.WordChars.Include('.'); },
        [](TOrbParser& P) { P.SymbolChars.Exclude(','); },    [](TOrbParser& P) { P.MultiSymbols += ",+ "; },
        [](TOrbParser& P) { P.SkipComments = false; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i](Parser);
        EXPECT_FALSE(Parser.ScansByDefault()) << "change " << i;
        Parser.SetDefaultCharSets();
        Parser.SkipComments = true;
        EXPECT_TRUE(Parser.ScansByDefault()) << "change " << i;
    }
}

TEST_F(ConvertTest, FollowsEveryChangeOfThePriorityLevels) {
    const std::string text = "1+2*3";
    EXPECT_EQ(Convert(text), Spaces("␣1␣2␣3␣2,*␣2,+"));
    Parser.PriorityLevels.Put(2, " * / ");
    Parser.PriorityLevels.Put(3, " + - ");
    EXPECT_EQ(Convert(text), Spaces("␣1␣2␣2,+␣3␣2,*"));
    Parser.SetDefaultTables();
    EXPECT_EQ(Convert(text), Spaces("␣1␣2␣3␣2,*␣2,+"));
    TStringList swapped;  // made by as many changes as the parser's own list
    while (swapped.ChangeCount() + 5 < Parser.PriorityLevels.ChangeCount()) swapped.Clear();
    for (const char* line : {" or and not xor ", " > < = <> >= <= ", " * / ", " + - ", " ^ "}) swapped.Add(line);
    Parser.PriorityLevels = swapped;
    EXPECT_EQ(Convert(text), Spaces("␣1␣2␣2,+␣3␣2,*"));
    Parser.PriorityLevels.Clear();  // no levels: every operator closes the one before
    EXPECT_EQ(Convert("1+2*3^4"), Spaces("␣1␣2␣2,+␣3␣2,*␣4␣2,^"));
}

// What the conversion remembers of the word lists holds only while they
// and the code page stay as they were.
TEST_F(ConvertTest, FollowsEveryChangeOfTheWordLists) {
    EXPECT_EQ(Convert("-1+(2)"), Spaces("␣1␣1,-␣2␣2,+"));
    Parser.Operations.replace(Parser.Operations.find(" + "), 3, " # ");  // edited in place
    EXPECT_EQ(ErrorOf("-1+(2)"), "Error: Operation expected (1:2)");
    EXPECT_EQ(Convert("1#2"), Spaces("␣1␣2␣2,#"));
    Parser.Brackets = " ( ] ";
    EXPECT_EQ(Convert("(1#2]#3"), Spaces("␣1␣2␣2,#␣3␣2,#"));
    Parser.UnaryOperations = " not ";
    EXPECT_EQ(ErrorOf("-1"), "Error: Operand expected (1:0)");
    Parser.Keywords += "1 ";
    EXPECT_EQ(ErrorOf("2#1"), "Error: Operand expected (1:2)");
    Parser.SetDefaultTables();
    EXPECT_EQ(Convert("-1+(2)"), Spaces("␣1␣1,-␣2␣2,+"));

    // Final sigma is the small letter of the capital sigma in Windows-1253
    // only; in Windows-1252 the same byte is an o with grave accent.
    const std::string sigma = "\xD3", finalSigma = "\xF2";
    Parser.Operations += sigma + " " + finalSigma + " ";
    Parser.PriorityLevels.Add(" " + sigma + " ");
    const std::string text = "1 " + finalSigma + " 2*3";
    {
        TCodePageScope greek(1253);
        EXPECT_EQ(Convert(text), Spaces("␣1␣2␣2," + finalSigma + "␣3␣2,*"));
    }
    {
        TCodePageScope western(1252);
        EXPECT_EQ(Convert(text), Spaces("␣1␣2␣3␣2,*␣2," + finalSigma));
    }
    Parser.Operations = " + - * / ^ > < = <> >= <= or and not xor " + sigma + " ";
    {
        TCodePageScope greek(1253);
        EXPECT_EQ(Convert(text), Spaces("␣1␣2␣2," + finalSigma + "␣3␣2,*"));
    }
    {
        TCodePageScope western(1252);
        EXPECT_EQ(ErrorOf(text), "Error: Operation expected (1:1)");
    }
}

TEST_F(ConvertTest, StopsBeforeWhatEndsTheExpression) {
    // The caller decides about the rest; the position is after the last
    // word consumed, before any blanks.
    const struct {
        const char* Infix;
        const char* Postfix;
        int EndPosition;
    } cases[] = {
        {"1 + 2 then", "␣1␣2␣2,+", 6}, {"1 ) 2", "␣1", 2},     {"1*2, 3", "␣1␣2␣2,*", 4},
        {"f(1) end", "␣1␣1,f", 5},     {"1 // note", "␣1", 2},
    };
    for (const auto& c : cases) {
        int end = 0;
        EXPECT_EQ(Convert(c.Infix, &end), Spaces(c.Postfix)) << c.Infix;
        EXPECT_EQ(end, c.EndPosition) << c.Infix;
    }
}

TEST_F(ConvertTest, ReportsMalformedExpressions) {
    const struct {
        const char* Infix;
        const char* Logged;
    } cases[] = {
        {"", "Error: Operand expected (1:0)"},
        {"1 2", "Error: Operation expected (1:1)"},
        {"1+", "Error: Operand expected (1:2)"},
        {"- - 2", "Error: Operand expected (1:1)"},
        {"not not true", "Error: Operand expected (1:3)"},
        {"()", "Error: Operand expected (1:1)"},
        {"(1+2", "Error: Closing bracket expected (1:4)"},
        {"(1 then", "Error: Closing bracket expected (1:2)"},
        {"(1, 2)", "Error: Operation expected (1:2)"},
        {"f(1", "Error: Unexpected end of file (1:2)"},
        {"f(1 2)", "Error: Operation expected (1:3)"},
        {"f(1 then", "Error: \",\" expected, but \"then\" found (1:2)"},
        {"* 2", "Error: Operand expected (1:0)"},
        {"-", "Error: Operand expected (1:1)"},
        {"(1+)", "Error: Operand expected (1:3)"},
        {"1 (2)", "Error: Operation expected (1:1)"},
        {"f(", "Error: Operand expected (1:2)"},
        {"f(1,", "Error: Operand expected (1:4)"},
        {"f(1, 2", "Error: Unexpected end of file (1:4)"},
        {"1 +\r\n  * 2", "Error: Operand expected (1:3)"},
        {"1 +\r\n2 3", "Error: Operation expected (2:1)"},
        // A name the owner does not know is a plain operand.
        {"x(1)", "Error: Operation expected (1:1)"},
        // Only the symbols open, separate and close an argument list, not
        // strings that hold them.
        {"f '(' 1)", "Error: Operation expected (1:1)"},
        {"f(')'", "Error: Unexpected end of file (1:2)"},
        // Scanner errors pass through unchanged.
        {"1 + 'abc", "Error: End of string not found. (1:8)"},
        {"f(1, 'a\r\n')", "Error: End of string not found. (1:7)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.Infix), c.Logged) << c.Infix;
}

TEST_F(ConvertTest, AsksForEveryWordOperandOnce) {
    Convert("a + f(b, a) * not c and true or 1 > 'd'");
    const std::vector<std::string> expected = {"a", "f", "b", "a", "c", "true"};
    EXPECT_EQ(Parser.Identified, expected);
}

// A random expression of calls, brackets and unary minus, with the postfix
// form built from its structure: the arguments of a call last first.
struct TGenerated {
    std::string Infix;
    std::string Postfix;
};

TGenerated Generate(std::mt19937& Random, int Depth) {
    switch (Depth <= 0 ? 0 : Random() % 4) {
        case 0: {
            const std::string number = std::to_string(Random() % 100);
            return {number, " " + number};
        }
        case 1: {
            const std::string name = Random() % 2 ? "f" : "g";
            const int count = static_cast<int>(Random() % 4);
            TGenerated call{name + "(", ""};
            for (int i = 0; i < count; ++i) {
                TGenerated argument = Generate(Random, Depth - 1);
                call.Infix += (i ? ", " : "") + argument.Infix;
                call.Postfix.insert(0, argument.Postfix);
            }
            call.Infix += ")";
            call.Postfix += " " + std::to_string(count) + "," + name;
            return call;
        }
        case 2: {
            const TGenerated left = Generate(Random, Depth - 1), right = Generate(Random, Depth - 1);
            return {"(" + left.Infix + "+" + right.Infix + ")", left.Postfix + right.Postfix + " 2,+"};
        }
        default: {
            const TGenerated operand = Generate(Random, Depth - 1);
            return {"-(" + operand.Infix + ")", operand.Postfix + " 1,-"};
        }
    }
}

TEST_F(ConvertTest, MatchesTheStructureOfRandomNestedCalls) {
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        const TGenerated expression = Generate(random, 1 + round % 7);
        ASSERT_EQ(Convert(expression.Infix), expression.Postfix) << expression.Infix;
    }
}

// ---- nesting ----

TEST_F(ConvertTest, AcceptsNestingUpToTheLimit) {
    const int n = TOrbParser::MaxConvertDepth - 1;
    EXPECT_EQ(Convert(Repeat("(", n) + "1" + Repeat(")", n)), " 1");
    EXPECT_EQ(Convert(Repeat("-(", n) + "1" + Repeat(")", n)), " 1" + Repeat(" 1,-", n));
    EXPECT_EQ(Convert(Repeat("f(", n) + "1" + Repeat(")", n)), " 1" + Repeat(" 1,f", n));
    EXPECT_EQ(Parser.Depth(), 0);
}

TEST_F(ConvertTest, RefusesNestingPastTheLimitWhereItIsCrossed) {
    const int n = TOrbParser::MaxConvertDepth;
    const std::string column = std::to_string(n);
    EXPECT_EQ(ErrorOf(Repeat("(", n) + "1" + Repeat(")", n)), "Error: Expression nested too deeply (1:" + column + ")");
    EXPECT_EQ(ErrorOf(Repeat("f(", n) + "1" + Repeat(")", n)),
              "Error: Expression nested too deeply (1:" + std::to_string(2 * n) + ")");
    // Far deeper texts end the same way, long before their end.
    EXPECT_EQ(ErrorOf(Repeat("(", 100000) + "1" + Repeat(")", 100000)),
              "Error: Expression nested too deeply (1:" + column + ")");
    EXPECT_EQ(ErrorOf(Repeat("(", 100000)), "Error: Expression nested too deeply (1:" + column + ")");
}

TEST_F(ConvertTest, CountsNestingAcrossReentrantConversions) {
    // An owner that converts another text while it is asked about a name,
    // as user-defined functions do when they calculate their bodies.
    const int inner = TOrbParser::MaxConvertDepth - 3;  // fits when alone
    const std::string innerText = Repeat("(", inner) + "1" + Repeat(")", inner);
    std::string innerError;
    Parser.OnMethodIdentification = [&](const std::string&) {
        try {
            Convert(innerText);
        } catch (const EParseException& e) {
            innerError = e.what();
        }
        return false;
    };
    Parser.Messages.Clear();
    EXPECT_EQ(Convert("((x))"), " x");  // three levels deep at x
    EXPECT_EQ(innerError, "Error: Expression nested too deeply (1:" + std::to_string(inner) + ")");
    EXPECT_EQ(Parser.Depth(), 0);

    Parser.OnMethodIdentification = nullptr;
    EXPECT_EQ(Convert(innerText), " 1");
}

TEST_F(ConvertTest, ArgumentListsOfReentrantConversionsStayApart) {
    // The owner converts a text with calls of its own while the outer
    // conversion is inside an argument list.
    std::string innerPostfix;
    Parser.OnMethodIdentification = [&](const std::string& AName) {
        if (AName == "x") innerPostfix = Convert("g(3, g(4, 5), 6)");
        return AName == "f" || AName == "g";
    };
    EXPECT_EQ(Convert("f(1, g(x, 7), 2)"), " 2 7 x 2,g 1 3,f");
    EXPECT_EQ(innerPostfix, " 6 5 4 2,g 3 3,g");
}

// The deepest accepted nesting must stay far inside the 8 MB stack of a main
// thread: it is converted here on a thread with half of that.
TEST_F(ConvertTest, DeepestNestingFitsInHalfAMainThreadStack) {
    struct TJob {
        TTestParser* Parser;
        std::string Text;
        std::string Output;
        bool Failed = false;
    };
    const int n = TOrbParser::MaxConvertDepth - 1;
    // "1+2*-(" nests twice: once for the rise to "*", once for the bracket.
    const std::pair<const char*, int> shapes[] = {{"(", n}, {"f(", n}, {"1+2*-(", n / 2}};
    for (const auto& [open, count] : shapes) {
        TJob job{&Parser, Repeat(open, count) + "1" + Repeat(")", count), {}};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 4 * 1024 * 1024);
        pthread_t thread;
        const auto run = [](void* Arg) -> void* {
            auto* j = static_cast<TJob*>(Arg);
            try {
                int position = 1;
                j->Parser->ConvertExpression(j->Text, position, j->Output, "", false);
            } catch (...) {
                j->Failed = true;
            }
            return nullptr;
        };
        ASSERT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
        EXPECT_FALSE(job.Failed) << open;
        EXPECT_FALSE(job.Output.empty()) << open;
    }
}

// ---- large and hostile texts ----

TEST_F(ConvertTest, ConvertsLongSumsAndArgumentLists) {
    const int n = 100000;
    std::string sum = "1";
    for (int i = 2; i <= n; ++i) sum += "+" + std::to_string(i);
    const std::string postfix = Convert(sum);
    EXPECT_EQ(postfix.substr(0, 13), " 1 2 2,+ 3 2,");
    EXPECT_EQ(postfix.substr(postfix.size() - 11), " 100000 2,+");
    const std::string prefix = Parser.ReverseWords(postfix);
    EXPECT_EQ(prefix.substr(0, 14), "+ , 2 100000 +");
    EXPECT_EQ(prefix.substr(prefix.size() - 4), "2 1 ");

    std::string call = "f(1";
    for (int i = 2; i <= n; ++i) call += ", " + std::to_string(i);
    const std::string items = Convert(call + ")");
    EXPECT_EQ(items.substr(0, 15), " 100000 99999 9");
    EXPECT_EQ(items.substr(items.size() - 13), " 2 1 100000,f");
}

TEST_F(ConvertTest, EndsHostileTextsWithResultOrPositionedError) {
    std::mt19937 random(20240521);
    std::vector<std::string> texts = {
        Repeat(",", 1000000),         "f(" + Repeat(",", 1000000) + ")",
        "f(1" + Repeat(",1", 500000), Repeat("-", 1000000) + "1",
        Repeat("'", 1000001),
    };
    std::string bytes(10 * 1024 * 1024, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    texts.push_back(bytes);
    for (char& c : bytes) c = "()f, -+*1'x\r\n"[random() % 13];
    texts.push_back(bytes);
    for (const auto& text : texts) {
        Parser.Messages.Clear();
        try {
            Parser.ReverseWords(Convert(text));
            EXPECT_EQ(Parser.Messages.Count(), 0);
        } catch (const EParseException& e) {
            ASSERT_EQ(Parser.Messages.Count(), 1);
            EXPECT_EQ(Parser.Messages[0], e.what());
            EXPECT_TRUE(std::string_view(e.what()).starts_with("Error: ")) << e.what();
        }
        EXPECT_EQ(Parser.Depth(), 0);
    }
}

TEST_F(ConvertTest, PrefixFormKeepsEveryWordOfRandomExpressions) {
    // Whatever converts, its prefix form holds the same words in reverse.
    std::mt19937 random(7);
    const char* pieces[] = {"1", "2.5", "x",   "f",  "g",  "(",      ")",    ",", "+",   "-",
                            "*", "^",   "not", "or", "<=", "'a''b'", "true", " ", "then"};
    int converted = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int i = random() % 12; i >= 0; --i) text += pieces[random() % std::size(pieces)];
        std::string postfix;
        try {
            postfix = Convert(text);
        } catch (const EParseException&) {
            continue;
        }
        ++converted;
        std::vector<std::string> forward, backward;
        TWordType type;
        std::string word;
        for (int p = 1; Parser.GetWord(postfix, p, type, word);) forward.push_back(word);
        const std::string prefix = Parser.ReverseWords(postfix);
        for (int p = 1; Parser.GetWord(prefix, p, type, word);) backward.insert(backward.begin(), word);
        ASSERT_EQ(forward, backward) << text;
    }
    EXPECT_GT(converted, 100);
}

TEST_F(ConvertTest, WritesThePrefixFormAtOnceForRandomExpressions) {
    // The same prefix form, end position or error as the conversion into the
    // postfix form and ReverseWords give.
    std::mt19937 random(11);
    const char* pieces[] = {"1", "2.5", "3.",  "x",  "f",  "g",      "(",    ")", ",",    "+",      "-",
                            "*", "^",   "not", "or", "<=", "'a''b'", "true", " ", "then", "//c\r\n"};
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int i = random() % 12; i >= 0; --i) text += pieces[random() % std::size(pieces)];
        std::string classic, direct;
        int classicEnd = 0, directEnd = 0;
        try {
            classic = Parser.ReverseWords(Convert(text, &classicEnd));
        } catch (const EParseException& e) {
            classic = e.what();
        }
        try {
            direct = DirectPrefix(text, &directEnd);
        } catch (const EParseException& e) {
            direct = e.what();
        }
        ASSERT_EQ(direct, classic) << text;
        ASSERT_EQ(directEnd, classicEnd) << text;
        ASSERT_EQ(Parser.Depth(), 0);
    }
}

}  // namespace
}  // namespace orb
