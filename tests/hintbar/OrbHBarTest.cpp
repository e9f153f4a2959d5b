// The hint bar: splitting hints, the comment shown for the control under the
// (replaced) cursor, routing through HintObject between forms, and what
// happens after a bar or its form is destroyed.
#include <memory>
#include <string>
#include <vector>

#include <QTest>

#include "orbcalc/hintbar/OrbHBar.h"
#include "orbcalc/ui/ExtCtrls.h"
#include "orbcalc/ui/StdCtrls.h"
#include "tests/ui/UiTestSupport.h"

namespace orb {
namespace {

TEST(SplitHint, TakesTheFirstTwoSeparators) {
    struct Case {
        const char* Hint;
        int Count;
        const char* Enabled;
        const char* Disabled;
    } cases[] = {
        {"P", 0, "P", "P"},
        {"", 0, "", ""},
        {"P|E", 1, "E", "E"},
        {"P|E|D", 2, "E", "D"},
        {"P|E|D1|D2", 2, "E", "D1|D2"},
        {"P||D", 2, "", "D"},
        {"|Save and Exit", 1, "Save and Exit", "Save and Exit"},
        {"P|", 1, "", ""},
    };
    for (const Case& c : cases) {
        std::string enabled = "old", disabled = "old";
        EXPECT_EQ(SplitHint(c.Hint, enabled, disabled), c.Count) << c.Hint;
        EXPECT_EQ(enabled, c.Enabled) << c.Hint;
        EXPECT_EQ(disabled, c.Disabled) << c.Hint;
    }
}

// A calculator-like window: a fixed dialog frame, a button, a label, a panel
// with a hint holding a label without one, and the hint bar at the bottom.
class TBarForm : public TForm {
public:
    explicit TBarForm(TComponent* AOwner) : TForm(AOwner) {
        Name = "Form1";
        SetBorderStyle(bsDialog);
        SetClientWidth(413);
        SetClientHeight(187);
        Button4 = Place(new TButton(this), this, "Button4", 308, 4, 101, 53, "Calculate expression");
        Label1 = Place(new TLabel(this), this, "Label1", 4, 108, 60, 13, "");
        Label1->SetAutoSize(false);
        Panel1 = Place(new TPanel(this), this, "Panel1", 4, 124, 200, 40, "popup|panel comment");
        Label2 = Place(new TLabel(this), Panel1, "Label2", 4, 4, 60, 13, "");
        Label2->SetAutoSize(false);
        Bar = Place(new TOrbHintBar(this), this, "OrbHintBar1", 0, 168, 413, 19, "");
    }
    template <class C>
    C* Place(C* Control, TWinControl* Parent, const char* AName, int L, int T, int W, int H, const char* AHint) {
        Control->Name = AName;
        Control->SetParent(Parent);
        Control->SetBounds(L, T, W, H);
        Control->Hint = AHint;
        return Control;
    }
    TButton* Button4;
    TLabel* Label1;
    TPanel* Panel1;
    TLabel* Label2;
    TOrbHintBar* Bar;
};

// A dialog without a hint bar.
class TDialogForm : public TForm {
public:
    explicit TDialogForm(TComponent* AOwner) : TForm(AOwner) {
        Name = "Form2";
        SetClientWidth(200);
        SetClientHeight(100);
        Button = new TButton(this);
        Button->SetParent(this);
        Button->SetBounds(10, 10, 80, 25);
        Button->Hint = "Dialog button";
    }
    TButton* Button;
};

class HintBarTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Application->SetHint("");
        Form.reset(MakeForm<TBarForm>(nullptr));
        ShowActive(Form.get());
    }
    void TearDown() override {
        Form.reset();
        UiTest::TearDown();
    }
    // The mouse moves onto a control (or a client point of it) and the
    // application's hint event fires.
    void Hover(const TControl* Control, int X = 2, int Y = 2) {
        PointAt(Control, X, Y);
        HintObject->ApplicationHint(Application);
    }
    std::string Comment() const { return Form->Bar->Panels[Form->Bar->HintPanel()]->Text(); }

    std::unique_ptr<TBarForm> Form;
};

TEST_F(HintBarTest, NewBarOnAFormHasOnePanelAndNoGripUnlessSizeable) {
    TOrbHintBar* bar = Form->Bar;
    EXPECT_EQ(bar->Panels.Count(), 1);
    EXPECT_EQ(bar->HintPanel(), 0);
    EXPECT_FALSE(bar->SizeGrip());  // the form has a dialog frame
    EXPECT_TRUE(bar->ShowHintIfNoComment && bar->ShowEnabledIfNoDisabled && bar->ShowHintForOtherForms);

    std::unique_ptr<TForm> sizeable(MakeForm<TForm>(nullptr));
    EXPECT_TRUE((new TOrbHintBar(sizeable.get()))->SizeGrip());
    TOrbHintBar loose(nullptr);  // not on a form: no panel added
    EXPECT_EQ(loose.Panels.Count(), 0);
    EXPECT_EQ(loose.HintPanel(), 0);
}

TEST_F(HintBarTest, HintWithoutSeparatorShowsWholeOnlyWhenAsked) {
    Hover(Form->Button4);
    EXPECT_EQ(Comment(), "Calculate expression");
    Form->Bar->ShowHintIfNoComment = false;
    Hover(Form->Button4);
    EXPECT_EQ(Comment(), "");
}

TEST_F(HintBarTest, CommentFollowsTheControlsEnabledState) {
    struct Case {
        const char* Hint;
        bool Enabled;
        const char* Shown;
    } cases[] = {
        {"P|E", true, "E"},   {"P|E", false, "E"},  // no disabled part: the enabled comment
        {"P|E|D", true, "E"}, {"P|E|D", false, "D"},         {"|Save and Exit", true, "Save and Exit"},
        {"P||D", true, ""},   {"P|E|D1|D2", false, "D1|D2"},
    };
    for (bool showEnabled : {true, false}) {
        Form->Bar->ShowEnabledIfNoDisabled = showEnabled;  // not consulted
        for (const Case& c : cases) {
            Form->Label1->Hint = c.Hint;
            Form->Label1->SetEnabled(c.Enabled);  // a disabled label is still found
            Hover(Form->Label1);
            EXPECT_EQ(Comment(), c.Shown) << c.Hint << (c.Enabled ? " enabled" : " disabled");
        }
    }
}

TEST_F(HintBarTest, OnlyTheControlsOwnHintCounts) {
    Hover(Form->Panel1, 150, 30);
    EXPECT_EQ(Comment(), "panel comment");
    Hover(Form->Label2);  // no hint of its own, though its panel has one
    EXPECT_EQ(Comment(), "");
}

TEST_F(HintBarTest, FormSurfaceShowsTheApplicationsHintText) {
    PointAt(Form.get(), 100, 20);  // outside every child control
    Application->SetHint("application text");
    EXPECT_EQ(Comment(), "application text");
    Form->Bar->ShowHintIfNoComment = false;
    Application->SetHint("other text");
    EXPECT_EQ(Comment(), "");

    // A disabled button is not found: its form is, which counts as no control.
    Form->Bar->ShowHintIfNoComment = true;
    Form->Button4->SetEnabled(false);
    Form->Button4->Hint = "P|E|D";
    PointAt(Form->Button4);
    Application->SetHint("third text");
    EXPECT_EQ(Comment(), "third text");
}

TEST_F(HintBarTest, HintPanelBeyondThePanelsAddsPanels) {
    Form->Bar->Panels[0]->SetText("first");
    Form->Bar->SetHintPanel(2);
    ASSERT_EQ(Form->Bar->Panels.Count(), 3);
    EXPECT_EQ(Form->Bar->Panels[1]->Text(), "");
    Hover(Form->Button4);
    EXPECT_EQ(Form->Bar->Panels[2]->Text(), "Calculate expression");
    EXPECT_EQ(Form->Bar->Panels[0]->Text(), "first");
}

TEST_F(HintBarTest, WithoutTheCommentPanelOnlyOnHintFires) {
    std::vector<TObject*> senders;
    Form->Bar->OnHint = [&](TObject* Sender) { senders.push_back(Sender); };
    Form->Bar->Panels[0]->SetText("kept");
    Form->Bar->SetHintPanel(1);
    Form->Bar->Panels.Delete(1);
    Hover(Form->Button4);
    EXPECT_EQ(Form->Bar->Panels[0]->Text(), "kept");

    Form->Bar->SetHintPanel(-1);  // no comment panel at all
    EXPECT_EQ(Form->Bar->Panels.Count(), 1);
    Hover(Form->Button4);
    EXPECT_EQ(Form->Bar->Panels[0]->Text(), "kept");
    EXPECT_EQ(senders, (std::vector<TObject*>{Form->Bar, Form->Bar}));
}

TEST_F(HintBarTest, SecondFormWithoutBarUsesTheLastBar) {
    Hover(Form->Button4);  // the calculator's bar is the last one used
    std::unique_ptr<TDialogForm> dialog(MakeForm<TDialogForm>(nullptr));
    ShowActive(dialog.get(), 550, 400);
    ASSERT_EQ(Screen->ActiveForm(), dialog.get());

    Hover(dialog->Button);
    EXPECT_EQ(Comment(), "Dialog button");
    Form->Bar->ShowHintForOtherForms = false;
    dialog->Button->Hint = "Changed";
    Hover(dialog->Button);
    EXPECT_EQ(Comment(), "Dialog button");  // unchanged
}

TEST_F(HintBarTest, WithNoActiveFormTheMainFormsBarIsUsed) {
    Form.reset();
    auto* main = Application->CreateForm<TBarForm>();
    ShowActive(main);
    // Another (non-form) window takes the activation.
    QWidget other;
    other.setGeometry(600, 600, 50, 50);
    other.show();
    other.activateWindow();
    Application->ProcessMessages();
    ASSERT_EQ(Screen->ActiveForm(), nullptr);

    main->Bar->ShowHintForOtherForms = false;
    main->Bar->Panels[0]->SetText("before");
    PointAt(main->Button4);
    HintObject->ApplicationHint(Application);
    EXPECT_EQ(main->Bar->Panels[0]->Text(), "before");
    main->Bar->ShowHintForOtherForms = true;
    HintObject->ApplicationHint(Application);
    EXPECT_EQ(main->Bar->Panels[0]->Text(), "Calculate expression");
    delete main;
}

TEST_F(HintBarTest, DestroyedFormIsNeverReachedAgain) {
    Hover(Form->Button4);
    ASSERT_EQ(HintObject->TargetForm, Form.get());
    Form.reset();
    EXPECT_EQ(HintObject->TargetForm, nullptr);
    EXPECT_FALSE(HintObject->Target);
    Application->SetHint("after the form");  // routes nowhere, and safely
    HintObject->ApplicationHint(Application);

    // A new window of the same names is found again.
    Form.reset(MakeForm<TBarForm>(nullptr));
    ShowActive(Form.get());
    Hover(Form->Button4);
    EXPECT_EQ(Comment(), "Calculate expression");
}

TEST_F(HintBarTest, DestroyedBarIsNeverReachedAgain) {
    Hover(Form->Button4);
    delete Form->Bar;
    EXPECT_FALSE(HintObject->Target);
    Hover(Form->Button4);  // no bar on the form now

    Form->Bar = new TOrbHintBar(Form.get());
    Form->Bar->SetParent(Form.get());
    Hover(Form->Button4);
    EXPECT_EQ(Comment(), "Calculate expression");
}

TEST_F(HintBarTest, LoadingABarInstallsTheRoutingAgain) {
    bool replacedCalled = false;
    Application->OnHint = [&](TObject*) { replacedCalled = true; };
    Form.reset(MakeForm<TBarForm>(nullptr));  // its bar's Loaded takes the event back
    ShowActive(Form.get());
    PointAt(Form->Button4);
    Application->SetHint("anything");
    EXPECT_FALSE(replacedCalled);
    EXPECT_EQ(Comment(), "Calculate expression");
}

TEST_F(HintBarTest, MouseMovesReachTheBar) {
    Screen->CursorPosFunc = nullptr;  // the real (offscreen) cursor
    QTest::mouseMove(Form->Button4->Widget(), QPoint(5, 5));
    EXPECT_EQ(Comment(), "Calculate expression");
    QTest::mouseMove(Form->Widget(), QPoint(100, 20));
    EXPECT_EQ(Comment(), "");  // the form's surface: the application's hint, empty
}

}  // namespace
}  // namespace orb
