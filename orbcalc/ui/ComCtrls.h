// Status bars and track bars.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orbcalc/ui/Controls.h"

class QPainter;

namespace orb {

class TStatusBar;
class TStatusBarWidget;

// One panel of a status bar: a text and a width in pixels.
class TStatusPanel {
public:
    explicit TStatusPanel(TStatusBar& ABar) : FBar(ABar) {}
    const std::string& Text() const { return FText; }
    void SetText(const std::string& Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);

private:
    TStatusBar& FBar;
    std::string FText;
    int FWidth = 50;
};

// The panels of a status bar, left to right.
class TStatusPanels {
public:
    explicit TStatusPanels(TStatusBar& ABar) : FBar(ABar) {}
    int Count() const { return static_cast<int>(FItems.size()); }
    // Appends an empty panel of width 50.
    TStatusPanel* Add();
    // The panel at Index; Exception "List index out of bounds (n)" outside 0..Count-1.
    TStatusPanel* Items(int Index) const;
    TStatusPanel* operator[](int Index) const { return Items(Index); }
    void Delete(int Index);
    void Clear();

private:
    TStatusBar& FBar;
    std::vector<std::unique_ptr<TStatusPanel>> FItems;
};

// A row of panels along the bottom of its parent (Align alBottom, height 19);
// the last panel reaches to the right edge. In simple-panel mode the bar
// shows SimpleText across its whole width instead of the panels.
class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;
    TStatusPanels Panels{*this};
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool Value);
    std::string SimpleText() const { return FSimpleText; }
    void SetSimpleText(const std::string& Value);
    // The grip in the bottom-right corner that resizes the window.
    bool SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool Value);

protected:
    bool WidgetEvent(QEvent* Event) override;

private:
    friend class TStatusPanel;
    friend class TStatusPanels;
    friend class TStatusBarWidget;
    void Changed();
    void Paint(QPainter& Painter);
    void PlaceGrip();
    bool FSimplePanel = false;
    std::string FSimpleText;
    bool FSizeGrip = true;
    QWidget* FGrip = nullptr;
};

// A slider; Position runs from Min to Max (0 to 10 at first).
class TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TComponent* AOwner);
    int Position() const;
    // Clamped to Min .. Max.
    void SetPosition(int Value);
    int Min() const;
    void SetMin(int Value);
    int Max() const;
    void SetMax(int Value);
    // Fired whenever Position changes.
    TNotifyEvent OnChange;
};

}  // namespace orb
