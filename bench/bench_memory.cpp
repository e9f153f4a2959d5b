// Peak memory of one calculation of a long text, per byte of the text: the
// heap in use at its highest (the text itself included), counted by this
// program's own operator new and delete. Each stage is measured alone too,
// so that a figure shows where the memory goes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>

#include "orbcalc/calc/OrbCalcEx.h"

namespace {

// Every block carries its size in a header of the largest fundamental
// alignment, so that delete knows what it gives back.
constexpr std::size_t kHeader = alignof(std::max_align_t);
std::size_t gInUse = 0;
std::size_t gPeak = 0;

void* Allocate(std::size_t Size) {
    void* block = std::malloc(Size + kHeader);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = Size;
    gInUse += Size;
    if (gInUse > gPeak) gPeak = gInUse;
    return static_cast<char*>(block) + kHeader;
}

void Release(void* Pointer) {
    if (!Pointer) return;
    void* block = static_cast<char*>(Pointer) - kHeader;
    gInUse -= *static_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void operator delete(void* Pointer) noexcept { Release(Pointer); }
void operator delete[](void* Pointer) noexcept { Release(Pointer); }
void operator delete(void* Pointer, std::size_t) noexcept { Release(Pointer); }
void operator delete[](void* Pointer, std::size_t) noexcept { Release(Pointer); }

namespace {

using orb::TOrbCalcExpression;

// 1+1+...+1 of about Size bytes.
std::string LongSum(std::size_t Size) {
    std::string text;
    text.reserve(Size + 1);
    text = "1";
    while (text.size() + 2 <= Size) text += "+1";
    return text;
}

const std::string& Text10MB() {
    static const std::string text = LongSum(10 << 20);
    return text;
}

// Runs Stage once per iteration and reports the highest heap in use during
// it, the text included, per byte of the text.
template <typename TStage>
void MeasurePeak(benchmark::State& State, TStage Stage) {
    const std::string& text = Text10MB();
    TOrbCalcExpression calc(nullptr);
    std::size_t peak = 0;
    for (auto _ : State) {
        State.PauseTiming();
        gPeak = gInUse;
        State.ResumeTiming();
        Stage(calc, text);
        if (gPeak > peak) peak = gPeak;
    }
    // The heap of the program before the text existed is not the calculation's.
    State.counters["peak_bytes_per_input_byte"] =
        static_cast<double>(peak - (gInUse - text.capacity())) / static_cast<double>(text.size());
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(text.size()));
}

std::string Postfix(TOrbCalcExpression& Calc, const std::string& Text) {
    std::string postfix;
    int position = 1;
    Calc.ConvertExpression(Text, position, postfix, "", false);
    return postfix;
}

void BM_PeakMemory_Convert(benchmark::State& State) {
    MeasurePeak(State, [](TOrbCalcExpression& Calc, const std::string& Text) {
        benchmark::DoNotOptimize(Postfix(Calc, Text));
    });
}
BENCHMARK(BM_PeakMemory_Convert)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PeakMemory_ConvertAndReverse(benchmark::State& State) {
    MeasurePeak(State, [](TOrbCalcExpression& Calc, const std::string& Text) {
        benchmark::DoNotOptimize(Calc.ReverseWords(Postfix(Calc, Text)));
    });
}
BENCHMARK(BM_PeakMemory_ConvertAndReverse)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PeakMemory_Calculate(benchmark::State& State) {
    MeasurePeak(State, [](TOrbCalcExpression& Calc, const std::string& Text) {
        benchmark::DoNotOptimize(Calc.Calculate(Text));
    });
}
BENCHMARK(BM_PeakMemory_Calculate)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same text ending in a name no one knows: the error is placed in the
// text by converting it once more.
void BM_PeakMemory_CalculateFailing(benchmark::State& State) {
    MeasurePeak(State, [](TOrbCalcExpression& Calc, const std::string& Text) {
        const std::string failing = Text.substr(0, Text.size() - 1) + "x";
        try {
            benchmark::DoNotOptimize(Calc.Calculate(failing));
        } catch (const orb::Exception&) {
        }
    });
}
BENCHMARK(BM_PeakMemory_CalculateFailing)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
