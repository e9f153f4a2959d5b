// The calculator's speed: cost per term of long expressions (which should
// not grow with the length), and one short calculation from text to value
// beside muParser's SetExpr + Eval of the same texts.
#include <benchmark/benchmark.h>

#include <string>

#include "orbcalc/calc/OrbCalcEx.h"

#ifdef ORB_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

using orb::TOrbCalcExpression;
using orb::Variant;

// 1+1+...+1 with N terms.
std::string LongSum(int N) {
    std::string text = "1";
    for (int i = 1; i < N; ++i) text += "+1";
    return text;
}

// N terms joined by + * - / in turn, so priorities switch all the time.
std::string MixedChain(int N) {
    static const char kOps[] = "+*-/";
    std::string text = "1";
    for (int i = 1; i < N; ++i) {
        text += kOps[i % 4];
        text += std::to_string(i % 9 + 1);
    }
    return text;
}

// f(1,2,...,N), f answered by the owner.
std::string LongCall(int N) {
    std::string text = "f(1";
    for (int i = 2; i <= N; ++i) text += "," + std::to_string(i);
    return text + ")";
}

void Calculate(benchmark::State& State, const std::string& Text, int Terms) {
    TOrbCalcExpression calc(nullptr);
    calc.OnMethodIdentification = [](const std::string& Name) { return Name == "f"; };
    calc.OnCalcOperand = [](const std::string&, const Variant&, int Count) { return Variant(Count); };
    for (auto _ : State) benchmark::DoNotOptimize(calc.Calculate(Text));
    State.SetItemsProcessed(State.iterations() * Terms);
}

void BM_LongSum(benchmark::State& State) { Calculate(State, LongSum(State.range(0)), State.range(0)); }
void BM_MixedChain(benchmark::State& State) { Calculate(State, MixedChain(State.range(0)), State.range(0)); }
void BM_LongCall(benchmark::State& State) { Calculate(State, LongCall(State.range(0)), State.range(0)); }
BENCHMARK(BM_LongSum)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedChain)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongCall)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The one-shot set, shared with the muParser side.
const char* const kOneShot[] = {
    "1+2*3",
    "(1+2)*3-4/5",
    "2^10",
    "7/2+3*(4-1)",
    "1+2*3-4/5+6*7-8/9+10*11-12/13+14*15-16/17+18*19-20",
};

void BM_OneShot_Orb(benchmark::State& State) {
    TOrbCalcExpression calc(nullptr);
    const std::string text = kOneShot[State.range(0)];
    for (auto _ : State) benchmark::DoNotOptimize(calc.Calculate(text));
    State.SetLabel(text);
}
BENCHMARK(BM_OneShot_Orb)->DenseRange(0, 4);

#ifdef ORB_HAVE_MUPARSER
void BM_OneShot_MuParser(benchmark::State& State) {
    mu::Parser parser;
    const std::string text = kOneShot[State.range(0)];
    for (auto _ : State) {
        parser.SetExpr(text);
        benchmark::DoNotOptimize(parser.Eval());
    }
    State.SetLabel(text);
}
BENCHMARK(BM_OneShot_MuParser)->DenseRange(0, 4);
#endif

}  // namespace

BENCHMARK_MAIN();
