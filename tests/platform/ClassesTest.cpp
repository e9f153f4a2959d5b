/*
 * These tests cover TComponent ownership, loading and notification, and TStringList editing and
 * lookup. They use a probe component that logs its destruction, its Loaded calls and every
 * notification it receives into a shared vector of strings. Each test then compares the exact
 * order of those events. The ownership tests check creation order, the order of destruction and
 * how a child detaches from its owner. The free-notification tests check that a link is kept once
 * per pair, works in both directions and can be removed. The string list tests also check the
 * exception message for each bad index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orbcalc/platform/Classes.h"
#include "orbcalc/platform/SysUtils.h"

namespace orb {
namespace {

// A component that writes what happens to it into a shared journal.
class TProbe : public TComponent {
public:
    // Name is set only after the TComponent base constructor has run, so the owner's insert
    // notification sees an empty name. That is why the expected journal holds "Form insert " with
    // a trailing space.
    TProbe(TComponent* AOwner, std::string AName, std::vector<std::string>& AJournal)
        : TComponent(AOwner), Journal(AJournal) {
        Name = std::move(AName);
    }
    // The probe's destructor body runs before the TComponent base destructor. So "destroy X" is
    // logged before anything the base destructor does, such as destroying children or notifying
    // the owner.
    ~TProbe() override { Journal.push_back("destroy " + Name); }
    void Loaded() override {
        // IsLoading is read before the base Loaded call, so the entry shows the state during
        // loading. After the base call the loading state is off.
        Journal.push_back("loaded " + Name + (IsLoading() ? " while loading" : ""));
        TComponent::Loaded();
    }
    void Notification(TComponent* AComponent, TOperation Operation) override {
        Journal.push_back(Name + (Operation == opInsert ? " insert " : " remove ") + AComponent->Name);
    }
    using TComponent::DestroyComponents;
    // The destructor writes through this reference, so the vector must outlive every probe that
    // refers to it.
    std::vector<std::string>& Journal;
};

using Journal = std::vector<std::string>;

TEST(Component, OwnerKeepsChildrenInOrderAndFreesLastCreatedFirst) {
    Journal journal;
    auto* owner = new TProbe(nullptr, "Form", journal);
    auto* a = new TProbe(owner, "A", journal);
    auto* b = new TProbe(owner, "B", journal);
    EXPECT_EQ(a->Owner(), owner);
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(1), b);
    delete owner;
    // "destroy Form" comes first because the probe's own destructor body runs before the base
    // destructor frees the children. The children then go last created first: B before A.
    EXPECT_EQ(journal, (Journal{"Form insert ", "Form insert ", "destroy Form", "destroy B", "destroy A"}));
}

// Deleting a child on its own logs its destruction first. The base destructor then takes the child
// out of the owner's list, which sends the owner a remove notification.
TEST(Component, ChildFreedAloneLeavesItsOwnerAndTellsIt) {
    Journal journal;
    TProbe owner(nullptr, "Form", journal);
    auto* a = new TProbe(&owner, "A", journal);
    // The owner keeps this child and frees it when the owner leaves scope.
    new TProbe(&owner, "B", journal);
    journal.clear();
    delete a;
    EXPECT_EQ(journal, (Journal{"destroy A", "Form remove A"}));
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0)->Name, "B");
}

// Even on an empty list, Components raises Exception, and the message carries the requested index.
TEST(Component, ComponentsOutsideTheListRaise) {
    Journal journal;
    TProbe owner(nullptr, "Form", journal);
    try {
        owner.Components(0);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
}

// FindComponent compares whole names, folding case through the active code page. A prefix, a
// trailing space or an empty name finds nothing.
TEST(Component, FindComponentIgnoresCaseInTheCodePage) {
    Journal journal;
    TProbe owner(nullptr, "Form", journal);
    new TProbe(&owner, "Edit1", journal);
    new TProbe(&owner, "\xEA\xED\xEE\xEF\xEA\xE0", journal);  // a Cyrillic name in lower case
    struct Case {
        const char* name;
        const char* found;  // nullptr: not found
    };
    const Case cases[] = {
        {"Edit1", "Edit1"}, {"EDIT1", "Edit1"},
        {"edit1", "Edit1"}, {"\xCA\xCD\xCE\xCF\xCA\xC0", "\xEA\xED\xEE\xEF\xEA\xE0"},
        {"Edit", nullptr},  {"Edit1 ", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        TComponent* found = owner.FindComponent(c.name);
        if (c.found) {
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ(found->Name, c.found);
        } else {
            EXPECT_EQ(found, nullptr) << c.name;
        }
    }
}

// The journal entry says "while loading" because Loaded still sees the loading state before the
// base Loaded clears it. SetDesigning is checked to leave the loading state off.
TEST(Component, LoadedEndsTheLoadingState) {
    Journal journal;
    TProbe probe(nullptr, "P", journal);
    EXPECT_FALSE(probe.IsLoading());
    probe.BeginLoading();
    EXPECT_TRUE(probe.IsLoading());
    probe.Loaded();
    EXPECT_FALSE(probe.IsLoading());
    EXPECT_EQ(journal, (Journal{"loaded P while loading"}));

    probe.SetDesigning(true);
    EXPECT_TRUE(probe.IsDesigning());
    EXPECT_FALSE(probe.IsLoading());
    probe.SetDesigning(false);
    EXPECT_FALSE(probe.IsDesigning());
}

// The second request adds no second link, so only one remove entry appears. Deleting User
// afterwards logs nothing more, which shows that Storage's death also removed the link on User's
// side.
TEST(Component, FreeNotificationTellsTheOtherSideOnce) {
    Journal journal;
    auto* storage = new TProbe(nullptr, "Storage", journal);
    auto* user = new TProbe(nullptr, "User", journal);
    user->FreeNotification(storage);
    user->FreeNotification(storage);  // asking twice is one request
    journal.clear();
    delete storage;
    EXPECT_EQ(journal, (Journal{"destroy Storage", "User remove Storage"}));
    journal.clear();
    delete user;  // nothing left to tell: no dangling reference to storage
    EXPECT_EQ(journal, (Journal{"destroy User"}));
}

// The link runs both ways: A asked about B, yet B is told when A dies. After
// RemoveFreeNotification, C dies without telling B.
TEST(Component, FreeNotificationWorksInBothDirectionsAndCanBeWithdrawn) {
    Journal journal;
    auto* a = new TProbe(nullptr, "A", journal);
    auto* b = new TProbe(nullptr, "B", journal);
    a->FreeNotification(b);
    journal.clear();
    delete a;
    EXPECT_EQ(journal, (Journal{"destroy A", "B remove A"}));

    auto* c = new TProbe(nullptr, "C", journal);
    b->FreeNotification(c);
    b->RemoveFreeNotification(c);
    journal.clear();
    delete c;
    EXPECT_EQ(journal, (Journal{"destroy C"}));
    delete b;
}

TEST(Component, SiblingsLinkedByFreeNotificationDieTogetherSafely) {
    Journal journal;
    auto* owner = new TProbe(nullptr, "Form", journal);
    auto* storage = new TProbe(owner, "Storage", journal);
    auto* connect = new TProbe(owner, "Connect", journal);
    connect->FreeNotification(storage);
    journal.clear();
    // The using-declaration in TProbe makes DestroyComponents callable here. Connect, created
    // last, goes first, and its linked sibling Storage is notified before Storage is freed itself.
    // The owner's list ends empty, so deleting the owner frees nothing more.
    owner->DestroyComponents();
    EXPECT_EQ(journal, (Journal{"destroy Connect", "Storage remove Connect", "destroy Storage"}));
    EXPECT_EQ(owner->ComponentCount(), 0);
    delete owner;
}

// ---- string lists ----

std::vector<std::string> Lines(const TStrings& list) {
    // Copies the lines through operator[] into a vector, so a whole list can be compared and
    // printed in one expectation.
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    return lines;
}

// An empty list gives empty text. Every line, including empty ones and the last one, gets CR LF:
// "a", "" and "b c" give "a\r\n\r\nb c\r\n".
TEST(StringList, TextEndsEveryLineWithCrLf) {
    TStringList list;
    EXPECT_EQ(list.Text(), "");
    list.Add("a");
    list.Add("");
    list.Add("b c");
    EXPECT_EQ(list.Text(), "a\r\n\r\nb c\r\n");
}

// SetText replaces the old contents, so the "old" line must be gone. CR LF counts as one break,
// while a lone CR or LF is a break each. So "\n\r" makes an empty line between two others. A final
// break adds no trailing empty line, yet "\r\n" alone gives one empty line, and spaces are kept.
TEST(StringList, SetTextSplitsAtCrLfCrOrLf) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"\r\n", {""}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {" x \r\n", {" x "}},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.Add("old");
        list.SetText(c.text);
        EXPECT_EQ(Lines(list), c.lines) << '"' << c.text << '"';
    }
}

// A name is the text before the first '=', matched without case, and the first matching line wins.
// The value is everything after that '=', so "key=a=b" gives "a=b". A line with no '=' has no
// name. A missing name and an empty value both give "", and only IndexOfName tells them apart: 5
// for "k2", -1 for "missing".
TEST(StringList, ValuesFindsTheFirstNameIgnoringCase) {
    TStringList list;
    list.SetText("UDFList=\"a\"\r\nplain line\r\nudflist=second\r\nkey=a=b\r\n=empty name\r\nk2=");
    struct Case {
        const char* name;
        const char* value;
        int index;
    };
    const Case cases[] = {
        {"UDFList", "\"a\"", 0}, {"UDFLIST", "\"a\"", 0}, {"key", "a=b", 3},   {"k2", "", 5},
        {"", "empty name", 4},   {"plain line", "", -1},  {"missing", "", -1}, {"UDF", "", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.Values(c.name), c.value) << c.name;
        EXPECT_EQ(list.IndexOfName(c.name), c.index) << c.name;
    }
}

// Assign drops the target's old lines and copies the strings and the object pointers. The pointer
// at index 1 equals &tag. Assigning a list to itself keeps its two lines.
TEST(StringList, AssignCopiesLinesAndObjects) {
    TObject tag;
    TStringList source;
    source.Add("one");
    source.AddObject("two", &tag);
    TStringList target;
    target.Add("stale");
    target.Assign(source);
    EXPECT_EQ(Lines(target), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(target.Objects(0), nullptr);
    EXPECT_EQ(target.Objects(1), &tag);
    source.Put(0, "changed");
    EXPECT_EQ(target[0], "one");  // a copy, not a view
    target.Assign(target);
    EXPECT_EQ(target.Count(), 2);
}

// Trace: a,c → a,b,c → insert at 3 (equal to Count) appends → a,b,c,d → A,b,c,d → delete index 2 →
// A,b,d. IndexOf ignores case, so "B" is found at 1.
TEST(StringList, EditingKeepsOrder) {
    TStringList list;
    list.Add("a");
    list.Add("c");
    list.Insert(1, "b");
    list.Insert(3, "d");
    list.Put(0, "A");
    list.Delete(2);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"A", "b", "d"}));
    EXPECT_EQ(list.IndexOf("B"), 1);
    EXPECT_EQ(list.IndexOf("x"), -1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// Insert accepts an index up to Count (1 here), so 2 is out of range. None of the failed calls
// changes the list.
TEST(StringList, IndexOutsideTheListRaisesWithTheIndex) {
    TStringList list;
    list.Add("a");
    // Runs the action and returns the text of the Exception it raises, or "no exception" if it
    // raises none.
    const auto message = [](auto action) {
        try {
            action();
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { (void)list[1]; }), "List index out of bounds (1)");
    EXPECT_EQ(message([&] { (void)list[-1]; }), "List index out of bounds (-1)");
    EXPECT_EQ(message([&] { list.Put(1, "x"); }), "List index out of bounds (1)");
    EXPECT_EQ(message([&] { (void)list.Objects(2); }), "List index out of bounds (2)");
    EXPECT_EQ(message([&] { list.Delete(1); }), "List index out of bounds (1)");
    EXPECT_EQ(message([&] { list.Insert(2, "x"); }), "List index out of bounds (2)");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace orb
