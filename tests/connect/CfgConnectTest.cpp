// Control connections: all six control kinds saved on hide and loaded on
// show, the "Invert" qualifier, absent parameters, the order against the
// form's own handlers, hooking and unhooking, storage errors during show and
// hide, and a storage destroyed before the connection.
#include "orbcalc/connect/OrbCfgCn.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/ui/ComCtrls.h"
#include "orbcalc/ui/ExtCtrls.h"
#include "orbcalc/ui/StdCtrls.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {
namespace {

using orbtest::ReadFile;
using orbtest::TempFolder;
using orbtest::WriteFile;

// A storage that keeps its values in memory, logs the parameters written
// and fails on the parameter "bad"; the INI layer is tested on its own.
class TMemoryStorage : public TOrbCfgStorage {
public:
    using TOrbCfgStorage::TOrbCfgStorage;
    // Writing "bad" throws the same exception type the INI storage raises, so these tests see the
    // same kind of error as a file write failure.
    void WriteValue(const std::string& Param, const std::string& Value) override {
        if (Param == "bad") throw EIniFileException("Unable to write to bad");
        Values[Param] = Value;
        // Only successful writes are logged, in call order, which lets tests see where a save loop
        // stopped.
        Written.push_back(Param);
    }
    void ReadValue(const std::string& Param, std::string& Value) override {
        if (Param == "bad") throw Exception("Unable to read bad");
        // find is used instead of operator[] so a read never adds an entry; an absent parameter
        // reads as "".
        const auto found = Values.find(Param);
        Value = found == Values.end() ? std::string() : found->second;
    }
    std::map<std::string, std::string> Values;
    std::vector<std::string> Written;
};

// A form with one control of each kind, a storage and a connection, made
// as a stored form is loaded: properties set while loading, then Loaded.
class TConnectForm : public TForm {
public:
    // Without a given storage, the form creates a TMemoryStorage it owns. Auto is set before the
    // connection lines are added, and each connection takes three lines: Comp, Param and Prop.
    TConnectForm(TComponent* AOwner, TOrbCfgStorage* AStorage, const std::vector<std::string>& AConnects)
        : TForm(AOwner) {
        Name = "ConnectForm";
        SetClientWidth(300);
        SetClientHeight(300);
        CheckBox1 = Place(new TCheckBox(this), "CheckBox1", 0);
        RadioGroup1 = Place(new TRadioGroup(this), "RadioGroup1", 30);
        RadioGroup1->Items.SetText("a\nb\nc");
        ComboBox1 = Place(new TComboBox(this), "ComboBox1", 100);
        ComboBox1->Items.SetText("a\nb\nc");
        ListBox1 = Place(new TListBox(this), "ListBox1", 130);
        ListBox1->Items.SetText("a\nb\nc");
        Edit1 = Place(new TEdit(this), "Edit1", 190);
        Memo1 = Place(new TMemo(this), "Memo1", 220);
        TrackBar1 = Place(new TTrackBar(this), "TrackBar1", 260);
        Storage = AStorage;
        if (!Storage) Storage = new TMemoryStorage(this);
        Storage->Name = "Storage";
        Connect = new TOrbCfgConnect(this);
        Connect->Name = "Connect";
        Connect->Storage = Storage;
        Connect->SetAuto(true);
        for (const std::string& line : AConnects) Connect->Connects.Add(line);
        // Records Edit1's text at the moment the form's own show handler runs, so tests can see
        // whether loading came first.
        OnShow = [this](TObject*) { ShownWith = Edit1->Text(); };
        // Counts hides and, when HideSets is on, changes Edit1, so tests can see whether saving
        // happens after this handler.
        OnHide = [this](TObject*) {
            ++Hides;
            if (HideSets) Edit1->SetText("set on hide");
        };
    }
    template <class C>
    C* Place(C* Control, const char* AName, int ATop) {
        Control->Name = AName;
        Control->SetParent(this);
        Control->SetBounds(0, ATop, 200, 28);
        return Control;
    }
    // Returns null for a form made with a real INI storage, so only forms built with the default
    // storage may use it.
    TMemoryStorage* Memory() const { return dynamic_cast<TMemoryStorage*>(Storage); }

    TCheckBox* CheckBox1;
    TRadioGroup* RadioGroup1;
    TComboBox* ComboBox1;
    TListBox* ListBox1;
    TEdit* Edit1;
    TMemo* Memo1;
    TTrackBar* TrackBar1;
    TOrbCfgStorage* Storage;
    TOrbCfgConnect* Connect;
    std::string ShownWith = "<not shown>";
    int Hides = 0;
    bool HideSets = false;
};

// The connection list of all seven controls, parameter = "P." + name.
std::vector<std::string> AllSeven(const std::string& CheckProp = "") {
    std::vector<std::string> lines;
    for (const char* name : {"CheckBox1", "RadioGroup1", "ComboBox1", "ListBox1", "Edit1", "Memo1", "TrackBar1"}) {
        lines.push_back(std::string("Comp:") + name);
        lines.push_back(std::string("Param:P.") + name);
        // Every Prop line is empty except CheckBox1's, which takes CheckProp, for example
        // "Invert".
        lines.push_back(std::string("Prop:") + (name == std::string("CheckBox1") ? CheckProp : ""));
    }
    return lines;
}

class CfgConnectTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Exceptions reported through the application are collected as messages instead of showing
        // boxes, so tests can compare them.
        Application->OnException = [this](TObject*, const std::exception& E) { Errors.push_back(E.what()); };
    }
    TConnectForm* Make(const std::vector<std::string>& Connects, TOrbCfgStorage* Storage = nullptr) {
        // Resetting deletes the previous form before the new one takes its place, so loops never
        // hold two forms.
        Form.reset(MakeForm<TConnectForm>(nullptr, Storage, Connects));
        return Form.get();
    }
    static void Cycle(TForm* F) {
        F->Show();
        F->Hide();
    }
    std::unique_ptr<TConnectForm> Form;
    std::vector<std::string> Errors;
};

TEST_F(CfgConnectTest, SavesAllSixKindsOnHideAndLoadsThemOnShow) {
    TempFolder dir;
    // The storage has no owner, so it outlives the form, and the test frees it after the form.
    auto* storage = new TOrbCfgStorage(nullptr);
    storage->IniFileName = dir / "conn.ini";
    TConnectForm* f = Make(AllSeven(), storage);
    std::unique_ptr<TOrbCfgStorage> owned(storage);
    // This first show loads nothing because every parameter is absent, so the values set below are
    // what Hide saves.
    f->Show();
    f->CheckBox1->SetChecked(true);
    f->RadioGroup1->SetItemIndex(2);
    f->ComboBox1->SetItemIndex(1);
    f->ListBox1->SetItemIndex(2);
    f->Edit1->SetText("one line");
    f->Memo1->SetText("first\r\nsecond \"q\"\r\n\r\nlast");
    f->TrackBar1->SetPosition(7);
    f->Hide();
    // The check box is saved as 1, the three item indexes and the position as numbers, and the
    // texts in quotes; the memo's CR LF become markers while its inner quotes stay as typed.
    EXPECT_EQ(ReadFile(storage->IniFileName),
              "[P]\nCheckBox1=1\nRadioGroup1=2\nComboBox1=1\nListBox1=2\nEdit1=\"one line\"\n"
              "Memo1=\"first{^CR}{^LN}second \"q\"{^CR}{^LN}{^CR}{^LN}last\"\nTrackBar1=7\n");

    // Every control is cleared so the next show can only bring the saved values back.
    f->CheckBox1->SetChecked(false);
    f->RadioGroup1->SetItemIndex(-1);
    f->ComboBox1->SetItemIndex(-1);
    f->ListBox1->SetItemIndex(-1);
    f->Edit1->SetText("");
    f->Memo1->SetText("");
    f->TrackBar1->SetPosition(0);
    f->Show();
    EXPECT_TRUE(f->CheckBox1->Checked());
    EXPECT_EQ(f->RadioGroup1->ItemIndex(), 2);
    EXPECT_EQ(f->ComboBox1->ItemIndex(), 1);
    EXPECT_EQ(f->ListBox1->ItemIndex(), 2);
    EXPECT_EQ(f->Edit1->Text(), "one line");
    EXPECT_EQ(f->Memo1->Text(), "first\r\nsecond \"q\"\r\n\r\nlast");
    EXPECT_EQ(f->TrackBar1->Position(), 7);
    Form.reset();  // before the storage it refers to
    EXPECT_TRUE(Errors.empty());
}

// Only the exact "Invert" negates: a checked box saves "0", and a stored "1" loads as unchecked.
// "invert" and " Invert" count as no qualifier.
TEST_F(CfgConnectTest, InvertIsExactAndNegatesBothWays) {
    struct Case {
        const char* Prop;
        bool Checked;
        const char* Saved;
        bool LoadedFromOne;
    } cases[] = {
        {"Invert", true, "0", false}, {"Invert", false, "1", false}, {"", true, "1", true},
        {"invert", true, "1", true},  {" Invert", true, "1", true},
    };
    for (const Case& c : cases) {
        TConnectForm* f = Make({"Comp:CheckBox1", "Param:Box", std::string("Prop:") + c.Prop});
        f->Show();
        f->CheckBox1->SetChecked(c.Checked);
        f->Hide();
        EXPECT_EQ(f->Memory()->Values["Box"], c.Saved) << c.Prop;
        // A stored "1" is placed before the second show, so every case loads the same value.
        f->Memory()->Values["Box"] = "1";
        f->Show();
        EXPECT_EQ(f->CheckBox1->Checked(), c.LoadedFromOne) << c.Prop;
    }
}

// With all parameters absent, the check box reads false, and "Invert" makes that checked. The item
// indexes become 0, not -1, the texts empty and the position 0.
TEST_F(CfgConnectTest, AbsentParametersLoadAsEmptyResults) {
    TConnectForm* f = Make(AllSeven("Invert"));
    f->CheckBox1->SetChecked(false);
    f->RadioGroup1->SetItemIndex(2);
    f->ComboBox1->SetItemIndex(2);
    f->ListBox1->SetItemIndex(2);
    f->Edit1->SetText("x");
    f->Memo1->SetText("y");
    f->TrackBar1->SetPosition(5);
    f->Show();
    EXPECT_TRUE(f->CheckBox1->Checked());  // "Invert" of false
    EXPECT_EQ(f->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(f->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(f->ListBox1->ItemIndex(), 0);
    EXPECT_EQ(f->Edit1->Text(), "");
    EXPECT_EQ(f->Memo1->Text(), "");
    EXPECT_EQ(f->TrackBar1->Position(), 0);
}

TEST_F(CfgConnectTest, OwnShowHandlerSeesLoadedControlsAndOwnHideHandlerRunsBeforeSaving) {
    TConnectForm* f = Make({"Comp:Edit1", "Param:E", "Prop:"});
    // The stored text is quoted; the loaded Edit1 text comes without the quotes.
    f->Memory()->Values["E"] = "\"from storage\"";
    f->Show();
    EXPECT_EQ(f->ShownWith, "from storage");
    f->HideSets = true;
    f->Hide();
    EXPECT_EQ(f->Hides, 1);
    // The form's hide handler ran once and first, so the value saved is the one it set.
    EXPECT_EQ(f->Memory()->Values["E"], "\"set on hide\"");
}

TEST_F(CfgConnectTest, EmptyListTransfersNothingAndTheFormsHandlersStillRun) {
    TConnectForm* f = Make({});
    f->Edit1->SetText("kept");
    Cycle(f);
    EXPECT_EQ(f->ShownWith, "kept");
    EXPECT_EQ(f->Hides, 1);
    // With no connection lines, nothing is written, yet both of the form's own handlers still ran.
    EXPECT_TRUE(f->Memory()->Written.empty());
}

TEST_F(CfgConnectTest, EntriesAreFoundByTheirFirstLineAndTheComponentIgnoringCase) {
    // "edit1" names Edit1; the missing, the empty and the unknown names are
    // passed over; the last entry lacks its two lines below.
    TConnectForm* f = Make({"Comp:NoSuchControl", "Param:N", "Prop:", "Comp:", "Param:Empty", "Prop:", "Comp:edit1",
                            "Param:E", "Prop:", "Comp:TrackBar1"});
    f->Show();
    f->Edit1->SetText("e");
    f->TrackBar1->SetPosition(3);
    f->Hide();
    // The unknown and empty Comp names are passed over, "edit1" finds Edit1, and the last entry,
    // which has no Param line, is saved under an empty parameter name.
    EXPECT_EQ(f->Memory()->Written, (std::vector<std::string>{"E", ""}));
    EXPECT_EQ(f->Memory()->Values["E"], "\"e\"");
    EXPECT_EQ(f->Memory()->Values[""], "3");
}

TEST_F(CfgConnectTest, SetConnectionAndItsLookupsWorkOnConnects) {
    TConnectForm* f = Make({});
    TOrbCfgConnect* c = f->Connect;
    c->SetConnection("Edit1", "S.K", "Invert");
    // The three lines are joined with CR LF.
    EXPECT_EQ(c->Connects.Text(), "Comp:Edit1\r\nParam:S.K\r\nProp:Invert\r\n");
    c->SetConnection("Edit1", "Other", "");
    // A second call for the same component replaces its three lines instead of adding more.
    EXPECT_EQ(c->Connects.Text(), "Comp:Edit1\r\nParam:Other\r\nProp:\r\n");
    EXPECT_EQ(c->GetParam("Edit1"), "Other");
    EXPECT_EQ(c->GetProp("Edit1"), "");
    EXPECT_EQ(c->GetParam("edit1"), "");  // the first line is compared with case
    EXPECT_EQ(c->GetProp("Memo1"), "");
}

TEST_F(CfgConnectTest, StorageErrorOnHideIsReportedEndsTheLoopAndTheFormStillHides) {
    // The read of "bad" throws while showing, so the loop stops before "last", and TrackBar1 keeps
    // 4 instead of loading 9.
    TConnectForm* f = Make({"Comp:CheckBox1", "Param:first", "Prop:", "Comp:Edit1", "Param:bad",
                            "Prop:", "Comp:TrackBar1", "Param:last", "Prop:"});
    f->TrackBar1->SetPosition(4);
    f->Memory()->Values["last"] = "9";
    f->Show();
    EXPECT_TRUE(f->Showing());
    EXPECT_EQ(f->TrackBar1->Position(), 4);  // not reached
    EXPECT_EQ(Errors, std::vector<std::string>{"Unable to read bad"});

    Errors.clear();
    // On hide, "first" is written, the write of "bad" throws and ends the loop, and the form still
    // hides.
    f->Hide();
    EXPECT_FALSE(f->Showing());
    EXPECT_EQ(f->Memory()->Written, std::vector<std::string>{"first"});
    EXPECT_EQ(Errors, std::vector<std::string>{"Unable to write to bad"});
}

TEST_F(CfgConnectTest, UnwritableIniFileShowsItsErrorBoxAndTheFormHides) {
    // Without this handler, the exception goes to the default error box, which the UI test support
    // records in Boxes.
    Application->OnException = nullptr;  // the default handler: an error box
    TempFolder dir;
    std::unique_ptr<TOrbCfgStorage> storage(new TOrbCfgStorage(nullptr));
    storage->IniFileName = dir.Path.string();  // a folder cannot be written as a file
    TConnectForm* f = Make({"Comp:Edit1", "Param:E", "Prop:"}, storage.get());
    Cycle(f);
    EXPECT_FALSE(f->Showing());
    ASSERT_EQ(Boxes.size(), 1u);
    // The message names the folder and ends with the system reason "Is a directory".
    EXPECT_EQ(Boxes[0].Text, "Unable to write to " + dir.Path.string() + ": Is a directory");
    EXPECT_EQ(Boxes[0].Kind, mbError);
    Form.reset();
}

TEST_F(CfgConnectTest, ForgetsAStorageDestroyedBeforeIt) {
    TConnectForm* f = Make(AllSeven());
    // Deleting the storage clears the connection's reference to it, so the cycle below has nothing
    // to read from or write to.
    delete f->Storage;
    EXPECT_EQ(static_cast<TOrbCfgStorage*>(f->Connect->Storage), nullptr);
    f->Edit1->SetText("kept");
    Cycle(f);  // nothing to read from or write to
    EXPECT_EQ(f->Edit1->Text(), "kept");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(CfgConnectTest, HooksOnLoadedOnlyWhenAutoAndGivesTheHandlersBack) {
    TConnectForm* f = Make({"Comp:Edit1", "Param:E", "Prop:"});
    TOrbCfgConnect* c = f->Connect;
    // Make hooked the connection during the form's Loaded, because Auto was set.
    EXPECT_TRUE(c->Hooked);
    c->HookForm();  // hooked already: the saved handlers stay the form's own
    f->Memory()->Values["E"] = "\"stored\"";
    // Turning Auto off unhooks and puts the form's own handlers back, so the next show only
    // records Edit1's empty text.
    c->SetAuto(false);
    EXPECT_FALSE(c->Hooked);
    Cycle(f);
    EXPECT_EQ(f->ShownWith, "");  // the form's own handler, nothing loaded
    EXPECT_TRUE(f->Memory()->Written.empty());

    c->SetAuto(true);  // setting Auto does not hook
    EXPECT_FALSE(c->Hooked);
    // Only an explicit HookForm hooks again, after which showing loads "stored" before the form's
    // handler runs.
    c->HookForm();
    f->Show();
    EXPECT_EQ(f->ShownWith, "stored");
    f->Hide();
    // Two hides: one from the earlier cycle and one here.
    EXPECT_EQ(f->Hides, 2);

    delete c;  // gives the handlers back: the form's own still run
    f->Edit1->SetText("after");
    Cycle(f);
    EXPECT_EQ(f->ShownWith, "after");
    EXPECT_EQ(f->Hides, 3);
}

TEST_F(CfgConnectTest, AutoDefaultsAndOwnersThatAreNoForms) {
    TOrbCfgConnect plain(nullptr);
    // Auto defaults to false with no owner and to true when the owner is being designed.
    EXPECT_FALSE(plain.Auto());
    TComponent owner(nullptr);
    owner.SetDesigning(true);
    auto* designed = new TOrbCfgConnect(&owner);
    EXPECT_TRUE(designed->Auto());
    owner.SetDesigning(false);
    designed->HookForm();  // the owner is no form
    EXPECT_FALSE(designed->Hooked);
    // Without a storage, reading and writing do nothing, even with a connection line present.
    designed->ReadAll();  // no storage: nothing happens
    designed->Connects.Add("Comp:X");
    designed->WriteAll();
}

TEST_F(CfgConnectTest, EventsAreKeptButNeverFired) {
    TConnectForm* f = Make(AllSeven());
    int fired = 0;
    TOrbCfgConnect* c = f->Connect;
    c->OnBeforeReadAll = c->OnAfterReadAll = c->OnBeforeWriteAll = c->OnAfterWriteAll = [&](TObject*) { ++fired; };
    Cycle(f);
    c->ReadAll();
    c->WriteAll();
    EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace orb
