// The calculator window as the user meets it: its layout, typing and
// calculating, the error boxes, the user-defined functions and their
// recursion refusal, folding the panel, the functions kept in the INI file
// across a close and a new start, and the hint bar.
#include "app/Unit1.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTimer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "orbcalc/platform/SysUtils.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {
namespace {

using orbtest::ReadFile;
using orbtest::TempFolder;
using orbtest::WriteFile;

// One window at a time, with its INI file in a fresh configuration folder.
class WindowTest : public testing::UiTest {
protected:
    void TearDown() override {
        Form.reset();  // saves while the message box is still recorded
        UiTest::TearDown();
    }
    // Resets the previous window before making a new one, so the old window is destroyed and saves
    // its functions first, and the new one then loads them from the INI file. Form keeps
    // ownership; the raw pointer is only for convenience.
    TForm1* Open() {
        Form.reset();
        Form.reset(MakeForm<TForm1>(nullptr));
        ShowActive(Form.get());
        return Form.get();
    }
    // Puts Text into the expression box and clicks "&Calculate" as the user would.
    void Calculate(const std::string& Text) {
        Form->Memo1->SetText(Text);
        QTest::mouseClick(Form->Button4->Widget(), Qt::LeftButton);
    }
    // Each click on Button1 toggles the panel, so it is clicked only while the panel is disabled;
    // calling Unfold twice leaves the panel unfolded rather than folding it again.
    void Unfold() {
        if (!Form->PanelUDF->Enabled()) QTest::mouseClick(Form->Button1->Widget(), Qt::LeftButton);
    }
    // Reads the OrbCalc.ini that the window wrote into the temporary folder that XDG_CONFIG_HOME
    // points to.
    std::string Ini() { return ReadFile(Dir / "OrbCalc.ini"); }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : Boxes) texts.push_back(box.Text);
        return texts;
    }

    // Declared before Config because members are built in declaration order, and Config needs the
    // folder's path.
    TempFolder Dir;
    // Every window in a test reads and writes its own OrbCalc.ini in this fresh folder, so tests
    // never see each other's functions.
    orbtest::ScopedEnv Config{"XDG_CONFIG_HOME", Dir.Path.string()};
    std::unique_ptr<TForm1> Form;
};

TEST_F(WindowTest, LaysOutTheControlsOfTheStoredForm) {
    Open();
    // 187 is the folded height. The hint bar fills its bottom 19 pixels from top 168, and
    // PanelUDF, at top 172 and 129 high, lies below what is shown.
    EXPECT_EQ(Form->ClientWidth(), 413);
    EXPECT_EQ(Form->ClientHeight(), 187);
    struct Row {
        const char* Name;
        const char* Parent;
        int Left, Top, Width, Height;  // Width 0: a label, sized by its text
    } rows[] = {
        {"Memo1", "Form1", 4, 4, 297, 101},       {"Label2", "Form1", 4, 108, 0, 0},
        {"Memo2", "Form1", 4, 124, 297, 41},      {"Button4", "Form1", 308, 4, 101, 53},
        {"Button1", "Form1", 308, 140, 101, 25},  {"PanelUDF", "Form1", 4, 172, 409, 129},
        {"Label1", "PanelUDF", 0, 0, 0, 0},       {"MemoUDF", "PanelUDF", 0, 16, 233, 109},
        {"Memo3", "PanelUDF", 248, 16, 153, 109}, {"OrbHintBar1", "Form1", 0, 168, 413, 19},
    };
    for (const Row& r : rows) {
        // FindComponent looks the name up; dynamic_cast gives null for a component that is not a
        // control, and the ASSERT then ends the whole test, not just this row.
        auto* control = dynamic_cast<TControl*>(Form->FindComponent(r.Name));
        ASSERT_NE(control, nullptr) << r.Name;
        EXPECT_EQ(control->Parent()->Name, r.Parent) << r.Name;
        EXPECT_EQ(control->Left(), r.Left) << r.Name;
        EXPECT_EQ(control->Top(), r.Top) << r.Name;
        if (r.Width == 0) continue;
        EXPECT_EQ(control->Width(), r.Width) << r.Name;
        EXPECT_EQ(control->Height(), r.Height) << r.Name;
    }
    // These components are not controls, so only their presence is checked.
    for (const char* name : {"Parser", "CfgStorage", "CfgConnect"}) EXPECT_NE(Form->FindComponent(name), nullptr);
}

TEST_F(WindowTest, HasTheSettingsOfTheStoredForm) {
    Open();
    const std::string caption = Form->Caption();
    EXPECT_NE(caption.find("Calculator"), std::string::npos);
    EXPECT_NE(caption.find("v0.05b"), std::string::npos);
    EXPECT_EQ(Form->BorderStyle(), bsDialog);
    EXPECT_EQ(Form->Widget()->minimumSize(), Form->Widget()->maximumSize());  // cannot be resized
    // A dialog border also leaves out the minimize and maximize buttons.
    EXPECT_FALSE(Form->Widget()->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Form->Button4->Caption(), "&Calculate");
    // The ampersand before C in "&Calculate" is what gives the button its Alt+C shortcut.
    EXPECT_EQ(static_cast<QPushButton*>(Form->Button4->Widget())->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
    EXPECT_EQ(Form->Button4->Hint, "Calculate expression");
    EXPECT_EQ(Form->Button1->Caption(), "Advanced...");
    EXPECT_EQ(Form->Button1->Hint, "Advanced abilities");
    EXPECT_EQ(Form->Label2->Caption(), "Result:");
    EXPECT_EQ(Form->Label1->Caption(), "User Defined Functions:");
    EXPECT_EQ(Form->Memo1->ScrollBars(), ssBoth);
    EXPECT_TRUE(Form->Memo2->ReadOnly());
    EXPECT_EQ(Form->Memo2->Color(), clBtnFace);
    EXPECT_EQ(Form->PanelUDF->BevelOuter(), bvNone);
    EXPECT_EQ(Form->PanelUDF->Caption(), " ");
    EXPECT_FALSE(Form->PanelUDF->Enabled());
    EXPECT_EQ(Form->MemoUDF->ScrollBars(), ssBoth);
    EXPECT_FALSE(Form->MemoUDF->WordWrap());
    EXPECT_EQ(Form->Memo3->BorderStyle(), bsNone);
    EXPECT_TRUE(Form->Memo3->ReadOnly());
    EXPECT_EQ(Form->Memo3->Color(), clBtnFace);
    // Seven lines joined by \r\n. TextsFitTheirBoxes relies on this count when it expects seven
    // text blocks.
    EXPECT_EQ(Form->Memo3->Text(),
              "Example: calculate\r\n\"div(a, b) := a / b\",\r\nthen \"div(5, 3)\"\r\n"
              "________________\r\nAlso defined:\r\nsum(X1, X2 ... Xn),\r\nabs(X)");

    TOrbHintBar* bar = Form->OrbHintBar1;
    ASSERT_EQ(bar->Panels.Count(), 1);
    EXPECT_EQ(bar->Panels[0]->Width(), 50);
    EXPECT_EQ(bar->HintPanel(), 0);
    EXPECT_TRUE(bar->ShowHintIfNoComment && bar->ShowEnabledIfNoDisabled && bar->ShowHintForOtherForms);
    EXPECT_FALSE(bar->SizeGrip());
    EXPECT_FALSE(bar->SimplePanel());

    EXPECT_EQ(Form->CfgStorage->IniFileName, "OrbCalc.ini");
    EXPECT_EQ(Form->CfgStorage->StorageType, orbstIniFile);
    // A single stored parameter, UDFList, which is the key under [Root] that the INI checks in the
    // other tests look for.
    EXPECT_EQ(Form->CfgStorage->Params.Text(), "UDFList\r\n");
    EXPECT_EQ(static_cast<TOrbCfgStorage*>(Form->CfgConnect->Storage), Form->CfgStorage);
    EXPECT_TRUE(Form->CfgConnect->Auto());
    EXPECT_TRUE(Form->CfgConnect->Hooked);
    // Links the component MemoUDF to the parameter UDFList, so the memo's text is what is loaded
    // and saved.
    EXPECT_EQ(Form->CfgConnect->Connects.Text(), "Comp:MemoUDF\r\nParam:UDFList\r\nProp:\r\n");
    EXPECT_TRUE(Form->Parser->OnMethodIdentification && Form->Parser->OnCalcOperand);
    // A fresh window has no call in progress. The recursion and cancel tests check that both
    // values return to this empty state.
    EXPECT_TRUE(Form->CurrentParams.IsEmpty());
    EXPECT_EQ(Form->CallTrail, "");
}

// Uses Show rather than Open, so the window's first placement is the one measured.
TEST_F(WindowTest, IsCentredWhenFirstShown) {
    Form.reset(MakeForm<TForm1>(nullptr));
    Form->Show();
    const QRect area = Form->Widget()->screen()->availableGeometry();
    // The frame adds a border around the client area. If the frame is 8 pixels wider than the
    // client, the centres may differ by 8/2+1 = 5 pixels horizontally.
    const QRect frame = Form->Widget()->frameGeometry(), client = Form->Widget()->geometry();
    // The frame's size is known only once the window is shown: allow for it.
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), (frame.width() - client.width()) / 2 + 1);
    // The same allowance applies vertically, where the title bar usually makes the difference
    // larger.
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), (frame.height() - client.height()) / 2 + 1);
}

// Every caption, label and line of help is shown whole in its fixed box.
TEST_F(WindowTest, TextsFitTheirBoxes) {
    Open();
    auto* help = static_cast<QPlainTextEdit*>(Form->Memo3->Widget());
    const QTextDocument* doc = help->document();
    // One text block for each of the seven lines of Memo3's text.
    ASSERT_EQ(doc->blockCount(), 7);
    // Text starts after the document margin, so the margin is added to each line's natural width
    // before it is compared with the viewport.
    const int margin = static_cast<int>(doc->documentMargin());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // A block laid out as more than one line has wrapped, which would mean the line does not
        // fit.
        ASSERT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString();
        EXPECT_LE(block.layout()->lineAt(0).naturalTextWidth() + margin, help->viewport()->width())
            << block.text().toStdString();
    }
    // The last line's cursor ending inside the viewport means all seven lines show without
    // scrolling.
    EXPECT_LE(help->cursorRect(QTextCursor(doc->lastBlock())).bottom(), help->viewport()->height());

    // sizeHint is the size the button needs for its caption. A hint larger than the fixed width or
    // height means the caption would be clipped.
    auto fitsButton = [](TButton* Button) {
        EXPECT_LE(Button->Widget()->sizeHint().width(), Button->Width()) << Button->Caption();
        EXPECT_LE(Button->Widget()->sizeHint().height(), Button->Height()) << Button->Caption();
    };
    fitsButton(Form->Button4);
    fitsButton(Form->Button1);
    // Unfolding changes Button1's caption to the longer "Hide advanced", so the button is checked
    // again.
    Unfold();
    ASSERT_EQ(Form->Button1->Caption(), "Hide advanced");
    fitsButton(Form->Button1);
    // Each label must end before the box below it, or to its right, begins.
    EXPECT_LE(Form->Label2->Top() + Form->Label2->Widget()->sizeHint().height(), Form->Memo2->Top());
    EXPECT_LE(Form->Label1->Top() + Form->Label1->Widget()->sizeHint().height(), Form->MemoUDF->Top());
    EXPECT_LE(Form->Label1->Left() + Form->Label1->Widget()->sizeHint().width(), Form->Memo3->Left());
    // Label2 takes the width its text needs, like a label sized by its caption.
    EXPECT_EQ(Form->Label2->Width(), Form->Label2->Widget()->sizeHint().width());
}

TEST_F(WindowTest, ShowsValuesAndParseErrorsInTheResultBox) {
    Open();
    struct Case {
        const char* Text;
        const char* Shown;
    } cases[] = {
        {"1+2*3", "7"},
        {"7/2", "3.5"},
        {"'a'+'b'", "ab"},
        {"1<2", "true"},
        {"1>2", "false"},
        {"null", ""},
        {"1+\r\n2", "3"},
        {"", "Error: Operand expected (1:0)"},
        {"1+", "Error: Operand expected (1:2)"},
    };
    // Parse errors are written into the result box as text, and do not show a message box. The
    // suffix gives line and column: an empty text fails at (1:0), and "1+" fails at (1:2), just
    // past the plus.
    for (const Case& c : cases) {
        Calculate(c.Text);
        EXPECT_EQ(Form->Memo2->Text(), c.Shown) << c.Text;
    }
    EXPECT_TRUE(Boxes.empty()) << BoxTexts().front();
}

TEST_F(WindowTest, OtherErrorsShowAnErrorBoxAndLeaveTheResultEmpty) {
    Open();
    struct Case {
        const char* Text;
        const char* Box;
    } cases[] = {
        {"x", "Error: Unknown method or variable \"x\" ! (1:0)"},
        {"1/0", "Floating point division by zero"},
        {"var1", "Error: Unknown method or variable \"var1\" ! (1:0)"},
    };
    for (const Case& c : cases) {
        Calculate("1+1");  // a result first, which the failing calculation clears
        // Cleared after the successful calculation, so only the failing calculation's box is
        // counted.
        Boxes.clear();
        Calculate(c.Text);
        EXPECT_EQ(Form->Memo2->Text(), "") << c.Text;
        // ASSERT before Boxes[0] is read, so an empty list ends the test instead of reading out of
        // range.
        ASSERT_EQ(Boxes.size(), 1u) << c.Text;
        EXPECT_EQ(Boxes[0].Text, c.Box);
        EXPECT_EQ(Boxes[0].Kind, mbError);
    }
}

// An evaluation error placed in the text selects its word in the
// expression box, a Cyrillic one on the second line here.
TEST_F(WindowTest, AnErrorPlacedInTheTextSelectsItsWord) {
    Open();
    const std::string text = "1 +\r\n\xE6\xE6(2)";  // "жж(2)" in Windows-1251
    // Replaces the parser's handlers: every identifier is accepted as a method, and every operand
    // evaluation throws an error carrying a place in the text.
    Form->Parser->OnMethodIdentification = [](const std::string&) { return true; };
    Form->Parser->OnCalcOperand = [](const std::string&, const Variant&, int) -> Variant {
        ECalcOperandException error("Failed");
        error.SourceLine = 2;
        error.SourcePosition = 6;
        error.SourceLength = 2;
        throw error;
    };
    Calculate(text);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Failed");
    // Qt returns the selection as a QString, so it is compared with the same two letters decoded
    // from UTF-8.
    EXPECT_EQ(static_cast<QPlainTextEdit*>(Form->Memo1->Widget())->textCursor().selectedText(),
              QString::fromUtf8("\xD0\xB6\xD0\xB6"));
}

TEST_F(WindowTest, TypedMultiLineExpressionUsesTheUsersDecimalSeparator) {
    Open();
    QTest::keyClicks(Form->Memo1->Widget(), "7/");
    // Return in the memo inserts a line break, which Text reports as \r\n.
    QTest::keyClick(Form->Memo1->Widget(), Qt::Key_Return);
    QTest::keyClicks(Form->Memo1->Widget(), "2");
    EXPECT_EQ(Form->Memo1->Text(), "7/\r\n2");
    // The comma separator is set only around the click and restored before the check. This way
    // later tests are unaffected, and "3,5" shows that the result is formatted with the separator
    // in force when calculating.
    SetDecimalSeparator(',');
    QTest::mouseClick(Form->Button4->Widget(), Qt::LeftButton);
    SetDecimalSeparator('.');
    EXPECT_EQ(Form->Memo2->Text(), "3,5");
}

TEST_F(WindowTest, UserDefinedFunctionsTypedIntoTheUnfoldedPanel) {
    Open();
    QTest::keyClicks(Form->MemoUDF->Widget(), "ignored= 1");  // folded: the memo takes no input
    EXPECT_EQ(Form->MemoUDF->Text(), "");
    Unfold();
    QTest::keyClicks(Form->MemoUDF->Widget(), "div= var1 / var2");
    QTest::keyClick(Form->MemoUDF->Widget(), Qt::Key_Return);
    // The \r in the typed text acts as Return, so MemoUDF holds three lines: div, sq and h.
    QTest::keyClicks(Form->MemoUDF->Widget(), "sq= var1*var1\rh= sq(var1)+sq(var2)");
    struct Case {
        const char* Text;
        std::string Shown;
    } cases[] = {
        {"div(5, 3)", FloatToStr(5.0 / 3.0)},
        {"DIV(1, 4)", "0.25"},
        {"h(3, 4)", "25"},
        {"sum(1, 2, 3) + abs(-3)", "9"},
    };
    for (const Case& c : cases) {
        Calculate(c.Text);
        EXPECT_EQ(Form->Memo2->Text(), c.Shown) << c.Text;
    }
    EXPECT_TRUE(Boxes.empty());
    Form->MemoUDF->SetText("div= var1 * var2");  // edits count at once
    Calculate("div(5, 3)");
    EXPECT_EQ(Form->Memo2->Text(), "15");
}

// A definition typed into the expression box goes into the panel, which
// unfolds, over the line of the same name; ans is the last value shown, and
// neither a definition nor an error changes it. The line is saved at closing.
TEST_F(WindowTest, DefinitionsTypedWhereOneCalculatesGoIntoThePanelAndAnsIsTheLastValue) {
    Open();
    Form->MemoUDF->SetText("a= 1\r\nK= 2\r\nb= 3");
    // "k := 1024" matches the line "K= 2" in any case. That line is replaced in place, between a
    // and b, and written as "k= 1024".
    QTest::keyClicks(Form->Memo1->Widget(), "k := 1024");
    QTest::mouseClick(Form->Button4->Widget(), Qt::LeftButton);
    EXPECT_EQ(Form->Memo2->Text(), "k defined");
    EXPECT_TRUE(Form->PanelUDF->Enabled());
    EXPECT_EQ(Form->MemoUDF->Text(), "a= 1\r\nk= 1024\r\nb= 3");
    const struct {
        const char* Text;
        const char* Shown;
    } cases[] = {
        {"ans", "0"},
        {"2*k", "2048"},
        {"half(x) := x / 2", "half defined"},
        {"1+", "Error: Operand expected (1:2)"},
        {"ans", "2048"},
        {"half(ans) + 1", "1025"},
    };
    for (const auto& c : cases) {
        Calculate(c.Text);
        EXPECT_EQ(Form->Memo2->Text(), c.Shown) << c.Text;
    }
    // half had no line of the same name, so its line is added at the end.
    EXPECT_EQ(Form->MemoUDF->Text(), "a= 1\r\nk= 1024\r\nb= 3\r\nhalf(x)= x / 2");
    // Refused: the error box, and the panel as it was.
    Calculate("ans := 1");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Cannot define \"ans\": it is the name of the last result");
    EXPECT_EQ(Form->MemoUDF->Text(), "a= 1\r\nk= 1024\r\nb= 3\r\nhalf(x)= x / 2");
    Form->Close();
    // In the INI file each line break of the memo is stored as {^CR}{^LN}, inside one quoted
    // value.
    EXPECT_EQ(Ini(), "[Root]\nUDFList=\"a= 1{^CR}{^LN}k= 1024{^CR}{^LN}b= 3{^CR}{^LN}half(x)= x / 2\"\n");
}

TEST_F(WindowTest, RecursionIsRefusedWithItsBoxAndThenTheErrorBox) {
    Open();
    // f and g call each other. k calls K, which matches k in any case, so it counts as calling
    // itself.
    Form->MemoUDF->SetText("f= g(var1)\r\ng= f(var1)\r\nk= K(var1) + 1");
    for (const char* name : {"f", "k"}) {
        Boxes.clear();
        Calculate(std::string(name) + "(1)");
        ASSERT_EQ(Boxes.size(), 2u) << name;
        // The information box names the function that was found again in the call chain: f for
        // f(1), and K as written in the call for k(1).
        EXPECT_EQ(Boxes[0].Text, std::string("You cannot use recursion! (") + (*name == 'k' ? "K" : name) + ")");
        EXPECT_EQ(Boxes[0].Kind, mbInformation);
        EXPECT_EQ(Boxes[1].Text,
                  std::string("Calc Operand Error: It's impossible to calc operand or method or variable \"") +
                      (*name == 'k' ? "K" : name) + "\"");
        EXPECT_EQ(Boxes[1].Kind, mbError);
        EXPECT_EQ(Form->Memo2->Text(), "");
        // After a refused call the call state is emptied, so the next calculation starts clean.
        EXPECT_TRUE(Form->CurrentParams.IsEmpty());
        EXPECT_EQ(Form->CallTrail, "");
    }
}

TEST_F(WindowTest, AdvancedFoldsAndUnfoldsThePanel) {
    Open();
    const int height = Form->Height();
    struct Step {
        int ClientHeight;
        const char* Caption;
        bool Enabled;
    } steps[] = {{321, "Hide advanced", true}, {187, "Advanced...", false}, {321, "Hide advanced", true}};
    for (const Step& s : steps) {
        QTest::mouseClick(Form->Button1->Widget(), Qt::LeftButton);
        EXPECT_EQ(Form->ClientHeight(), s.ClientHeight);
        // The outer height changes by the same amount as the client height, 321 - 187 = 134
        // pixels.
        EXPECT_EQ(Form->Height() - height, s.ClientHeight - 187);
        EXPECT_EQ(Form->Button1->Caption(), s.Caption);
        EXPECT_EQ(Form->PanelUDF->Enabled(), s.Enabled);
        // The hint bar stays at the bottom edge; unfolded, the panel lies above it.
        EXPECT_EQ(Form->OrbHintBar1->Top(), s.ClientHeight - 19);
        // Unfolded, the panel ends at 172 + 129 = 301, above the hint bar's top at 321 - 19 = 302.
        // Folded, the bar's top is 168, so the panel is below it and the comparison is false,
        // matching Enabled.
        EXPECT_EQ(Form->PanelUDF->Top() + Form->PanelUDF->Height() <= Form->OrbHintBar1->Top(), s.Enabled);
    }
}

TEST_F(WindowTest, FunctionsSurviveACloseAndANewStart) {
    Open();
    Unfold();
    QTest::keyClicks(Form->MemoUDF->Widget(), "sq= var1*var1\rcube= var1*sq(var1)");
    // Closing writes the INI file; each typed \r becomes {^CR}{^LN} in it.
    Form->Close();
    EXPECT_EQ(Ini(), "[Root]\nUDFList=\"sq= var1*var1{^CR}{^LN}cube= var1*sq(var1)\"\n");
    Open();
    EXPECT_FALSE(Form->PanelUDF->Enabled());  // folded at every start
    EXPECT_EQ(Form->MemoUDF->Text(), "sq= var1*var1\r\ncube= var1*sq(var1)");
    Calculate("cube(2)");
    EXPECT_EQ(Form->Memo2->Text(), "8");
}

TEST_F(WindowTest, ALongMemoIsSavedWhenTheProgramEndsWithTheWindowOpen) {
    std::string text;
    // 400 lines f0 to f399, each adding its own number to var1. Together they pass 6000 bytes, as
    // the next ASSERT requires.
    for (int i = 0; i < 400; ++i)
        text += (i ? "\r\n" : "") + std::string("f") + IntToStr(i) + "= var1 + " + IntToStr(i);
    ASSERT_GT(text.size(), 6000u);
    Open();
    Form->MemoUDF->SetText(text);
    Form.reset();  // destroyed while shown, as at the end of the program
    Open();
    EXPECT_EQ(Form->MemoUDF->Text(), text);
    Calculate("f399(1)");
    // f399(1) = 1 + 399 = 400, which shows the last line survived the save and the load.
    EXPECT_EQ(Form->Memo2->Text(), "400");
}

TEST_F(WindowTest, AStoredFileFromAnotherRunIsLoadedOnShow) {
    // CRLF line ends in the file are accepted. The trailing {^CR}{^LN} gives the memo a trailing
    // line break.
    WriteFile(Dir / "OrbCalc.ini", "[Root]\r\nUDFList=\"two= 2{^CR}{^LN}\"\r\n");
    Open();
    EXPECT_EQ(Form->MemoUDF->Text(), "two= 2\r\n");
    Calculate("two * 3");
    EXPECT_EQ(Form->Memo2->Text(), "6");
}

// Closing the main window ends the program's loop, after which no modal box
// could show: a failed save must be reported before that.
TEST_F(WindowTest, SaveErrorOnCloseIsShownBeforeTheProgramEnds) {
    // A link into a folder that is gone: read as missing, never written.
    std::filesystem::create_symlink(Dir / "gone/OrbCalc.ini", Dir / "OrbCalc.ini");
    // Created through Application rather than MakeForm, so that closing it is the close that ends
    // the program's loop.
    auto* form = Application->CreateForm<TForm1>();
    form->Show();
    bool endedAtBox = true;
    // Records each box, and whether the program had already ended when that box was shown.
    Application->MessageBoxFunc = [&](const std::string& Text, TMsgBoxKind Kind) {
        Boxes.push_back({Text, Kind});
        endedAtBox = Application->Terminated();
    };
    form->Close();
    delete form;
    ASSERT_EQ(Boxes.size(), 1u);
    // The path in the box is the link's own path. The error text is the system message for a
    // missing folder.
    EXPECT_EQ(Boxes[0].Text, "Unable to write to " + (Dir / "OrbCalc.ini") + ": No such file or directory");
    EXPECT_EQ(Boxes[0].Kind, mbError);
    // The box came while the program was still running, and only after that did the close end it.
    EXPECT_FALSE(endedAtBox);
    EXPECT_TRUE(Application->Terminated());
}

// The colour a memo paints inside its frame, away from its text.
QColor Painted(TMemo* Memo) {
    const QImage image = static_cast<QPlainTextEdit*>(Memo->Widget())->viewport()->grab().toImage();
    // A pixel 3 in from the bottom-right corner of the viewport, where short texts leave only the
    // background.
    return image.pixelColor(image.width() - 3, image.height() - 3);
}

TEST_F(WindowTest, EditBoxesShowTheEditColourAndReadOnlyBoxesTheFaceColour) {
    Open();
    Unfold();
    const QColor edit = QApplication::palette().color(QPalette::Base);
    const QColor face = QApplication::palette().color(QPalette::Button);
    // Under a style where both colours are equal, the checks below could not tell the boxes apart,
    // so the test stops here.
    ASSERT_NE(edit, face);
    EXPECT_EQ(Painted(Form->Memo1), edit);
    EXPECT_EQ(Painted(Form->MemoUDF), edit);
    EXPECT_EQ(Painted(Form->Memo2), face);
    EXPECT_EQ(Painted(Form->Memo3), face);
    EXPECT_EQ(Form->Memo1->Color(), clWindow);
    EXPECT_EQ(Form->Label2->Color(), clBtnFace);  // follows the form
}

TEST_F(WindowTest, CtrlEnterInTheExpressionAndEnterOnAButtonCalculate) {
    Open();
    QWidget* memo = Form->Memo1->Widget();
    Form->Memo1->SetText("1+2");
    // Ctrl+Return calculates, and with Ctrl held no line break is added to the expression.
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Form->Memo2->Text(), "3");
    EXPECT_EQ(Form->Memo1->Text(), "1+2");  // no line added
    Form->Memo1->SetText("2*3");
    // Ctrl with Enter on the keypad calculates too.
    QTest::keyClick(memo, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Form->Memo2->Text(), "6");
    // Enter alone goes on on a new line.
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(Form->Memo2->Text(), "6");
    // Return alone added a second, empty line after "2*3", and the result did not change.
    EXPECT_EQ(Form->Memo1->Lines.Count(), 2);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        Form->Memo1->SetText("4*5");
        // The result box is cleared, so each key has to produce "20" itself.
        Form->Memo2->SetText("");
        Form->Button4->SetFocus();
        QTest::keyClick(Form->Button4->Widget(), key);
        EXPECT_EQ(Form->Memo2->Text(), "20") << key;
    }
    Form->Button1->SetFocus();
    // Return on the focused Advanced button clicks it and unfolds the panel.
    QTest::keyClick(Form->Button1->Widget(), Qt::Key_Return);
    EXPECT_TRUE(Form->PanelUDF->Enabled());
}

// f0 calls f1 twice, f1 calls f2 twice ... 2^40 calls: it never ends in practice.
std::string EndlessFunctions() {
    std::string lines;
    // Each fi calls f(i+1) twice. f40 is 1, so f39 gives 1 + 1 = 2, while f0 would need 2^40 calls
    // of f40.
    for (int i = 0; i < 40; ++i)
        lines += "f" + IntToStr(i) + "= f" + IntToStr(i + 1) + "()+f" + IntToStr(i + 1) + "()\r\n";
    // The last line has no line break after it.
    return lines + "f40= 1";
}

TEST_F(WindowTest, DuringALongCalculationInputsAreFrozenAndEscCancels) {
    Open();
    Form->MemoUDF->SetText(EndlessFunctions());
    bool frozen = false;
    // Calculate does not return until the calculation ends. This timer can fire meanwhile only
    // because the calculation lets events through; otherwise frozen would stay false.
    QTimer::singleShot(300, [&] {
        frozen = Form->Calculating() && Form->Memo1->ReadOnly() && Form->MemoUDF->ReadOnly() &&
                 !Form->Button4->Enabled() && !Form->Button1->Enabled() && QApplication::overrideCursor() &&
                 QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        // Typed text and a second Ctrl+Return must have no effect while calculating: the
        // expression stays "f0()" and no second calculation starts.
        QTest::keyClicks(Form->Memo1->Widget(), "typed");
        QTest::keyClick(Form->Memo1->Widget(), Qt::Key_Return, Qt::ControlModifier);  // no second calculation
        // Esc cancels the running calculation, and the result box then shows the cancel message
        // instead of an error box.
        QTest::keyClick(Form->Memo1->Widget(), Qt::Key_Escape);
    });
    Calculate("f0()");
    EXPECT_TRUE(frozen);
    EXPECT_EQ(Form->Memo2->Text(), "Calculation cancelled");
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(Form->Memo1->Text(), "f0()");
    // After the cancel the inputs, buttons, cursor and call state are all back as they were.
    EXPECT_FALSE(Form->Calculating() || Form->Memo1->ReadOnly() || Form->MemoUDF->ReadOnly());
    EXPECT_TRUE(Form->Button4->Enabled() && Form->Button1->Enabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Form->CurrentParams.IsEmpty());
    EXPECT_EQ(Form->CallTrail, "");
    // A normal calculation afterwards works: f39() = f40() + f40() = 2.
    Calculate("f39()");
    EXPECT_EQ(Form->Memo2->Text(), "2");
}

TEST_F(WindowTest, ClosingDuringACalculationCancelsItThenClosesAndSaves) {
    Open();
    Form->MemoUDF->SetText(EndlessFunctions());
    // Closing while the calculation runs cancels it first; the close itself completes only
    // afterwards.
    QTimer::singleShot(300, [&] { Form->Close(); });
    Calculate("f0()");
    EXPECT_EQ(Form->Memo2->Text(), "Calculation cancelled");
    EXPECT_TRUE(Boxes.empty());
    Application->ProcessMessages();  // the close waits until the click is handled
    EXPECT_FALSE(Form->Showing());
    // The functions were saved at the close, including their last line.
    EXPECT_NE(Ini().find("f40= 1"), std::string::npos) << Ini();
}

TEST_F(WindowTest, HintBarShowsTheButtonsHints) {
    Open();
    struct Case {
        TControl* Control;
        const char* Shown;
    } cases[] = {
        {Form->Button4, "Calculate expression"},
        {Form->Button1, "Advanced abilities"},
        {Form->Memo1, ""},
        {Form->Memo3,
         "sqrt exp ln log10 sin cos tan arcsin arccos arctan round trunc min max floor ceil mod fact deg rad pi e"},
    };
    Unfold();
    Application->UpdateHint();  // the cursor is off the window: no hint
    for (const Case& c : cases) {
        // Moves the cursor 10 pixels into the control, so UpdateHint reads that control's hint.
        PointAt(c.Control, 10, 10);
        Application->UpdateHint();
        // Memo1 has no hint, so the bar shows nothing. Memo3's hint lists the other built-in
        // functions.
        EXPECT_EQ(Form->OrbHintBar1->Panels[0]->Text(), c.Shown) << c.Control->Name;
    }
}

}  // namespace
}  // namespace orb
