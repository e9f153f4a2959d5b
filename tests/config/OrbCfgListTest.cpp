/*
 * Checks the connect list, where each entry is three lines: "Comp:<name>", "Param:<param>" and
 * "Prop:<prop>". SetConnectEntry looks for the first line equal to "Comp:" plus the name, exact in
 * case and blanks, and either overwrites the two lines after it or appends a new entry.
 * GetConnectParam and GetConnectProp read the first and second line after that same line by
 * position. They drop a fixed 6 and 5 characters without checking the prefix text, so "123456abc"
 * yields "abc".
 */
#include "orbcalc/config/OrbCfgList.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orb;

namespace {

TStringList ListOf(const std::vector<std::string>& Lines) {
    TStringList list;
    for (const std::string& line : Lines) list.Add(line);
    return list;
}

// Copies the list out into a vector so whole lists compare with EXPECT_EQ and print on failure.
std::vector<std::string> LinesOf(const TStrings& List) {
    std::vector<std::string> lines;
    for (int i = 0; i < List.Count(); ++i) lines.push_back(List[i]);
    return lines;
}

using Lines = std::vector<std::string>;

// Lines missing after a found Comp line are added in place, so an entry that ends the list or
// lacks its Prop line comes out whole; only the first matching entry is rewritten.
TEST(SetConnectEntry, EntersOrUpdatesThreeLines) {
    const struct {
        const char* What;
        Lines Before;
        Lines After;
    } cases[] = {
        {"empty list", {}, {"Comp:Memo1", "Param:S.K", "Prop:Invert"}},
        {"existing entry overwritten whatever its lines hold",
         {"Comp:A", "x", "y", "Comp:Memo1", "junk", "more", "Comp:B"},
         {"Comp:A", "x", "y", "Comp:Memo1", "Param:S.K", "Prop:Invert", "Comp:B"}},
        {"first line last in the list", {"Comp:A", "Comp:Memo1"}, {"Comp:A", "Comp:Memo1", "Param:S.K", "Prop:Invert"}},
        {"third line missing", {"Comp:Memo1", "Param:old"}, {"Comp:Memo1", "Param:S.K", "Prop:Invert"}},
        {"first of two entries",
         {"Comp:Memo1", "1", "2", "Comp:Memo1", "3", "4"},
         {"Comp:Memo1", "Param:S.K", "Prop:Invert", "Comp:Memo1", "3", "4"}},
        {"name compared with case",
         {"Comp:memo1", "a", "b"},
         {"Comp:memo1", "a", "b", "Comp:Memo1", "Param:S.K", "Prop:Invert"}},
        {"blank after the prefix is part of the name",
         {"Comp: Memo1", "a", "b"},
         {"Comp: Memo1", "a", "b", "Comp:Memo1", "Param:S.K", "Prop:Invert"}},
    };
    for (const auto& c : cases) {
        TStringList list = ListOf(c.Before);
        SetConnectEntry(list, "Memo1", "S.K", "Invert");
        EXPECT_EQ(LinesOf(list), c.After) << c.What;
    }
}

// Even with empty names the prefixes are written, as one entry of three lines.
TEST(SetConnectEntry, EmptyNamesMakeBarePrefixLines) {
    TStringList list;
    SetConnectEntry(list, "", "", "");
    EXPECT_EQ(LinesOf(list), (Lines{"Comp:", "Param:", "Prop:"}));
}

// Missing or too short lines give empty text rather than failing.
TEST(GetConnectParamAndProp, TakeTheLinesBelowByPosition) {
    const struct {
        const char* What;
        Lines List;
        std::string Param, Prop;
    } cases[] = {
        {"full entry", {"Comp:X", "Comp:Memo1", "Param:UDFList", "Prop:", "Comp:Y"}, "UDFList", ""},
        {"not listed", {"Comp:X", "Param:a", "Prop:b"}, "", ""},
        {"empty list", {}, "", ""},
        {"no second line", {"Comp:Memo1"}, "", ""},
        {"no third line", {"Comp:Memo1", "Param:P"}, "P", ""},
        {"prefixes not checked", {"Comp:Memo1", "123456abc", "12345Invert"}, "abc", "Invert"},
        {"lines shorter than the prefixes", {"Comp:Memo1", "Par", "P"}, "", ""},
        {"blanks after the prefixes kept", {"Comp:Memo1", "Param: S.K ", "Prop: Invert"}, " S.K ", " Invert"},
        {"first entry wins", {"Comp:Memo1", "Param:1", "Prop:a", "Comp:Memo1", "Param:2", "Prop:b"}, "1", "a"},
        {"name compared with case", {"Comp:MEMO1", "Param:P", "Prop:Q"}, "", ""},
    };
    for (const auto& c : cases) {
        const TStringList list = ListOf(c.List);
        EXPECT_EQ(GetConnectParam(list, "Memo1"), c.Param) << c.What;
        EXPECT_EQ(GetConnectProp(list, "Memo1"), c.Prop) << c.What;
    }
}

// Setting MemoUDF a second time rewrites its own entry instead of adding one, so two names leave 6
// lines.
TEST(ConnectEntry, SetThenGetRoundTrips) {
    TStringList list;
    SetConnectEntry(list, "MemoUDF", "UDFList", "");
    SetConnectEntry(list, "CheckBox1", "Opts.Flag", "Invert");
    SetConnectEntry(list, "MemoUDF", "Root.UDF", "x");
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(GetConnectParam(list, "MemoUDF"), "Root.UDF");
    EXPECT_EQ(GetConnectProp(list, "MemoUDF"), "x");
    EXPECT_EQ(GetConnectParam(list, "CheckBox1"), "Opts.Flag");
    EXPECT_EQ(GetConnectProp(list, "CheckBox1"), "Invert");
}

}  // namespace
