// User-defined functions: the cost of a chain of calls g0= 1, g1= g0()+1 ...
// per level of nesting, which should not grow with the depth of the chain.
// Besides the time, each run reports the peak of heap memory and the stack
// used per level.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "orbcalc/calc/OrbUserFunctions.h"

// Live and peak heap bytes of the process, counted by the global operator
// new and delete of this benchmark alone.
namespace {
std::atomic<size_t> gLive{0}, gPeak{0};

void* Allocate(size_t Size) {
    void* p = std::malloc(Size ? Size : 1);
    if (!p) throw std::bad_alloc();
    const size_t live = gLive += malloc_usable_size(p);
    for (size_t peak = gPeak; live > peak && !gPeak.compare_exchange_weak(peak, live);) {}
    return p;
}
void Release(void* P) {
    if (!P) return;
    gLive -= malloc_usable_size(P);
    std::free(P);
}
}  // namespace

void* operator new(size_t Size) { return Allocate(Size); }
void* operator new[](size_t Size) { return Allocate(Size); }
void operator delete(void* P) noexcept { Release(P); }
void operator delete[](void* P) noexcept { Release(P); }
void operator delete(void* P, size_t) noexcept { Release(P); }
void operator delete[](void* P, size_t) noexcept { Release(P); }

namespace {

using namespace orb;

// Notes the stack address of every call it answers.
class ProbedFunctions : public TOrbUserFunctions {
public:
    using TOrbUserFunctions::TOrbUserFunctions;
    Variant ParserCalcOperand(const std::string& AName, const Variant& PrmList, int PrmCount) override {
        const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        if (Calls++ == 0) First = here;
        Last = here;
        return TOrbUserFunctions::ParserCalcOperand(AName, PrmList, PrmCount);
    }
    int Calls = 0;
    uintptr_t First = 0, Last = 0;
};

void BM_FunctionChain(benchmark::State& State) {
    const int levels = static_cast<int>(State.range(0));
    TOrbCalcExpression calc(nullptr);
    ProbedFunctions functions(nullptr);
    functions.Connect(&calc);
    functions.Definitions.Add("g0= 1");
    for (int i = 1; i < levels; ++i)
        functions.Definitions.Add("g" + std::to_string(i) + "= g" + std::to_string(i - 1) + "()+1");
    const std::string call = "g" + std::to_string(levels - 1) + "()";
    const size_t before = gLive;
    gPeak = before;
    for (auto _ : State) benchmark::DoNotOptimize(calc.Calculate(call));
    State.SetItemsProcessed(State.iterations() * levels);
    State.counters["heap_peak_per_level"] = static_cast<double>(gPeak - before) / levels;
    functions.Calls = 0;
    calc.Calculate(call);
    State.counters["stack_per_level"] = static_cast<double>(functions.First - functions.Last) / (levels - 1);
}
BENCHMARK(BM_FunctionChain)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
