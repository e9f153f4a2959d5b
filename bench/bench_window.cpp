// The calculator window: how long its first show takes (the very first
// window of the process, then later ones), and how long a click of
// "&Calculate" takes until the result box is drawn. Runs on Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise (e.g. xcb under Xvfb); the
// INI file lives in a temporary configuration folder.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QTest>

#include "app/Unit1.h"

namespace orb {
namespace {

// Makes the window, shows it and waits until the window system has it on
// screen, as the program's start does.
std::unique_ptr<TForm1> ShowWindow() {
    std::unique_ptr<TForm1> form(MakeForm<TForm1>(nullptr));
    form->Show();
    if (!QTest::qWaitForWindowExposed(form->Widget())) throw Exception("the window was not exposed");
    return form;
}

// Registered first, so that it is the first window the process shows.
void BM_FirstShow(benchmark::State& State) {
    for (auto _ : State) {
        auto form = ShowWindow();
        State.PauseTiming();
        form.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_FirstShow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LaterShow(benchmark::State& State) {
    for (auto _ : State) {
        auto form = ShowWindow();
        State.PauseTiming();
        form.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_LaterShow)->Unit(benchmark::kMillisecond);

// One click of "&Calculate" until Memo2 shows the value and is repainted.
void Calculate(benchmark::State& State, const char* Text, const char* Functions, const char* Expected) {
    auto form = ShowWindow();
    form->MemoUDF->SetText(Functions);
    form->Memo1->SetText(Text);
    for (auto _ : State) {
        QTest::mouseClick(form->Button4->Widget(), Qt::LeftButton);
        form->Memo2->Widget()->repaint();
    }
    if (form->Memo2->Text() != Expected) State.SkipWithError(("result " + form->Memo2->Text()).c_str());
}
BENCHMARK_CAPTURE(Calculate, arithmetic, "1+2*3", "", "7")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Calculate, user_functions, "h(3, 4)", "sq= var1*var1\r\nh= sq(var1)+sq(var2)", "25")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orb

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char config[] = "/tmp/orbcalc-bench-XXXXXX";
    if (!mkdtemp(config)) return 2;
    setenv("XDG_CONFIG_HOME", config, 1);
    orb::Application->Initialize(argc, argv);
    orb::Application->MessageBoxFunc = [](const std::string&, orb::TMsgBoxKind) {};
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    orb::Application->Finalize();
    std::filesystem::remove_all(config);
    return 0;
}
