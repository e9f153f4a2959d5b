/*
 * Wraps Qt widgets as the edit, memo, label, button, check box, combo box and list box controls,
 * and gives the memo's, combo box's and list box's items a string-list view. Text passes through
 * ToQString and FromQString. The memo gives and takes CR LF line ends while its widget holds LF.
 * Constructors connect widget signals to FireNotify on OnChange or OnClick. The combo and list
 * index and item setters block those signals, so they fire no event, while the edit, memo and
 * check box setters do fire one. TMemoLines re-reads the whole memo text on every call.
 */
#include "orbcalc/ui/StdCtrls.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include "orbcalc/ui/QtBridge.h"

namespace orb {

namespace {

// Any line break (CR LF, CR or LF) as LF, the way Qt's text boxes hold it.
std::string LineFeedsOnly(const std::string& Text) {
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\r') out += Text[i];
        else {
            out += '\n';
            // A CR followed by LF counts as one break: "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

std::string LineFeedsToCrLf(const std::string& Text) {
    std::string out;
    out.reserve(Text.size() + Text.size() / 16);
    // Expects no CR in Text: each LF gets one CR before it, so "a\nb" becomes "a\r\nb".
    for (char c : Text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A caption as shown: "&&" becomes "&", a single "&" disappears.
std::string WithoutAccelerator(const std::string& Caption) {
    std::string out;
    for (size_t i = 0; i < Caption.size(); ++i) {
        if (Caption[i] != '&') out += Caption[i];
        else if (i + 1 < Caption.size() && Caption[i + 1] == '&') out += Caption[++i];
    }
    return out;
}

// The editor's place (UTF-16 units, one a line end) of the first Bytes bytes
// of Text, a text as TMemo::Text gives it (CR LF line ends).
int EditorOffset(const std::string& Text, size_t Bytes) {
    // Removing CR makes each CR LF count as one unit: "ab\r\nc" with Bytes 4 gives "ab\n", offset
    // 3.
    return static_cast<int>(ToQString(Text.substr(0, Bytes)).remove(u'\r').size());
}

}  // namespace

// ---- TEdit ----

TEdit::TEdit(TComponent* AOwner) : TCustomEdit(AOwner, NewWidget<QLineEdit>()) {
    UseOwnWindowColor();
    // Qt emits textChanged for SetText too, so a program's change also fires OnChange.
    QObject::connect(Edit(), &QLineEdit::textChanged, Edit(), [this] { FireNotify(OnChange, this); });
}

QLineEdit* TEdit::Edit() const { return static_cast<QLineEdit*>(Widget()); }
std::string TEdit::Text() const { return FromQString(Edit()->text()); }
void TEdit::SetText(const std::string& Value) { Edit()->setText(ToQString(Value)); }
void TEdit::SetTextUtf8(const std::string& Utf8) { Edit()->setText(QString::fromStdString(Utf8)); }
bool TEdit::ReadOnly() const { return Edit()->isReadOnly(); }
void TEdit::SetReadOnly(bool Value) { Edit()->setReadOnly(Value); }

// ---- TMemo ----

TMemo::TMemo(TComponent* AOwner) : TCustomEdit(AOwner, NewWidget<QPlainTextEdit>()) {
    UseOwnWindowColor();
    // Tab moves the focus on instead of typing a tab character.
    Editor()->setTabChangesFocus(true);
    ApplyWrapping();
    QObject::connect(Editor(), &QPlainTextEdit::textChanged, Editor(), [this] { FireNotify(OnChange, this); });
}

QPlainTextEdit* TMemo::Editor() const { return static_cast<QPlainTextEdit*>(Widget()); }

std::string TMemo::Text() const {
    // The raw text keeps non-breaking spaces; blocks are split by U+2029.
    QString text = Editor()->document()->toRawText();
    // Both separators become LF, so LineFeedsToCrLf gives every line end as CR LF.
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return LineFeedsToCrLf(FromQString(text));
}

void TMemo::SetText(const std::string& Value) { Editor()->setPlainText(ToQString(LineFeedsOnly(Value))); }
void TMemo::SetTextUtf8(const std::string& Utf8) {
    Editor()->setPlainText(QString::fromStdString(LineFeedsOnly(Utf8)));
}
// Position is 1-based and counts bytes of Text, CR LF included. With "ab\r\ncd", Position 5 and
// Length 2 give start 4 and end 6, editor offsets 3 and 5, which selects "cd". A Position below 1
// counts as 1, and Length is cut to the bytes left.
void TMemo::SelectText(int Position, int Length) {
    const std::string text = Text();
    const size_t start = std::min(static_cast<size_t>(std::max(Position - 1, 0)), text.size());
    const size_t end = start + std::min(static_cast<size_t>(std::max(Length, 0)), text.size() - start);
    QTextCursor cursor = Editor()->textCursor();
    cursor.setPosition(EditorOffset(text, start));
    cursor.setPosition(EditorOffset(text, end), QTextCursor::KeepAnchor);
    Editor()->setTextCursor(cursor);
    Editor()->setFocus();
}

bool TMemo::ReadOnly() const { return Editor()->isReadOnly(); }
void TMemo::SetReadOnly(bool Value) { Editor()->setReadOnly(Value); }

void TMemo::SetScrollBars(TScrollStyle Value) {
    FScrollBars = Value;
    ApplyWrapping();
}

void TMemo::SetWordWrap(bool Value) {
    FWordWrap = Value;
    ApplyWrapping();
}

void TMemo::ApplyWrapping() {
    // Each scroll bar is either always shown or never shown.
    const bool horizontal = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    const bool vertical = FScrollBars == ssVertical || FScrollBars == ssBoth;
    Editor()->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Editor()->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A horizontal scroll bar means long lines run on instead of wrapping.
    Editor()->setLineWrapMode(FWordWrap && !horizontal ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetBorderStyle(TBorderStyle Value) {
    // Every style but bsNone is kept as bsSingle.
    FBorderStyle = Value == bsNone ? bsNone : bsSingle;
    Editor()->setFrameShape(FBorderStyle == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

int TMemoLines::Count() const {
    // Parses the full text on each call, so looping over Get costs the whole text once per line.
    TStringList lines;
    lines.SetText(FMemo.Text());
    return lines.Count();
}

std::string TMemoLines::Get(int Index) const {
    TStringList lines;
    lines.SetText(FMemo.Text());
    // The index is checked against the freshly parsed count before it is used.
    CheckIndex(Index, lines.Count());
    return lines[Index];
}

void TMemoLines::SetAll(const std::vector<std::string>& Lines) {
    std::string text;
    for (size_t i = 0; i < Lines.size(); ++i) {
        // Lines are joined by CR LF with no break after the last one.
        if (i > 0) text += "\r\n";
        text += Lines[i];
    }
    // An empty last line needs its own line break to be read back.
    if (!Lines.empty() && Lines.back().empty()) text += "\r\n";
    FMemo.SetText(text);
}

// ---- TLabel ----

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, NewWidget<QLabel>()) {
    auto* label = static_cast<QLabel*>(Widget());
    // Plain text keeps a caption from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const std::string& Value) {
    // FCaption keeps the ampersands; only the shown text loses them.
    FCaption = Value;
    static_cast<QLabel*>(Widget())->setText(ToQString(WithoutAccelerator(Value)));
    AdjustSize();
}

void TLabel::SetAutoSize(bool Value) {
    FAutoSize = Value;
    AdjustSize();
}

void TLabel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // With AutoSize, the size given here is replaced by the size hint; Left and Top stay.
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    AdjustSize();
}

void TLabel::AdjustSize() {
    if (!FAutoSize) return;
    const QSize size = Widget()->sizeHint();
    PlaceWidget(Left(), Top(), size.width(), size.height());
}

// ---- TButton ----

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, NewWidget<QPushButton>()) {
    auto* button = static_cast<QPushButton*>(Widget());
    // The button is the connection's context, so the connection ends with the widget.
    QObject::connect(button, &QPushButton::clicked, button, [this] { CallGuarded(this, [this] { Click(); }); });
}

std::string TButton::Caption() const { return FromQString(static_cast<QPushButton*>(Widget())->text()); }
void TButton::SetCaption(const std::string& Value) { static_cast<QPushButton*>(Widget())->setText(ToQString(Value)); }

// Enter on the focused button presses it, as Space does.
bool TButton::WidgetEvent(QEvent* Event) {
    // The base handling goes first. Only a key press it leaves unhandled, Return or keypad Enter,
    // calls click(), which emits clicked, so OnClick runs as for a mouse click.
    if (TWinControl::WidgetEvent(Event)) return true;
    if (Event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    static_cast<QPushButton*>(Widget())->click();
    return true;
}

void TButton::Click() {
    if (!OnClick) return;
    // The copy keeps the running function alive if the handler reassigns OnClick.
    const TNotifyEvent handler = OnClick;
    handler(this);
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner, NewWidget<QCheckBox>()) {
    auto* box = static_cast<QCheckBox*>(Widget());
    // toggled also fires when SetChecked changes the state, so a program's change fires OnClick.
    QObject::connect(box, &QCheckBox::toggled, box, [this] { FireNotify(OnClick, this); });
}

std::string TCheckBox::Caption() const { return FromQString(static_cast<QCheckBox*>(Widget())->text()); }
void TCheckBox::SetCaption(const std::string& Value) { static_cast<QCheckBox*>(Widget())->setText(ToQString(Value)); }
bool TCheckBox::Checked() const { return static_cast<QCheckBox*>(Widget())->isChecked(); }
void TCheckBox::SetChecked(bool Value) { static_cast<QCheckBox*>(Widget())->setChecked(Value); }

// ---- TItemStrings ----

int TItemStrings::Count() const {
    // One class serves both widgets: anything that is not a QComboBox is taken as a QListWidget.
    if (auto* combo = qobject_cast<QComboBox*>(FControl.Widget())) return combo->count();
    return static_cast<QListWidget*>(FControl.Widget())->count();
}

std::string TItemStrings::Get(int Index) const {
    CheckIndex(Index, Count());
    if (auto* combo = qobject_cast<QComboBox*>(FControl.Widget())) return FromQString(combo->itemText(Index));
    return FromQString(static_cast<QListWidget*>(FControl.Widget())->item(Index)->text());
}

void TItemStrings::SetAll(const std::vector<std::string>& Lines) {
    QStringList items;
    for (const std::string& line : Lines) items << ToQString(line);
    const int count = static_cast<int>(items.size());
    if (auto* combo = qobject_cast<QComboBox*>(FControl.Widget())) {
        // The blocker keeps clear and addItems from firing change events.
        const QSignalBlocker quiet(combo);
        const int index = combo->currentIndex();
        const QString edited = combo->currentText();
        combo->clear();
        combo->addItems(items);
        // The old index stays only if it is still in range: index 3 with 2 new items gives -1.
        combo->setCurrentIndex(index < count ? index : -1);
        // With no item current, the typed text is put back after the items were cleared.
        if (combo->isEditable() && index < 0) combo->setEditText(edited);
        return;
    }
    auto* list = static_cast<QListWidget*>(FControl.Widget());
    const QSignalBlocker quiet(list);
    const int row = list->currentRow();
    list->clear();
    list->addItems(items);
    // The same rule as for the combo box: a row past the new count becomes -1.
    list->setCurrentRow(row < count ? row : -1);
}

// ---- TComboBox ----

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner, NewWidget<QComboBox>()) {
    UseOwnWindowColor();
    // activated comes only from the user's choice, not from setCurrentIndex.
    QObject::connect(Combo(), &QComboBox::activated, Combo(), [this] { FireNotify(OnChange, this); });
    // Runs in the constructor, so a new combo box is editable.
    SetStyle(csDropDown);
}

QComboBox* TComboBox::Combo() const { return static_cast<QComboBox*>(Widget()); }
int TComboBox::ItemIndex() const { return Combo()->currentIndex(); }

void TComboBox::SetItemIndex(int Value) {
    const QSignalBlocker quiet(Combo());
    // An index out of range selects nothing instead of being passed on.
    Combo()->setCurrentIndex(Value >= 0 && Value < Combo()->count() ? Value : -1);
}

std::string TComboBox::Text() const { return FromQString(Combo()->currentText()); }

void TComboBox::SetText(const std::string& Value) {
    const QSignalBlocker quiet(Combo());
    if (Combo()->isEditable()) Combo()->setEditText(ToQString(Value));
    else Combo()->setCurrentIndex(Combo()->findText(ToQString(Value)));
}

void TComboBox::SetStyle(TComboBoxStyle Value) {
    Combo()->setEditable(Value == csDropDown);
    // lineEdit exists only when the combo is editable; textEdited fires for typing, not for
    // setEditText.
    if (QLineEdit* edit = Combo()->lineEdit())
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this] { FireNotify(OnChange, this); });
}

// ---- TListBox ----

TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner, NewWidget<QListWidget>()) {
    UseOwnWindowColor();
    // currentRowChanged fires for program changes too, but SetItemIndex blocks it.
    QObject::connect(List(), &QListWidget::currentRowChanged, List(), [this] { FireNotify(OnClick, this); });
}

QListWidget* TListBox::List() const { return static_cast<QListWidget*>(Widget()); }
int TListBox::ItemIndex() const { return List()->currentRow(); }

void TListBox::SetItemIndex(int Value) {
    const QSignalBlocker quiet(List());
    if (Value >= 0 && Value < List()->count()) {
        List()->setCurrentRow(Value);
    } else {
        List()->setCurrentRow(-1);
        // Clearing the selection as well leaves no highlighted row behind.
        List()->clearSelection();
    }
}

}  // namespace orb
