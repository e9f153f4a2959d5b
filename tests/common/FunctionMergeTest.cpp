// A save of the user-defined functions applies its own changes to what the
// file holds now and keeps what others wrote meanwhile.
#include "common/FunctionMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orb {
namespace {

using Lines = std::vector<std::string>;

// Each case holds three versions of the function lines: Loaded as the file held them when editing
// began, Mine as the memo holds them now, and Theirs as the file holds them at save time. A line's
// name is the trimmed text before '=' and before any argument list, compared in any case, so "
// Area = var1*var2" and "AREA  =var1*var2" are one name.
TEST(MergeFunctionLines, AppliesOwnChangesAndKeepsTheOthers) {
    const struct Case {
        const char* What;
        // Conflicts lists their lines that lost to an own change of the same name: when both
        // edited f, to 2 and to 3, Merged keeps "f= 2" and Conflicts holds "f= 3". Their deletion
        // of a line edited here reports nothing.
        Lines Loaded, Mine, Theirs, Merged, Conflicts;
    } cases[] = {
        {"nobody changed anything", {"f= 1", "g= 2"}, {"f= 1", "g= 2"}, {"f= 1", "g= 2"}, {"f= 1", "g= 2"}, {}},
        {"both added a function",
         {"f= 1"},
         {"f= 1", "mine= 2"},
         {"f= 1", "theirs= 3"},
         {"f= 1", "theirs= 3", "mine= 2"},
         {}},
        {"an addition stays beside the line it follows",
         {"a= 1", "b= 2"},
         {"a= 1", "b= 2", "c= 3"},
         {"new= 0", "a= 1", "mid= 5", "b= 2"},
         {"new= 0", "a= 1", "mid= 5", "b= 2", "c= 3"},
         {}},
        {"own edit, deletion and addition",
         {"a= 1", "b= 2", "c= 3"},
         {"a= 10", "d= 4", "c= 3"},
         {"a= 1", "b= 2", "c= 3"},
         {"a= 10", "d= 4", "c= 3"},
         {}},
        {"their edit and deletion of lines left alone here",
         {"a= 1", "b= 2", "c= 3"},
         {"a= 1", "b= 2", "c= 3"},
         {"a= 1", "b= 20"},
         {"a= 1", "b= 20"},
         {}},
        {"both edited one name alike", {"f= 1"}, {"f= 2"}, {"f= 2"}, {"f= 2"}, {}},
        {"both edited one name differently: own wins",
         {"f= 1", "g= 1"},
         {"f= 2", "g= 1"},
         {"f= 3", "g= 1"},
         {"f= 2", "g= 1"},
         {"f= 3"}},
        {"both added one name differently", {}, {"f= 2"}, {"F = 3"}, {"f= 2"}, {"F = 3"}},
        {"edited there, deleted here", {"f= 1", "g= 1"}, {"g= 1"}, {"f= 3", "g= 1"}, {"g= 1"}, {"f= 3"}},
        {"deleted there, edited here", {"f= 1"}, {"f= 2"}, {}, {"f= 2"}, {}},
        {"a name is the trimmed text before =, any case",
         {"  Area = var1*var2"},
         {"area= var1 * var2"},
         {"AREA  =var1*var2", "x= 1"},
         {"area= var1 * var2", "x= 1"},
         {"AREA  =var1*var2"}},
        {"named arguments are no part of the name",
         {"tax= var1", "f(x)= x"},
         {"tax(x)= x * 1.2", "f(y)= y"},
         {"tax= var1", "f(x)= x", "k= 5"},
         {"tax(x)= x * 1.2", "f(y)= y", "k= 5"},
         {}},
        {"lines without a name are kept as lines",
         {"note", "f= 1"},
         {"note", "", "f= 1", "mine"},
         {"f= 1", "= 5", "theirs"},
         {"", "f= 1", "= 5", "theirs", "mine"},
         {}},
        {"the second line of a name is a line of its own",
         {"f= 1", "f= 2"},
         {"f= 1", "f= 20"},
         {"f= 10", "f= 2", "f= 3"},
         {"f= 10", "f= 20", "f= 3"},
         {}},
    };
    for (const Case& c : cases) {
        // Argument order matters because only Mine wins where both sides changed a name, so
        // swapping Mine and Theirs changes Merged and Conflicts.
        const TFunctionMerge merge = MergeFunctionLines(c.Loaded, c.Mine, c.Theirs);
        EXPECT_EQ(merge.Lines, c.Merged) << c.What;
        EXPECT_EQ(merge.Conflicts, c.Conflicts) << c.What;
    }
}

// Each of CR LF, LF and CR ends a line, and a final break adds no empty line. So "a\r\n" splits to
// {"a"}, while "\r\n\r\nb" keeps two empty lines before b.
TEST(FunctionLines, SplitAtEveryLineBreakAndJoinWithCrLf) {
    const struct Case {
        std::string Text;
        Lines Split;
    } cases[] = {
        {"", {}}, {"a", {"a"}}, {"a\r\nb\nc\rd", {"a", "b", "c", "d"}}, {"a\r\n", {"a"}}, {"\r\n\r\nb", {"", "", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.Text), c.Split) << c.Text;
    // JoinLines puts CR LF between lines only, with none after the last, so an empty first line
    // becomes a leading break.
    EXPECT_EQ(JoinLines({"", "a", "b"}), "\r\na\r\nb");
    EXPECT_EQ(JoinLines({}), "");
}

}  // namespace
}  // namespace orb
