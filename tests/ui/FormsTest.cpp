// Forms and the application: creation and loading, show and hide (also
// before destruction), exceptions at event boundaries, message boxes, the
// control under a point and the hint text.
#include <memory>
#include <string>
#include <vector>

#include <QPushButton>
#include <QTest>

#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/ui/ComCtrls.h"
#include "orbcalc/ui/ExtCtrls.h"
#include "orbcalc/ui/StdCtrls.h"
#include "tests/ui/UiTestSupport.h"

namespace orb {
namespace {

using testing::UiTest;
using Log = std::vector<std::string>;

// A component that records whether it was loading when made and when Loaded ran.
class TProbe : public TComponent {
public:
    // Records whether the owner was loading at construction; when the form is built through
    // MakeForm this logs "made loading", so components made in a form constructor see the loading
    // state.
    TProbe(TComponent* AOwner, Log& ALog) : TComponent(AOwner), FLog(ALog) {
        FLog.push_back(IsLoading() ? "made loading" : "made");
    }
    // The base Loaded runs first, and the expected "loaded done" shows that IsLoading is already
    // false once it returns.
    void Loaded() override {
        TComponent::Loaded();
        FLog.push_back("loaded " + std::string(IsLoading() ? "still loading" : "done"));
    }

private:
    // Held by reference, so the log must outlive the probe; each test declares its log before the
    // form that writes to it.
    Log& FLog;
};

// A member that notes its own end in the log.
struct TEndMark {
    Log& Target;
    // Members are destroyed after the derived destructor body and before the TForm base, so this
    // entry marks the point where the derived part is gone; any event logged after it would have
    // run on a half-destroyed form.
    ~TEndMark() { Target.push_back("members gone"); }
};

// A form as a descendant builds it: controls and handlers in the constructor.
class TTestForm : public TForm {
public:
    // FMark is declared after FLog and initialised in the same order; the probe is made before
    // anything else writes to the log, so "made loading" is always its first entry.
    TTestForm(TComponent* AOwner, Log& ALog) : TForm(AOwner), FLog(ALog), FMark{ALog} {
        Name = "TestForm";
        Probe = new TProbe(this, ALog);
        Button = new TButton(this);
        Button->Name = "OkButton";
        Button->SetParent(this);
        OnCreate = [this](TObject*) { FLog.push_back("create"); };
        OnShow = [this](TObject*) { FLog.push_back("show " + Tag); };
        OnHide = [this](TObject*) { FLog.push_back("hide " + Tag); };
    }
    TProbe* Probe;
    TButton* Button;
    // Appended to the show and hide entries; seeing "whole" in the log shows the handler read this
    // member while it was still alive.
    std::string Tag = "whole";

private:
    Log& FLog;
    TEndMark FMark;
};

// The expected order is: components are built while loading, Loaded runs after the constructor,
// and OnCreate fires last. FindComponent matches names regardless of case.
TEST_F(UiTest, MakeFormLoadsComponentsThenFiresOnCreate) {
    Log log;
    std::unique_ptr<TTestForm> form(MakeForm<TTestForm>(nullptr, log));
    EXPECT_EQ(log, (Log{"made loading", "loaded done", "create"}));
    EXPECT_FALSE(form->IsLoading());
    EXPECT_EQ(form->FindComponent("okbutton"), form->Button);
    EXPECT_EQ(form->FindComponent("Missing"), nullptr);
}

// OnShow and OnHide fire only when visibility actually changes, so the repeated Show and Hide
// calls add nothing to the log.
TEST_F(UiTest, ShowAndHideFireOnShowAndOnHide) {
    Log log;
    std::unique_ptr<TTestForm> form(MakeForm<TTestForm>(nullptr, log));
    log.clear();
    form->Show();
    EXPECT_TRUE(form->Visible());
    form->Show();  // already visible: no second event
    form->Hide();
    EXPECT_FALSE(form->Visible());
    form->Hide();
    EXPECT_EQ(log, (Log{"show whole", "hide whole"}));
}

// Deleting a visible form fires OnHide before "members gone", so the hide handler can still use
// the derived form's members.
TEST_F(UiTest, VisibleFormIsHiddenBeforeItsMembersAreDestroyed) {
    Log log;
    TTestForm* form = MakeForm<TTestForm>(nullptr, log);
    form->Show();
    log.clear();
    delete form;
    EXPECT_EQ(log, (Log{"hide whole", "members gone"}));
}

// An owner freeing the form goes through the same single hide, and the form leaves the screen's
// list.
TEST_F(UiTest, OwnerFreesItsVisibleFormHiddenFirst) {
    Log log;
    auto* owner = new TComponent(nullptr);
    TTestForm* form = MakeForm<TTestForm>(owner, log);
    form->Show();
    log.clear();
    delete owner;  // the owner frees the form: hidden first, once
    EXPECT_EQ(log, (Log{"hide whole", "members gone"}));
    EXPECT_EQ(Screen->FormCount(), 0);
}

// A form that was never shown is freed without an OnHide event.
TEST_F(UiTest, HiddenFormIsDestroyedWithoutOnHide) {
    Log log;
    TTestForm* form = MakeForm<TTestForm>(nullptr, log);
    log.clear();
    delete form;
    EXPECT_EQ(log, (Log{"members gone"}));
}

// The first form made by CreateForm becomes the main form; closing it hides it and marks the
// application terminated, and deleting it resets MainForm to null.
TEST_F(UiTest, ClosingTheMainFormHidesItAndEndsTheLoop) {
    Log log;
    auto* form = Application->CreateForm<TForm>();
    ASSERT_EQ(Application->MainForm(), form);
    form->OnHide = [&](TObject*) { log.push_back("hide"); };
    form->Show();
    form->Close();
    EXPECT_EQ(log, (Log{"hide"}));
    EXPECT_TRUE(Application->Terminated());
    delete form;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// Exceptions thrown in a click handler and in OnShow both reach the replaced OnException with
// their sender; a thrown int, which is no std::exception, arrives as "Unknown exception". No
// message box is shown while a handler is set.
TEST_F(UiTest, ExceptionsInHandlersReachTheReplacedHandler) {
    Log log;
    std::unique_ptr<TTestForm> form(MakeForm<TTestForm>(nullptr, log));
    std::vector<std::pair<TObject*, std::string>> caught;
    Application->OnException = [&](TObject* Sender, const std::exception& E) { caught.emplace_back(Sender, E.what()); };

    form->Button->OnClick = [](TObject*) { throw EConvertError("'x' is not a valid integer value"); };
    static_cast<QPushButton*>(form->Button->Widget())->click();
    form->OnShow = [](TObject*) { throw 42; };
    form->Show();
    EXPECT_TRUE(form->Visible());  // the form still shows

    ASSERT_EQ(caught.size(), 2u);
    EXPECT_EQ(caught[0].first, form->Button);
    EXPECT_EQ(caught[0].second, "'x' is not a valid integer value");
    EXPECT_EQ(caught[1].first, form.get());
    EXPECT_EQ(caught[1].second, "Unknown exception");
    EXPECT_TRUE(Boxes.empty());
}

// Without OnException, HandleException drops EAbort and shows any other exception's what() text in
// an error box, std::runtime_error included.
TEST_F(UiTest, DefaultHandlerShowsOrdinaryExceptionsAndDropsSilentOnes) {
    auto raise = [](auto exception) {
        try {
            throw exception;
        } catch (...) {
            Application->HandleException(nullptr);
        }
    };
    raise(EAbort("silent"));
    raise(EZeroDivide("Floating point division by zero"));
    raise(std::runtime_error("plain"));
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0].Text, "Floating point division by zero");
    EXPECT_EQ(Boxes[0].Kind, mbError);
    EXPECT_EQ(Boxes[1].Text, "plain");
}

// An OnException handler that throws itself is contained at the event boundary, so the click
// returns normally.
TEST_F(UiTest, AFailingExceptionHandlerDoesNotEscape) {
    Application->OnException = [](TObject*, const std::exception&) { throw Exception("handler broke"); };
    TButton button(nullptr);
    button.OnClick = [](TObject*) { throw Exception("boom"); };
    static_cast<QPushButton*>(button.Widget())->click();  // returns normally
    SUCCEED();
}

// ShowMessage goes through the replaced box, as an information box.
TEST_F(UiTest, ShowMessageUsesTheReplacedBox) {
    ShowMessage("Recursion is not allowed");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Recursion is not allowed");
    EXPECT_EQ(Boxes[0].Kind, mbInformation);
}

// A bsDialog form gets equal minimum and maximum sizes, so the user cannot resize it, yet
// SetClientHeight still grows it: 187 + 134 = 321.
TEST_F(UiTest, FixedDialogKeepsItsClientSizeAndGrowsOnRequest) {
    std::unique_ptr<TForm> form(MakeForm<TForm>(nullptr));
    form->SetBorderStyle(bsDialog);
    form->SetClientWidth(413);
    form->SetClientHeight(187);
    form->Position = poScreenCenter;
    form->Show();
    EXPECT_EQ(form->ClientWidth(), 413);
    EXPECT_EQ(form->ClientHeight(), 187);
    EXPECT_EQ(form->Widget()->minimumSize(), form->Widget()->maximumSize());  // not resizable
    form->SetClientHeight(form->ClientHeight() + 134);
    EXPECT_EQ(form->ClientHeight(), 321);
    // Centred on the screen at the first show.
    const QRect screen = form->Widget()->screen()->availableGeometry();
    // The tolerance of 2 allows for integer halving of Width and for the frame around the client
    // area.
    EXPECT_NEAR(form->Left() + form->Width() / 2, screen.center().x(), 2);
}

// The bar keeps its distance from the bottom: the client grows by 321 - 187 = 134, so its top
// moves from 168 to 302, while the width stays at 413 because the client width is unchanged.
TEST_F(UiTest, StatusBarStaysAtTheBottomWhenTheFormGrows) {
    std::unique_ptr<TForm> form(MakeForm<TForm>(nullptr));
    form->SetClientWidth(413);
    form->SetClientHeight(187);
    auto* bar = new TStatusBar(form.get());
    bar->SetParent(form.get());
    bar->SetBounds(0, 168, 413, 19);
    EXPECT_EQ(bar->Top(), 168);
    form->SetClientHeight(321);
    EXPECT_EQ(bar->Top(), 302);
    EXPECT_EQ(bar->Width(), 413);
}

// ---- the control under a point and the hint text ----

// A form with an enabled panel holding labels and a button, a disabled panel
// holding a button, and a disabled button on the form.
class PointTest : public UiTest {
protected:
    // Bounds are relative to each control's parent; ShowActive shows and activates the form, which
    // the hint and active-form tests rely on.
    void SetUp() override {
        UiTest::SetUp();
        Form.reset(MakeForm<TForm>(nullptr));
        Form->SetClientWidth(300);
        Form->SetClientHeight(200);
        Panel = Place(new TPanel(Form.get()), Form.get(), 10, 10, 120, 80, "panel");
        Label = Place(new TLabel(Form.get()), Panel, 5, 5, 40, 13, "label");
        DisabledLabel = Place(new TLabel(Form.get()), Panel, 5, 30, 40, 13, "disabled label");
        DisabledLabel->SetEnabled(false);
        InnerButton = Place(new TButton(Form.get()), Panel, 60, 40, 50, 25, "inner button");
        OffPanel = Place(new TPanel(Form.get()), Form.get(), 150, 10, 120, 80, "off panel");
        OffPanel->SetEnabled(false);
        OffButton = Place(new TButton(Form.get()), OffPanel, 10, 10, 50, 25, "button on off panel");
        OffLabel = Place(new TLabel(Form.get()), OffPanel, 10, 50, 40, 13, "label on off panel");
        DisabledButton = Place(new TButton(Form.get()), Form.get(), 10, 120, 50, 25, "disabled button");
        DisabledButton->SetEnabled(false);
        ShowActive(Form.get());
    }
    // The form is freed before the base TearDown, while the test environment it was made in still
    // exists.
    void TearDown() override {
        Form.reset();
        UiTest::TearDown();
    }
    template <class C>
    static C* Place(C* Control, TWinControl* Parent, int L, int T, int W, int H, const std::string& Hint) {
        Control->SetParent(Parent);
        // A label sizes itself to its caption, so AutoSize is turned off before SetBounds, or the
        // given size would not hold.
        if constexpr (std::is_same_v<C, TLabel>) Control->SetAutoSize(false);
        Control->SetBounds(L, T, W, H);
        Control->Hint = Hint;
        return Control;
    }
    std::unique_ptr<TForm> Form;
    TPanel *Panel, *OffPanel;
    TLabel *Label, *DisabledLabel, *OffLabel;
    TButton *InnerButton, *OffButton, *DisabledButton;
};

// A disabled label is still found, but a disabled windowed control, or any control on a disabled
// panel, gives way to the form beneath it.
TEST_F(PointTest, ControlAtPosFindsWindowedThenNonWindowedControls) {
    struct Case {
        TControl* At;
        TControl* Expected;
        const char* Why;
    } cases[] = {
        {Label, Label, "a label on an enabled panel"},
        {DisabledLabel, DisabledLabel, "a disabled label is found"},
        {InnerButton, InnerButton, "the innermost windowed control"},
        {OffButton, Form.get(), "a button inside a disabled panel: the form"},
        {OffLabel, Form.get(), "a label inside a disabled panel: the form"},
        {DisabledButton, Form.get(), "a disabled button: the form"},
    };
    for (const Case& c : cases) {
        PointAt(c.At);
        EXPECT_EQ(Screen->ControlAtPos(Cursor), c.Expected) << c.Why;
    }
    // (100, 70) in the panel lies below the inner button, which spans 40 to 65, and right of both
    // labels, so the point hits only the panel.
    PointAt(Panel, 100, 70);  // the panel's own surface
    EXPECT_EQ(Screen->ControlAtPos(Cursor), Panel);
    EXPECT_EQ(Screen->ControlAtPos({5, 5}), nullptr);  // outside every form
}

TEST_F(PointTest, ActiveFormIsTheActivatedOne) { EXPECT_EQ(Screen->ActiveForm(), Form.get()); }

// OnHint fires only when the hint text changes, with the application as sender; pointing outside
// every form clears the hint to an empty string.
TEST_F(PointTest, HintTextFollowsTheControlUnderTheMouse) {
    Log fired;
    Application->OnHint = [&](TObject* Sender) {
        EXPECT_EQ(Sender, static_cast<TApplication*>(Application));
        fired.push_back(Application->Hint());
    };
    PointAt(InnerButton);
    Application->UpdateHint();
    Application->UpdateHint();  // no change, no event
    PointAt(DisabledLabel);
    Application->UpdateHint();
    Cursor = {5, 5};
    Application->UpdateHint();
    EXPECT_EQ(fired, (Log{"inner button", "disabled label", ""}));
    Application->OnHint = nullptr;
}

TEST_F(PointTest, MouseMovesUpdateTheHintText) {
    // With no cursor function set, the screen reads the real cursor, so mouse moves alone update
    // the hint without any call to UpdateHint.
    Screen->CursorPosFunc = nullptr;  // the real (offscreen) cursor
    QTest::mouseMove(InnerButton->Widget(), QPoint(5, 5));
    EXPECT_EQ(Application->Hint(), "inner button");
    QTest::mouseMove(Label->Widget(), QPoint(3, 3));
    EXPECT_EQ(Application->Hint(), "label");
}

}  // namespace
}  // namespace orb
