// Standard controls: edit boxes, memos, labels, push buttons, check boxes,
// combo boxes and list boxes. Texts are single-byte (Windows-1251).
#pragma once

#include <string>
#include <vector>

#include "orbcalc/ui/Controls.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace orb {

// Scroll bars of a memo.
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// An edit box of any kind; Text is its whole text.
class TCustomEdit : public TWinControl {
public:
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& Value) = 0;
    // Shows a UTF-8 text as it is, also characters the code page lacks (a
    // stored text of another language); Text() refuses them until mended.
    virtual void SetTextUtf8(const std::string& Utf8) = 0;
    virtual bool ReadOnly() const = 0;
    virtual void SetReadOnly(bool Value) = 0;
    void Clear() { SetText(std::string()); }

    // Fired whenever the text changes, by the user or by the program.
    TNotifyEvent OnChange;

protected:
    using TWinControl::TWinControl;
};

// A one-line edit box.
class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* AOwner);
    std::string Text() const override;
    void SetText(const std::string& Value) override;
    void SetTextUtf8(const std::string& Utf8) override;
    bool ReadOnly() const override;
    void SetReadOnly(bool Value) override;

private:
    QLineEdit* Edit() const;
};

class TMemo;

// The lines of a memo. An empty memo has no lines, and a text that ends with
// a line break has no empty last line (like the text "a\r\n": one line "a").
class TMemoLines : public TControlStrings {
public:
    explicit TMemoLines(TMemo& AMemo) : FMemo(AMemo) {}
    int Count() const override;
    std::string Get(int Index) const override;
    void SetAll(const std::vector<std::string>& Lines) override;

private:
    TMemo& FMemo;
};

// A multi-line edit box. Text joins the lines with CR LF (no line break
// after the last line); setting Text splits at CR LF, CR or LF.
class TMemo : public TCustomEdit {
public:
    explicit TMemo(TComponent* AOwner);
    TMemoLines Lines{*this};

    std::string Text() const override;
    void SetText(const std::string& Value) override;
    void SetTextUtf8(const std::string& Utf8) override;
    bool ReadOnly() const override;
    void SetReadOnly(bool Value) override;
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    // Long lines wrap at the right edge, unless a horizontal scroll bar is on.
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    // bsSingle draws the sunken border, bsNone none.
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    // Selects Length bytes of Text() from its 1-based byte Position (a
    // place the components give in the text), clipped to the text, and
    // gives the box the focus so that the selection shows.
    void SelectText(int Position, int Length);

private:
    QPlainTextEdit* Editor() const;
    void ApplyWrapping();
    TScrollStyle FScrollBars = ssNone;
    bool FWordWrap = true;
    TBorderStyle FBorderStyle = bsSingle;
};

// A text on its parent's surface; not windowed. "&&" shows as "&", a
// single "&" marks an accelerator and is not shown.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    std::string Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    // When true the label takes the size of its text.
    void SetAutoSize(bool Value);
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

private:
    void AdjustSize();
    std::string FCaption;
    bool FAutoSize = true;
};

// A push button; "&" in the caption marks the accelerator key.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    // Fires OnClick, as a click of the user does (also Space or Enter on
    // the focused button, and its accelerator).
    virtual void Click();
    TNotifyEvent OnClick;

protected:
    bool WidgetEvent(QEvent* Event) override;
};

// A check box; OnClick fires whenever Checked changes.
class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    bool Checked() const;
    void SetChecked(bool Value);
    TNotifyEvent OnClick;
};

// Items of a combo box or list box. Changing them keeps the selected index
// while it still names an item.
class TItemStrings : public TControlStrings {
public:
    explicit TItemStrings(TControl& AControl) : FControl(AControl) {}
    int Count() const override;
    std::string Get(int Index) const override;
    void SetAll(const std::vector<std::string>& Lines) override;

private:
    TControl& FControl;
};

// How a combo box takes its text.
enum TComboBoxStyle { csDropDown, csDropDownList };

// A combo box; ItemIndex is the selected item, -1 for none.
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    TItemStrings Items{*this};
    int ItemIndex() const;
    // An index outside the items selects nothing (-1).
    void SetItemIndex(int Value);
    std::string Text() const;
    void SetText(const std::string& Value);
    void SetStyle(TComboBoxStyle Value);
    // Fired when the user picks an item or edits the text.
    TNotifyEvent OnChange;

private:
    QComboBox* Combo() const;
};

// A list box; ItemIndex is the selected item, -1 for none.
class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* AOwner);
    TItemStrings Items{*this};
    int ItemIndex() const;
    // An index outside the items selects nothing (-1).
    void SetItemIndex(int Value);
    // Fired when the user selects an item.
    TNotifyEvent OnClick;

private:
    QListWidget* List() const;
};

}  // namespace orb
