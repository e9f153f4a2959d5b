// Controls: texts through the code page, memo lines, enabled state,
// ownership (each object freed once, whatever the parent tree), and the
// value properties that control connections read and write.
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPalette>
#include <QLabel>
#include <QPlainTextEdit>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/ScopeGuard.h"
#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/ui/ComCtrls.h"
#include "orbcalc/ui/ExtCtrls.h"
#include "orbcalc/ui/StdCtrls.h"
#include "tests/ui/UiTestSupport.h"

namespace orb {
namespace {

using testing::UiTest;

std::vector<std::string> LinesOf(const TControlStrings& Strings) { return Strings.All(); }

TEST_F(UiTest, MemoTextJoinsLinesWithCrLf) {
    struct Case {
        const char* Set;
        const char* Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", "", {}},
        {"1+\r\n2", "1+\r\n2", {"1+", "2"}},
        {"a\nb\rc", "a\r\nb\r\nc", {"a", "b", "c"}},
        {"a\r\n", "a\r\n", {"a"}},
        {"a\r\n\r\n", "a\r\n\r\n", {"a", ""}},
        {"\r\n", "\r\n", {""}},
    };
    TMemo memo(nullptr);
    for (const Case& c : cases) {
        memo.SetText(c.Set);
        EXPECT_EQ(memo.Text(), c.Text) << c.Set;
        EXPECT_EQ(LinesOf(memo.Lines), c.Lines) << c.Set;
        EXPECT_EQ(memo.Lines.Count(), static_cast<int>(c.Lines.size()));
        // Lines written back read back the same.
        memo.Lines.SetAll(c.Lines);
        EXPECT_EQ(LinesOf(memo.Lines), c.Lines) << c.Set;
    }
}

TEST_F(UiTest, MemoLinesAssignAddAndRangeErrors) {
    TMemo memo(nullptr);
    TStringList messages;
    messages.Add("Error: Operand expected (1:2)");
    memo.Lines.Assign(messages);
    EXPECT_EQ(memo.Text(), "Error: Operand expected (1:2)");
    memo.Lines.Add("second");
    EXPECT_EQ(memo.Lines.Text(), "Error: Operand expected (1:2)\r\nsecond\r\n");
    memo.Lines.Delete(0);
    EXPECT_EQ(memo.Text(), "second");
    try {
        memo.Lines.Get(1);
        FAIL() << "no range error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
    memo.Clear();
    EXPECT_EQ(memo.Lines.Count(), 0);
}

// A place of the components (a byte position in Text, with its CR LF line
// ends) selects the same characters in the editor, which counts UTF-16
// units and one unit a line end.
TEST_F(UiTest, MemoSelectsAPlaceOfItsText) {
    TMemo memo(nullptr);
    auto* editor = static_cast<QPlainTextEdit*>(memo.Widget());
    const struct {
        const TCodePage* CodePage;
        const char* Text;
        int Position, Length;
        const char* Selected;  // UTF-8
    } cases[] = {
        {FindCodePage(1251), "1 +\r\n\xE6 / 0", 6, 1, "\xD0\xB6"},
        {FindCodePage(1251), "ab", 2, 99, "b"},
        {FindCodePage(1251), "ab", 9, 2, ""},
        {&Utf8CodePage(), "\xCF\x80 + \xF0\x9D\x91\xA5\r\ng\xC3\xB6\xC3\x9F", 6, 4, "\xF0\x9D\x91\xA5"},
        {&Utf8CodePage(), "\xCF\x80 + \xF0\x9D\x91\xA5\r\ng\xC3\xB6\xC3\x9F", 12, 6, "g\xC3\xB6\xC3\x9F"},
    };
    const TCodePage& saved = ActiveCodePage();
    const TScopeExit restore([&saved] { SetActiveCodePage(saved); });
    for (const auto& c : cases) {
        SetActiveCodePage(*c.CodePage);
        memo.SetText(c.Text);
        memo.SelectText(c.Position, c.Length);
        EXPECT_EQ(editor->textCursor().selectedText(), QString::fromUtf8(c.Selected)) << c.Text;
    }
}

TEST_F(UiTest, TextsCrossTheQtEdgeThroughTheCodePage) {
    TMemo memo(nullptr);
    const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2 \xA0x";  // "Привет", no-break space, "x"
    memo.SetText(cyrillic);
    EXPECT_EQ(static_cast<QPlainTextEdit*>(memo.Widget())->toPlainText().left(6), QString::fromUtf8("Привет"));
    EXPECT_EQ(memo.Text(), cyrillic);
    // A character the code page lacks is shown, but refused when read.
    memo.SetTextUtf8("\xD0\xB6\r\n\xC3\xA9");
    EXPECT_EQ(static_cast<QPlainTextEdit*>(memo.Widget())->toPlainText(), QString::fromUtf8("ж\né"));
    try {
        memo.Text();
        ADD_FAILURE() << "é read in Windows-1251";
    } catch (const ECodePageError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "line 2, column 1: the character U+00E9 is not in the code page Windows-1251;"))
            << e.what();
    }

    TEdit edit(nullptr);
    edit.SetText(cyrillic);
    EXPECT_EQ(edit.Text(), cyrillic);
}

// A form's colour shows on its labels and panels but not in its edit boxes;
// a panel of its own colour passes that on to its children in turn.
TEST_F(UiTest, ControlsFollowTheirParentsColourExceptEditBoxes) {
    std::unique_ptr<TForm> form(MakeForm<TForm>(nullptr));
    form->SetColor(clBtnFace);
    form->SetClientWidth(200);
    form->SetClientHeight(100);
    auto place = [&](TControl* Control, TWinControl* Parent, int Left, int Top) {
        Control->SetParent(Parent);
        Control->SetBounds(Left, Top, 40, 40);
        return Control;
    };
    auto* memo = place(new TMemo(form.get()), form.get(), 0, 0);
    auto* label = new TLabel(form.get());
    label->SetAutoSize(false);
    place(label, form.get(), 50, 0);
    auto* panel = place(new TPanel(form.get()), form.get(), 100, 0);
    panel->SetBounds(100, 0, 100, 100);
    panel->SetColor(clWindow);
    auto* panelLabel = place(new TLabel(form.get()), static_cast<TWinControl*>(panel), 50, 50);
    auto* greyPanel = place(new TPanel(form.get()), form.get(), 0, 50);
    auto* memoOnGrey = place(new TMemo(form.get()), static_cast<TWinControl*>(greyPanel), 0, 0);
    greyPanel->SetBounds(0, 50, 100, 50);
    form->Show();
    Application->ProcessMessages();

    EXPECT_EQ(memo->Color(), clWindow);
    EXPECT_EQ(label->Color(), clBtnFace);
    EXPECT_EQ(panelLabel->Color(), clWindow);
    EXPECT_EQ(memoOnGrey->Color(), clWindow);
    const QImage shown = form->Widget()->grab().toImage();
    const QColor edit = QApplication::palette().color(QPalette::Base);
    const QColor face = QApplication::palette().color(QPalette::Button);
    ASSERT_NE(edit, face);
    EXPECT_EQ(shown.pixelColor(20, 20), edit);   // inside the memo
    EXPECT_EQ(shown.pixelColor(70, 20), face);   // under the empty label
    EXPECT_EQ(shown.pixelColor(150, 20), edit);  // the panel of its own colour
    EXPECT_EQ(shown.pixelColor(20, 70), edit);   // the memo on the grey panel
    EXPECT_EQ(shown.pixelColor(60, 80), face);   // the grey panel
    label->SetColor(clWindow);
    EXPECT_EQ(form->Widget()->grab().toImage().pixelColor(70, 20), edit);
    label->SetParentColor(true);
    EXPECT_EQ(form->Widget()->grab().toImage().pixelColor(70, 20), face);
}

TEST_F(UiTest, EnabledIsTheControlsOwnFlag) {
    TPanel panel(nullptr);
    TButton button(nullptr);
    button.SetParent(&panel);
    panel.SetEnabled(false);
    EXPECT_FALSE(panel.Enabled());
    EXPECT_TRUE(button.Enabled());               // its own flag is unchanged
    EXPECT_FALSE(button.Widget()->isEnabled());  // but it takes no input
    panel.SetEnabled(true);
    EXPECT_TRUE(button.Widget()->isEnabled());
    button.SetParent(nullptr);
}

TEST_F(UiTest, FormFreesItsControlsOnceWhateverTheParentOrder) {
    auto* form = MakeForm<TForm>(nullptr);
    // The label is made before the panel it sits on, so the panel goes first.
    auto* label = new TLabel(form);
    label->Name = "Label1";
    auto* panel = new TPanel(form);
    panel->Name = "PanelUDF";
    panel->SetParent(form);
    label->SetParent(panel);
    // A control owned elsewhere but placed on the form outlives it.
    auto stranger = std::make_unique<TButton>(nullptr);
    stranger->SetParent(form);
    form->Show();
    EXPECT_EQ(form->FindComponent("paneludf"), panel);
    EXPECT_EQ(form->FindComponent("LABEL1"), label);
    EXPECT_EQ(form->ControlCount(), 2);

    delete panel;  // a parent freed before its child: the child keeps its widget
    ASSERT_NE(label->Widget(), nullptr);
    EXPECT_EQ(label->Parent(), nullptr);
    label->SetParent(form);
    EXPECT_EQ(form->ControlCount(), 2);

    delete form;
    EXPECT_EQ(stranger->Parent(), nullptr);
    ASSERT_NE(stranger->Widget(), nullptr);
    EXPECT_EQ(stranger->Widget()->parentWidget(), nullptr);
}

TEST_F(UiTest, AControlCannotBeItsOwnParent) {
    TPanel outer(nullptr), inner(nullptr);
    inner.SetParent(&outer);
    EXPECT_THROW(outer.SetParent(&inner), Exception);
    EXPECT_THROW(outer.SetParent(&outer), Exception);
    inner.SetParent(nullptr);
}

TEST_F(UiTest, LabelShowsItsCaptionWithoutAcceleratorMarks) {
    TLabel label(nullptr);
    label.SetCaption("&Save && Exit");
    EXPECT_EQ(label.Caption(), "&Save && Exit");
    EXPECT_EQ(static_cast<QLabel*>(label.Widget())->text(), "Save & Exit");
    EXPECT_GT(label.Width(), 0);  // sized to its text
}

TEST_F(UiTest, ButtonClickFiresOnClick) {
    TButton button(nullptr);
    button.SetCaption("&Calculate");
    EXPECT_EQ(button.Caption(), "&Calculate");
    int clicks = 0;
    button.OnClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &button);
        ++clicks;
    };
    button.Click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, IndexedControlsKeepTheirIndexInRange) {
    TRadioGroup radio(nullptr);
    TComboBox combo(nullptr);
    TListBox list(nullptr);
    for (TControlStrings* items : std::initializer_list<TControlStrings*>{&radio.Items, &combo.Items, &list.Items})
        items->SetText("one\r\ntwo\r\nthree\r\n");
    struct Case {
        int Set, Radio, Combo, List;
    } cases[] = {
        {1, 1, 1, 1},
        {0, 0, 0, 0},
        {7, 2, -1, -1},  // a radio group clamps, lists select nothing
        {-5, -1, -1, -1},
    };
    for (const Case& c : cases) {
        radio.SetItemIndex(c.Set);
        combo.SetItemIndex(c.Set);
        list.SetItemIndex(c.Set);
        EXPECT_EQ(radio.ItemIndex(), c.Radio) << c.Set;
        EXPECT_EQ(combo.ItemIndex(), c.Combo) << c.Set;
        EXPECT_EQ(list.ItemIndex(), c.List) << c.Set;
    }
    // Changing the items keeps a selection that still names an item.
    list.SetItemIndex(1);
    list.Items.Add("four");
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(list.Items[3], "four");
    list.Items.Clear();
    EXPECT_EQ(list.ItemIndex(), -1);
}

TEST_F(UiTest, CheckBoxAndTrackBarValues) {
    TCheckBox box(nullptr);
    int clicks = 0;
    box.OnClick = [&](TObject*) { ++clicks; };
    box.SetChecked(true);
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(clicks, 1);

    TTrackBar track(nullptr);
    EXPECT_EQ(track.Min(), 0);
    EXPECT_EQ(track.Max(), 10);
    track.SetPosition(7);
    EXPECT_EQ(track.Position(), 7);
    track.SetPosition(99);
    EXPECT_EQ(track.Position(), 10);
}

TEST_F(UiTest, StatusBarPanels) {
    TStatusBar bar(nullptr);
    EXPECT_EQ(bar.Panels.Count(), 0);
    EXPECT_TRUE(bar.SizeGrip());
    TStatusPanel* panel = bar.Panels.Add();
    EXPECT_EQ(panel->Width(), 50);
    panel->SetText("ready");
    EXPECT_EQ(bar.Panels[0]->Text(), "ready");
    EXPECT_THROW(bar.Panels[1], Exception);
    bar.Panels.Delete(0);
    EXPECT_EQ(bar.Panels.Count(), 0);
}

}  // namespace
}  // namespace orb
