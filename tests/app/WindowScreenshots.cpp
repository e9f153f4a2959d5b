// Saves pictures of the calculator window for the documentation: folded and
// unfolded, with an expression, its result and a user-defined function.
//   xvfb-run -a -s '-screen 0 800x600x24' build/tests/app/window_screenshots docs
// The INI file is read from and written to a fresh temporary folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QPixmap>
#include <QTest>

#include "app/Unit1.h"

using namespace orb;

namespace {

// Lets the window system draw everything that is pending.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        Application->ProcessMessages();
        QTest::qWait(25);
    }
}

bool Save(TForm1* Form, const std::string& Path) {
    Settle();
    const bool saved = Form->Widget()->grab().save(QString::fromStdString(Path), "PNG");
    std::printf("%s %s\n", saved ? "saved" : "could not save", Path.c_str());
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    char config[] = "/tmp/orbcalc-shots-XXXXXX";
    if (!mkdtemp(config)) return 2;
    setenv("XDG_CONFIG_HOME", config, 1);
    Application->Initialize(argc, argv);
    Application->MessageBoxFunc = [](const std::string& Text, TMsgBoxKind) { std::printf("box: %s\n", Text.c_str()); };

    auto* form = Application->CreateForm<TForm1>();
    form->Show();
    form->MemoUDF->SetText("div= var1 / var2\r\nhyp= sqrt(sq(var1) + sq(var2))\r\nsq= var1*var1");
    QTest::keyClicks(form->Memo1->Widget(), "hyp(3, 4) + div(1, 4)");
    QTest::mouseClick(form->Button4->Widget(), Qt::LeftButton);
    // The mouse over "&Calculate": the hint bar shows its comment.
    const TPoint over = form->Button4->ClientToScreen({20, 20});
    Screen->CursorPosFunc = [over] { return over; };
    Application->UpdateHint();
    bool ok = Save(form, folder + "/window.png");
    QTest::mouseClick(form->Button1->Widget(), Qt::LeftButton);
    ok = Save(form, folder + "/window-advanced.png") && ok;
    form->Close();
    Application->Finalize();
    std::filesystem::remove_all(config);
    return ok ? 0 : 1;
}
