#include "orbcalc/app/Unit1.h"

#include <algorithm>
#include <initializer_list>

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace orb {

namespace {

// Captions and the persistence settings of the window.
const char* const kCalculateCaption = "&Calculate";
const char* const kUnfoldCaption = "Advanced...";
const char* const kFoldCaption = "Hide advanced";
const char* const kIniFileName = "OrbCalc.ini";
const char* const kUdfParam = "UDFList";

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

}  // namespace

const char* const TForm1::kHelpLines[7] = {
    "UserDefine Example: ", "define \"div= var1 / var2\"", "and calculate \"div(5, 3)\"",
    "________________",     "Also defined:",              "sum(X1, X2 ... Xn),",
    "abs(X)",
};

TForm1::TForm1(TComponent* AOwner)
    : TForm(AOwner),
      Functions(new TOrbUserFunctions(this)),
      CurrentParams(Functions->CurrentParams),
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

template <class C>
C* TForm1::Place(C* Control, TWinControl* AParent, const char* AName, int ALeft, int ATop, int AWidth,
                 int AHeight) {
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
}

void TForm1::CreateComponents() {
    Parser = new TOrbCalcExpression(this);
    Parser->Name = "Parser";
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
    CfgStorage = new TOrbCfgStorage(this);
    CfgStorage->Name = "CfgStorage";
    CfgStorage->IniFileName = kIniFileName;
    CfgStorage->StorageType = orbstIniFile;
    CfgStorage->Params.Add(kUdfParam);
    CfgConnect = new TOrbCfgConnect(this);
    CfgConnect->Name = "CfgConnect";
    CfgConnect->Storage = CfgStorage;
    CfgConnect->SetAuto(true);
    CfgConnect->Connects.Add("Comp:MemoUDF");
    CfgConnect->Connects.Add(std::string("Param:") + kUdfParam);
    CfgConnect->Connects.Add("Prop:");
}

void TForm1::ConnectEvents() {
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    Button4->OnClick = [this](TObject* Sender) { Button4Click(Sender); };
    Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
    // The functions calculate bodies with Parser; the window answers its events.
    Functions->Connect(Parser);
    Functions->OnMessage = [](const std::string& Msg) { ShowMessage(Msg); };
    Parser->OnMethodIdentification = [this](const std::string& AName) { return ParserMethodIdentification(AName); };
    Parser->OnCalcOperand = [this](const std::string& AName, const Variant& PrmList, int PrmCount) {
        return ParserCalcOperand(AName, PrmList, PrmCount);
    };
    // The definitions follow the memo, whether the user or the INI file fills it.
    MemoUDF->OnChange = [this](TObject*) { Functions->Definitions.SetText(MemoUDF->Text()); };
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
    if (Event->type() == QEvent::Close && Showing()) Hide();
    return TForm::WidgetEvent(Event);
}

void TForm1::FormCreate(TObject*) {
    CurrentParams = Variant();
    CallTrail.clear();
}

void TForm1::Button4Click(TObject*) {
    Memo2->Lines.Clear();
    Parser->Messages.Clear();
    Memo2->SetText("");
    try {
        Memo2->SetText(ResultText(Parser->Calculate(Memo1->Text())));
    } catch (...) {
        // Parse errors were logged (and raised silently); others show in the
        // application's error box and leave the log, and so Memo2, empty.
        Memo2->Lines.Assign(Parser->Messages);
        throw;
    }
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

bool TForm1::ParserMethodIdentification(const std::string& AName) {
    return Functions->ParserMethodIdentification(AName);
}

Variant TForm1::ParserCalcOperand(const std::string& AName, const Variant& PrmList, int PrmCount) {
    return Functions->ParserCalcOperand(AName, PrmList, PrmCount);
}

std::string ResultText(const Variant& Value) {
    if (Value.IsBoolean()) return Value.AsBoolean() ? "true" : "false";
    return Value.AsString();
}

}  // namespace orb
