/*
 * Checks how TOrbStringList cuts its lines into scripts at separator lines, and how
 * TOrbCmStringList holds one list. Each case gives lines, a separator and the scripts expected.
 * The tests compare ScriptCount, GetScript for every index, GetScript(-1) against the whole
 * Text(), and the error raised for indexes outside the range. A descendant that replaces the
 * virtual ScriptCount shows that GetScript's range follows it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/text/OrbCmStList.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {
namespace {

struct Case {
    const char* title;
    std::vector<std::string> lines;
    std::string separator;
    std::vector<std::string> scripts;
};

TOrbStringList Make(const Case& c) {
    TOrbStringList list;
    for (const std::string& line : c.lines) list.Add(line);
    list.Separator = c.separator;
    return list;
}

// A line ends a script when, trimmed of blanks and controls, it equals the separator ignoring
// case. Lines inside a script are joined by CR LF, with none after the last. With no separator,
// the one script is Text(), which ends each line with CR LF. A separator of "END " matches no
// trimmed line, so the lines "a" and "END" form one script, "a" CR LF "END".
const Case kCases[] = {
    {"no separator: the whole text", {"a", "b"}, "", {"a\r\nb\r\n"}},
    {"no separator, only empty lines", {"", "", ""}, "", {}},
    {"blank separator counts as none", {"a", "   "}, "   ", {"a\r\n   \r\n"}},
    {"simple", {"a", "END", "b"}, "END", {"a", "b"}},
    {"ignores case", {"a", "b", "end", "c"}, "END", {"a\r\nb", "c"}},
    {"trims the line", {"a", "  END ", "b"}, "END", {"a", "b"}},
    {"trims tabs and controls too", {"a", "\tEnd\r", "b"}, "END", {"a", "b"}},
    {"empty runs take no index", {"END", "a", "END", "END", "b", "END"}, "END", {"a", "b"}},
    {"runs without content take no index", {"a", "END", "", "   ", "END", "b"}, "END", {"a", "b"}},
    {"empty lines stay inside a script", {"", "a", "", "END"}, "END", {"\r\na\r\n"}},
    {"separator is not trimmed", {"a", "END"}, "END ", {"a\r\nEND"}},
    {"Cyrillic separator ignoring case", {"a", "\xEA\xEE\xED\xE5\xF6", "b"}, "\xCA\xCE\xCD\xC5\xD6", {"a", "b"}},
    {"a tab is content", {"\t", "END", " "}, "END", {"\t"}},
    {"empty list", {}, "END", {}},
    {"empty list, no separator", {}, "", {}},
};

TEST(TOrbStringList, ScriptsOfEveryCase) {
    for (const Case& c : kCases) {
        const TOrbStringList list = Make(c);
        ASSERT_EQ(list.ScriptCount(), static_cast<int>(c.scripts.size())) << c.title;
        for (size_t i = 0; i < c.scripts.size(); ++i)
            EXPECT_EQ(list.GetScript(static_cast<int>(i)), c.scripts[i]) << c.title << ", script " << i;
        // Index -1 returns the whole text in every case.
        EXPECT_EQ(list.GetScript(-1), list.Text()) << c.title;
    }
}

// Under UTF-8 a separator matches by case folding, whatever the lengths.
TEST(TOrbStringList, Utf8SeparatorIgnoresCase) {
    // The Kelvin sign is three bytes in UTF-8 against one for 'k', yet a line starting with it
    // still matches "key".
    TCodePageScope utf8(65001);
    const Case cases[] = {
        {"Greek", {"a", "  τέλος", "b"}, "ΤΈΛΟΣ", {"a", "b"}},
        {"Kelvin sign", {"a", "\u212Aey", "b"}, "key", {"a", "b"}},
        {"no match", {"a", "Ende", "b"}, "ENDE!", {"a\r\nEnde\r\nb"}},
    };
    for (const Case& c : cases) {
        const TOrbStringList list = Make(c);
        ASSERT_EQ(list.ScriptCount(), static_cast<int>(c.scripts.size())) << c.title;
        for (size_t i = 0; i < c.scripts.size(); ++i)
            EXPECT_EQ(list.GetScript(static_cast<int>(i)), c.scripts[i]) << c.title << ", script " << i;
    }
}

// Returns the message GetScript raises for index, or "no exception" when the call returns.
std::string OutOfRangeMessage(const TOrbStringList& list, int index) {
    try {
        list.GetScript(index);
    } catch (const Exception& e) {
        return e.what();
    }
    return "no exception";
}

TEST(TOrbStringList, IndexOutOfRangeRaisesAndChangesNothing) {
    for (const Case& c : kCases) {
        const TOrbStringList list = Make(c);
        const int count = list.ScriptCount();
        // The first index past the last script and -2 are both refused, while -1 is not. The
        // message names the index, and the lines stay as they were.
        EXPECT_EQ(OutOfRangeMessage(list, count), "Script index out of range (" + std::to_string(count) + ")")
            << c.title;
        EXPECT_EQ(OutOfRangeMessage(list, -2), "Script index out of range (-2)") << c.title;
        EXPECT_EQ(list.Count(), static_cast<int>(c.lines.size()));
    }
    TOrbStringList list;
    EXPECT_EQ(list.Separator, "");
    EXPECT_EQ(list.GetScript(-1), "");
    // INT32_MIN appears in full in the message.
    EXPECT_EQ(OutOfRangeMessage(list, INT32_MIN), "Script index out of range (-2147483648)");
}

// A descendant may replace the count; GetScript asks the virtual one.
class TCappedList : public TOrbStringList {
public:
    int ScriptCount() const override { return 1; }
};

TEST(TOrbStringList, GetScriptAsksTheVirtualCount) {
    TCappedList list;
    list.Add("a");
    list.Add("END");
    list.Add("b");
    list.Separator = "END";
    EXPECT_EQ(list.GetScript(0), "a");
    // The three lines with separator END hold two scripts, but the capped count makes index 1 out
    // of range.
    EXPECT_EQ(OutOfRangeMessage(list, 1), "Script index out of range (1)");
}

// SetList copies the source's lines and objects into the holder's one list, so clearing the source
// still leaves two lines. The form finds the holder by its name written in lower case.
TEST(TOrbCmStringList, OwnsOneListAndCopiesIntoIt) {
    TComponent form(nullptr);
    auto* holder = new TOrbCmStringList(&form);
    holder->Name = "BaseRuleList";
    TOrbStringList* owned = &holder->List();
    TObject tag;
    TStringList source;
    source.Add("x=1");
    source.AddObject("y", &tag);
    holder->SetList(source);
    EXPECT_EQ(&holder->List(), owned);  // never replaced
    EXPECT_EQ(holder->List().Text(), "x=1\r\ny\r\n");
    EXPECT_EQ(holder->List().Objects(1), &tag);
    source.Clear();
    EXPECT_EQ(holder->List().Count(), 2);
    EXPECT_EQ(form.FindComponent("baserulelist"), holder);
}  // the form frees the holder and its list

}  // namespace
}  // namespace orb
