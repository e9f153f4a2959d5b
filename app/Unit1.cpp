#include "app/Unit1.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "common/Definitions.h"
#include "common/FunctionMerge.h"
#include "common/ProgramReading.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/IniFiles.h"
#include "orbcalc/platform/SysUtils.h"

namespace orb {

namespace {

// Captions of the window's buttons.
const char* const kCalculateCaption = "&Calculate";
const char* const kUnfoldCaption = "Advanced...";
const char* const kFoldCaption = "Hide advanced";
// What a character the code page lacks is found in, before its place.
const char* const kExpressionBox = "In the expression";
const char* const kFunctionsBox = "In the user defined functions";
const char* const kFunctionsNotSaved = "The user defined functions are not saved; in them";

// Sizes of the fixed boxes the font must fit: the help box, the buttons,
// and the room of a label above the box below it.
constexpr int kHelpWidth = 153;
constexpr int kHelpHeight = 109;
constexpr int kButtonWidth = 101;
constexpr int kLabelRoom = 16;
// Inner margin of the help box's text, small so that its seven lines fit.
constexpr int kHelpMargin = 2;
// Room a push button's frame takes around its caption.
constexpr int kButtonPadding = 12;
// Pixel sizes tried for the window's font, largest first.
constexpr int kLargestFont = 12;
constexpr int kSmallestFont = 7;

// A calculation that lasts longer than this shows the busy state; while it
// runs, waiting events are handled this often.
constexpr std::chrono::milliseconds kBusyAfter{100};
constexpr std::chrono::milliseconds kEventsEvery{20};

const char* const kCancelledText = "Calculation cancelled";

// The hint of the help box: the built-in functions its seven lines have no
// room for, by name ("sqrt" of "sqrt(X)"), short enough for the hint bar.
std::string MoreFunctionsHint() {
    std::string hint;
    for (const std::string& call : TOrbUserFunctions::BuiltInNames()) {
        const std::string name = call.substr(0, call.find('('));
        if (name == "sum" || name == "abs") continue;  // in the help text already
        hint += (hint.empty() ? "" : " ") + name;
    }
    return hint;
}

// Esc anywhere in one window: calls Cancel. Installed on the application
// while a calculation runs, so message boxes keep their own Esc.
class TEscapeWatch : public QObject {
public:
    TEscapeWatch(QWidget* AWindow, std::function<void()> ACancel) : FWindow(AWindow), FCancel(std::move(ACancel)) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(Event)->key() != Qt::Key_Escape) return false;
        auto* widget = qobject_cast<QWidget*>(Watched);
        if (!widget || widget->window() != FWindow) return false;
        FCancel();
        return true;
    }

private:
    QWidget* FWindow;
    std::function<void()> FCancel;
};

}  // namespace

// The window while a long calculation runs: a busy cursor, the inputs
// frozen (the buttons disabled, the memos read-only, so nothing re-enters
// the calculation and the functions cannot change under it), and Esc
// cancelling. Everything is put back when it goes.
class TForm1::TBusyState {
public:
    explicit TBusyState(TForm1& AForm)
        : FForm(AForm), FMemo1ReadOnly(AForm.Memo1->ReadOnly()), FMemoUdfReadOnly(AForm.MemoUDF->ReadOnly()),
          FButton4Enabled(AForm.Button4->Enabled()), FButton1Enabled(AForm.Button1->Enabled()),
          FEscape(AForm.Widget(), [&AForm] { AForm.Parser->Cancel(); }) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        AForm.Memo1->SetReadOnly(true);
        AForm.MemoUDF->SetReadOnly(true);
        AForm.Button4->SetEnabled(false);
        AForm.Button1->SetEnabled(false);
        qApp->installEventFilter(&FEscape);
    }
    ~TBusyState() {
        qApp->removeEventFilter(&FEscape);
        FForm.Memo1->SetReadOnly(FMemo1ReadOnly);
        FForm.MemoUDF->SetReadOnly(FMemoUdfReadOnly);
        FForm.Button4->SetEnabled(FButton4Enabled);
        FForm.Button1->SetEnabled(FButton1Enabled);
        QApplication::restoreOverrideCursor();
    }
    TBusyState(const TBusyState&) = delete;
    TBusyState& operator=(const TBusyState&) = delete;

private:
    TForm1& FForm;
    bool FMemo1ReadOnly, FMemoUdfReadOnly, FButton4Enabled, FButton1Enabled;
    TEscapeWatch FEscape;
};

// One calculation of Button4Click: marks it running and, when it ends,
// leaves the busy state and carries out a close that was asked for
// meanwhile, after the click has been handled.
class TForm1::TCalculationScope {
public:
    explicit TCalculationScope(TForm1& AForm) : FForm(AForm) {
        FForm.FCalculating = true;
        FForm.FCalcStarted = FForm.FLastEvents = std::chrono::steady_clock::now();
    }
    ~TCalculationScope() {
        FForm.FBusy.reset();
        FForm.FCalculating = false;
        if (!FForm.FCloseRequested) return;
        FForm.FCloseRequested = false;
        TForm1* form = &FForm;
        QMetaObject::invokeMethod(
            form->Widget(), [form] { form->Close(); }, Qt::QueuedConnection);
    }
    TCalculationScope(const TCalculationScope&) = delete;
    TCalculationScope& operator=(const TCalculationScope&) = delete;

private:
    TForm1& FForm;
};

const char* const TForm1::kHelpLines[7] = {
    "Example: calculate",
    "\"div(a, b) := a / b\",",
    "then \"div(5, 3)\"",
    "________________",
    "Also defined:",
    "sum(X1, X2 ... Xn),",
    "abs(X)",
};

TForm1::TForm1(TComponent* AOwner)
    : TForm(AOwner), Functions(new TOrbUserFunctions(this)), CurrentParams(Functions->CurrentParams),
      CallTrail(Functions->CallTrail) {
    Name = "Form1";
    Functions->Name = "Functions";
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    SetColor(clBtnFace);
    SetCaption(std::string(kTitle) + " " + kVersion);
    SetClientWidth(413);
    SetClientHeight(187);
    FitFont();  // before the controls, which take the form's font as they are placed
    CreateControls();
    CreateFunctionPanel();
    CreateComponents();
    ConnectEvents();
}

TForm1::~TForm1() { FBusy.reset(); }

template <class C>
C* TForm1::Place(C* Control, TWinControl* AParent, const char* AName, int ALeft, int ATop, int AWidth, int AHeight) {
    Control->Name = AName;
    Control->SetParent(AParent);
    Control->SetBounds(ALeft, ATop, AWidth, AHeight);
    return Control;
}

TMemo* TForm1::NewMemo(TWinControl* AParent, const char* AName, int ALeft, int ATop, int AWidth, int AHeight) {
    return Place(new TMemo(this), AParent, AName, ALeft, ATop, AWidth, AHeight);
}

void TForm1::CreateControls() {
    Memo1 = NewMemo(this, "Memo1", 4, 4, 297, 101);
    Memo1->SetScrollBars(ssBoth);
    Label2 = Place(new TLabel(this), this, "Label2", 4, 108, 33, 13);
    Label2->SetCaption("Result:");
    Memo2 = NewMemo(this, "Memo2", 4, 124, 297, 41);
    Memo2->SetReadOnly(true);
    Memo2->SetColor(clBtnFace);
    Button4 = Place(new TButton(this), this, "Button4", 308, 4, kButtonWidth, 53);
    Button4->SetCaption(kCalculateCaption);
    Button4->Hint = "Calculate expression";
    Button1 = Place(new TButton(this), this, "Button1", 308, 140, kButtonWidth, 25);
    Button1->SetCaption(kUnfoldCaption);
    Button1->Hint = "Advanced abilities";
}

void TForm1::CreateFunctionPanel() {
    PanelUDF = Place(new TPanel(this), this, "PanelUDF", 4, 172, 409, 129);
    PanelUDF->SetBevelOuter(bvNone);
    PanelUDF->SetCaption(" ");
    PanelUDF->SetEnabled(false);  // folded at every start
    Label1 = Place(new TLabel(this), PanelUDF, "Label1", 0, 0, 114, 13);
    Label1->SetCaption("User Defined Functions:");
    MemoUDF = NewMemo(PanelUDF, "MemoUDF", 0, 16, 233, 109);
    MemoUDF->SetScrollBars(ssBoth);
    MemoUDF->SetWordWrap(false);
    Memo3 = NewMemo(PanelUDF, "Memo3", 248, 16, kHelpWidth, kHelpHeight);
    Memo3->SetBorderStyle(bsNone);
    Memo3->SetReadOnly(true);
    Memo3->SetColor(clBtnFace);
    static_cast<QPlainTextEdit*>(Memo3->Widget())->document()->setDocumentMargin(kHelpMargin);
    std::string help;
    for (const char* line : kHelpLines) help += std::string(help.empty() ? "" : "\r\n") + line;
    Memo3->SetText(help);
    Memo3->Hint = MoreFunctionsHint();
}

void TForm1::CreateComponents() {
    Parser = new TOrbCalcExpression(this);
    Parser->Name = "Parser";
    // The window reads as people write today; names may hold every letter
    // of the active code page.
    UseReading(*Parser, TReadingOptions::Everyday());
    // Made after the panel, the bar lies on top of it while the panel is folded.
    OrbHintBar1 = Place(new TOrbHintBar(this), this, "OrbHintBar1", 0, 168, 413, 19);
    OrbHintBar1->Panels[0]->SetWidth(50);
    OrbHintBar1->SetHintPanel(0);
    OrbHintBar1->ShowHintIfNoComment = true;
    OrbHintBar1->ShowEnabledIfNoDisabled = true;
    OrbHintBar1->ShowHintForOtherForms = true;
    OrbHintBar1->SetSizeGrip(false);
    OrbHintBar1->SetSimplePanel(false);
    // The bar covers the folded panel, so it must paint its whole surface.
    OrbHintBar1->Widget()->setAutoFillBackground(true);
    CfgStorage = new TRecoveryCfgStorage(this);
    CfgStorage->Name = "CfgStorage";
    // Never a file of the current folder: without a configuration folder
    // the window uses no INI file, and says so when it is shown.
    CfgStorage->IniFileName = UserConfigFolder().empty() ? "" : OrbCalcIniFileName;
    CfgStorage->StorageType = orbstIniFile;
    CfgStorage->Params.Add(UdfParam);
    CfgConnect = new TOrbCfgConnect(this);
    CfgConnect->Name = "CfgConnect";
    CfgConnect->Storage = CfgStorage;
    CfgConnect->SetAuto(true);
    CfgConnect->Connects.Add("Comp:MemoUDF");
    CfgConnect->Connects.Add(std::string("Param:") + UdfParam);
    CfgConnect->Connects.Add("Prop:");
}

void TForm1::ConnectEvents() {
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnHide = [this](TObject* Sender) { FormHide(Sender); };
    Button4->OnClick = [this](TObject* Sender) { Button4Click(Sender); };
    Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
    Memo1->OnKeyDown = [this](TObject* Sender, uint16_t& Key, TShiftState Shift) { Memo1KeyDown(Sender, Key, Shift); };
    Parser->OnProgress = [this](TObject*) { CalculationProgress(); };
    // The functions calculate bodies with Parser; the window answers its events.
    Functions->Connect(Parser);
    Functions->AnswersAns = true;
    Functions->OnMessage = [](const std::string& Msg) { ShowMessage(Msg); };
    Parser->OnMethodIdentification = [this](const std::string& AName) { return ParserMethodIdentification(AName); };
    Parser->OnCalcOperand = [this](const std::string& AName, const Variant& PrmList, int PrmCount) {
        return ParserCalcOperand(AName, PrmList, PrmCount);
    };
    // Shown after CfgConnect has loaded the functions.
    OnShow = [this](TObject*) { WarnIfIniUnusable(); };
    // The definitions follow the memo, whether the user or the INI file fills
    // it. A character the code page lacks is reported when its function is
    // called or the functions are saved, not at every key stroke.
    MemoUDF->OnChange = [this](TObject*) { TakeFunctionLines(); };
}

// The desktop's sans font at the largest pixel size with which the help
// text, the labels and the button captions fit their fixed boxes.
void TForm1::FitFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    auto fits = [](const QFontMetrics& M) {
        int help = 0;
        for (const char* line : kHelpLines) help = std::max(help, M.horizontalAdvance(QString::fromLatin1(line)));
        int caption = 0;
        for (const char* text : {"Calculate", kUnfoldCaption, kFoldCaption})
            caption = std::max(caption, M.horizontalAdvance(QString::fromLatin1(text)));
        return help + 2 * kHelpMargin + 2 <= kHelpWidth && 7 * M.lineSpacing() + 2 * kHelpMargin <= kHelpHeight &&
               caption + kButtonPadding <= kButtonWidth && M.height() <= kLabelRoom;
    };
    int size = kLargestFont;
    for (; size > kSmallestFont; --size) {
        font.setPixelSize(size);
        if (fits(QFontMetrics(font))) break;
    }
    font.setPixelSize(size);
    Widget()->setFont(font);
}

bool TForm1::WidgetEvent(QEvent* Event) {
    if (Event->type() == QEvent::Close && FCalculating) {
        // Closing during a calculation cancels it; the window closes when
        // the calculation has ended, so the functions are saved as ever.
        FCloseRequested = true;
        Parser->Cancel();
        Event->ignore();
        return true;
    }
    if (Event->type() == QEvent::Close && Showing()) Hide();
    return TForm::WidgetEvent(Event);
}

// Ctrl+Enter (either Enter key) calculates; Enter alone starts a new line.
void TForm1::Memo1KeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
    if (Key != VK_RETURN || Shift != ssCtrl) return;
    Key = 0;
    Button4->Click();
}

void TForm1::CalculationProgress() {
    const auto now = std::chrono::steady_clock::now();
    if (now - FCalcStarted < kBusyAfter || now - FLastEvents < kEventsEvery) return;
    if (!FBusy) FBusy = std::make_unique<TBusyState>(*this);
    Application->ProcessMessages();
    FLastEvents = std::chrono::steady_clock::now();
}

// An INI file that is there but cannot be read, or none at all, is told of
// at once, not only when the window closes (and then leaves it alone).
void TForm1::WarnIfIniUnusable() {
    if (FIniWarned) return;
    if (CfgStorage->IniFileName.empty()) {
        FIniWarned = true;
        Application->MessageBox(std::string(NoConfigFolderText) +
                                    ".\nThe user-defined functions are not loaded, and when the window closes "
                                    "they are kept in a recovery file where one can be written.",
                                mbError);
        return;
    }
    if (CfgStorage->ReadError().empty()) return;
    FIniWarned = true;
    Application->MessageBox("Cannot read " + CfgStorage->IniPath() + ": " + CfgStorage->ReadError() +
                                ".\nThe user-defined functions kept there are not loaded, and the file will not "
                                "be overwritten when the window closes.",
                            mbError);
}

void TForm1::FormCreate(TObject*) {
    CurrentParams = Variant();
    CallTrail.clear();
}

// Hiding saves the functions (CfgConnect, after this handler): text that the
// code page cannot hold is refused here, so that nothing is written to the
// INI file; it is kept in a recovery file instead, which the error names.
void TForm1::FormHide(TObject*) {
    try {
        BoxText(MemoUDF, kFunctionsNotSaved);
    } catch (const ECodePageError& e) {
        throw EIniFileException(KeptInRecoveryFile(e.what(), e.Utf8Text));
    }
}

std::string TForm1::BoxText(TMemo* Box, const char* What) {
    try {
        return Box->Text();
    } catch (const ECodePageError& e) {
        throw ECodePageError(e.Fault, What, e.Utf8Text);
    }
}

void TForm1::Button4Click(TObject*) {
    if (FCalculating) return;  // Ctrl+Enter while a calculation runs
    Memo2->Lines.Clear();
    Parser->Messages.Clear();
    Memo2->SetText("");
    const std::string expression = BoxText(Memo1, kExpressionBox);
    TakeFunctionLines();
    TCalculationScope calculation(*this);
    try {
        if (DefineInPanel(expression)) return;
        // ans is the value before it is shown; an error leaves it as it was.
        Functions->Ans = Parser->Calculate(expression);
        Memo2->SetText(ResultText(Functions->Ans));
    } catch (const ECalcCancelled&) {
        // Only the user or closing cancels: no error box for that.
        Memo2->SetText(kCancelledText);
    } catch (const EOrbCalculateException& e) {
        // The word that caused an evaluation error is selected, to be seen
        // once the error box is closed.
        Memo2->Lines.Assign(Parser->Messages);
        if (e.HasSourcePlace()) Memo1->SelectText(e.SourcePosition, e.SourceLength);
        throw;
    } catch (...) {
        // Parse errors were logged (and raised silently); others show in the
        // application's error box and leave the log, and so Memo2, empty.
        Memo2->Lines.Assign(Parser->Messages);
        throw;
    }
}

bool TForm1::DefineInPanel(const std::string& Expression) {
    TDefinition defined;
    if (!ReadDefinition(*Parser, Expression, defined)) return false;
    CheckDefinitionBody(*Parser, Expression, defined);
    // Only a definition reads the panel: a line there that the code page
    // cannot hold stops no other calculation.
    TStringList lines;
    lines.SetText(BoxText(MemoUDF, kFunctionsBox));
    PutDefinition(lines, defined);
    MemoUDF->SetText(JoinLines(SplitLines(lines.Text())));
    if (!PanelUDF->Enabled()) Button1Click(Button1);
    Memo2->SetText(defined.Name + " defined");
    return true;
}

void TForm1::Button1Click(TObject*) {
    const int delta = PanelUDF->Height() + 5;
    if (PanelUDF->Enabled()) {
        SetClientHeight(ClientHeight() - delta);
        Button1->SetCaption(kUnfoldCaption);
        PanelUDF->SetEnabled(false);
    } else {
        SetClientHeight(ClientHeight() + delta);
        Button1->SetCaption(kFoldCaption);
        PanelUDF->SetEnabled(true);
    }
}

void TForm1::TakeFunctionLines() {
    FRefused.clear();
    std::string utf8;
    try {
        Functions->Definitions.SetText(MemoUDF->Text());
        return;
    } catch (const ECodePageError& e) {
        utf8 = e.Utf8Text;
    }
    const std::vector<std::string> lines = SplitLines(utf8);
    std::vector<std::string> definitions(lines.size());
    std::unordered_set<std::string> defined;  // names a line before has defined
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = definitions[i];
        TCodePageFault fault;
        const size_t eq = lines[i].find('=');
        if (TryUtf8ToCodePage(lines[i], line, fault)) {
            if (eq != std::string::npos && eq + 1 < line.size()) defined.insert(AnsiUpperCase(line.substr(0, eq)));
            continue;
        }
        std::string name;
        TCodePageFault nameFault;
        line.clear();
        if (eq == std::string::npos || !TryUtf8ToCodePage(lines[i].substr(0, eq), name, nameFault)) continue;
        name = AnsiUpperCase(name);
        fault.Line = static_cast<int>(i) + 1;
        if (!defined.contains(name)) FRefused.try_emplace(name, TRefusedLine{fault, lines[i]});
    }
    Functions->Definitions.SetText(JoinLines(definitions));
}

bool TForm1::ParserMethodIdentification(const std::string& AName) {
    return (!FRefused.empty() && FRefused.contains(AnsiUpperCase(AName))) ||
           Functions->ParserMethodIdentification(AName);
}

Variant TForm1::ParserCalcOperand(const std::string& AName, const Variant& PrmList, int PrmCount) {
    if (const auto refused = FRefused.empty() ? FRefused.end() : FRefused.find(AnsiUpperCase(AName));
        refused != FRefused.end())
        throw ECodePageError(refused->second.Fault, kFunctionsBox, refused->second.Utf8);
    return Functions->ParserCalcOperand(AName, PrmList, PrmCount);
}

}  // namespace orb
