// Panels and radio groups.
#pragma once

#include <string>
#include <vector>

#include "orbcalc/ui/Controls.h"

namespace orb {

// The outer edge of a panel.
enum TPanelBevel { bvNone, bvLowered, bvRaised };

// A container with an optional bevel and a caption drawn in its middle.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);
    std::string Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel Value);

private:
    std::string FCaption;
    TPanelBevel FBevelOuter = bvRaised;
};

class TRadioGroup;

// The items of a radio group, one radio button each.
class TRadioGroupItems : public TControlStrings {
public:
    explicit TRadioGroupItems(TRadioGroup& AGroup) : FGroup(AGroup) {}
    int Count() const override;
    std::string Get(int Index) const override;
    void SetAll(const std::vector<std::string>& Lines) override;

private:
    TRadioGroup& FGroup;
};

// A framed group of radio buttons, one per item, in Columns columns;
// ItemIndex is the checked button, -1 for none.
class TRadioGroup : public TWinControl {
public:
    explicit TRadioGroup(TComponent* AOwner);
    TRadioGroupItems Items{*this};
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    int ItemIndex() const { return FItemIndex; }
    // Clamped to -1 .. the last item.
    void SetItemIndex(int Value);
    int Columns() const { return FColumns; }
    void SetColumns(int Value);
    // Fired when the user checks a button.
    TNotifyEvent OnClick;

protected:
    bool WidgetEvent(QEvent* Event) override;

private:
    friend class TRadioGroupItems;
    void RebuildButtons();
    void ArrangeButtons();
    std::vector<std::string> FItems;
    std::vector<QPointer<QWidget>> FButtons;
    int FItemIndex = -1;
    int FColumns = 1;
};

}  // namespace orb
