// Cost of converting an expression into its postfix and prefix forms, per
// term, for a short and a long text of each shape: the "per_term" counter of
// n = 1000 and n = 100000 should be about the same. Run with
// --benchmark_repetitions=5 and read the "_min" rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orbcalc/parser/OrbParse.h"

namespace orb {
namespace {

// 1+2+3+...+n
std::string Sum(int N) {
    std::string text = "1";
    for (int i = 2; i <= N; ++i) text += "+" + std::to_string(i);
    return text;
}

// Operators of every priority in turn, so that the conversion keeps opening
// and closing nested calls: 1+2*3^4-5/6<7 and 8+...
std::string MixedChain(int N) {
    static const char* const kOperators[] = {"+", "*", "^", "-", "/", "<", " and "};
    std::string text = "1";
    for (int i = 2; i <= N; ++i) text += kOperators[i % 7] + std::to_string(i);
    return text;
}

// f(1, 2, ..., n) with f a method of the owner.
std::string ArgumentList(int N) {
    std::string text = "f(1";
    for (int i = 2; i <= N; ++i) text += ", " + std::to_string(i);
    return text + ")";
}

// n bracket pairs, nested as deep as the conversion allows: groups such as
// ((...(1)...)) joined by "+".
std::string NestedBrackets(int N) {
    const int depth = std::min(N, TOrbParser::MaxConvertDepth - 1);
    std::string text;
    for (int done = 0; done < N; done += depth) {
        const int pairs = std::min(depth, N - done);
        if (!text.empty()) text += "+";
        text += std::string(pairs, '(') + "1" + std::string(pairs, ')');
    }
    return text;
}

// f(1, f(2, f(3, ...))) nested as deep as allowed, in groups joined by "+":
// argument lists inside argument lists.
std::string NestedArgumentLists(int N) {
    const int depth = std::min(N, TOrbParser::MaxConvertDepth - 1);
    std::string text;
    for (int done = 0; done < N; done += depth) {
        const int calls = std::min(depth, N - done);
        if (!text.empty()) text += "+";
        for (int i = 1; i <= calls; ++i) text += "f(" + std::to_string(i) + ", ";
        text += "0" + std::string(calls, ')');
    }
    return text;
}

void RunConversion(benchmark::State& State, std::string (*Make)(int)) {
    const int n = static_cast<int>(State.range(0));
    const std::string text = Make(n);
    TOrbParser parser(nullptr);
    parser.OnMethodIdentification = [](const std::string& AName) { return AName == "f"; };
    for (auto _ : State) {
        int position = 1;
        std::string postfix;
        parser.ConvertExpression(text, position, postfix, "", false);
        benchmark::DoNotOptimize(parser.ReverseWords(postfix));
    }
    State.SetItemsProcessed(State.iterations() * n);
    State.counters["per_term"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// The fastest of repeated runs: the machine is shared, and a slower run
// only tells of the other loads on it.
double Fastest(const std::vector<double>& Runs) { return *std::min_element(Runs.begin(), Runs.end()); }

void BM_ConvertSum(benchmark::State& State) { RunConversion(State, Sum); }
void BM_ConvertMixedChain(benchmark::State& State) { RunConversion(State, MixedChain); }
void BM_ConvertArgumentList(benchmark::State& State) { RunConversion(State, ArgumentList); }
void BM_ConvertNestedBrackets(benchmark::State& State) { RunConversion(State, NestedBrackets); }
void BM_ConvertNestedArgumentLists(benchmark::State& State) { RunConversion(State, NestedArgumentLists); }

BENCHMARK(BM_ConvertSum)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ConvertMixedChain)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ConvertArgumentList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ConvertNestedBrackets)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ConvertNestedArgumentLists)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

}  // namespace
}  // namespace orb

BENCHMARK_MAIN();
