// Support for tests of visual code: one offscreen Qt application for the
// whole test program, a message box that records instead of blocking, and
// a cursor position the test sets.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orbcalc/ui/Forms.h"

namespace orb::testing {

class TUiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
    }
    void TearDown() override { Application->Finalize(); }
};

inline ::testing::Environment* const UiEnvironment = ::testing::AddGlobalTestEnvironment(new TUiEnvironment);

struct TBox {
    std::string Text;
    TMsgBoxKind Kind;
};

// Records message boxes in Boxes and takes the cursor position from Cursor.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->MessageBoxFunc = [this](const std::string& Text, TMsgBoxKind Kind) {
            Boxes.push_back({Text, Kind});
        };
        Screen->CursorPosFunc = [this] { return Cursor; };
    }
    void TearDown() override {
        Application->MessageBoxFunc = nullptr;
        Application->OnException = nullptr;
        Screen->CursorPosFunc = nullptr;
    }
    // Shows the form at a fixed place and makes it the active window.
    static void ShowActive(TForm* Form, int Left = 100, int Top = 100) {
        Form->SetBounds(Left, Top, Form->Width(), Form->Height());
        Form->Show();
        Form->BringToFront();
        Application->ProcessMessages();
    }
    // Puts the cursor at a client point of a control.
    void PointAt(const TControl* Control, int X = 2, int Y = 2) { Cursor = Control->ClientToScreen({X, Y}); }

    std::vector<TBox> Boxes;
    TPoint Cursor{-1000, -1000};
};

}  // namespace orb::testing
