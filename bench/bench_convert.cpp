// Cost of converting an expression into its postfix and prefix forms, per
// term, for a short and a long text of each shape: the "per_term" counter of
// n = 1000 and n = 100000 should be about the same. The BM_Direct rows write
// the prefix form at once, as a calculation does. Run with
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

// A parser that keeps every step of the conversion its own, and so may
// write the prefix form at once, as the calculator does.
class TDirectParser : public TOrbParser {
public:
    TDirectParser() : TOrbParser(nullptr) {}
    using TOrbParser::ConvertToPrefix;
};

// The two ways to the prefix form: the postfix form read back by
// ReverseWords, and the prefix form written at once.
enum class TWay { ThroughPostfix, Direct };

void RunConversion(benchmark::State& State, std::string (*Make)(int), TWay Way = TWay::ThroughPostfix) {
    const int n = static_cast<int>(State.range(0));
    const std::string text = Make(n);
    TDirectParser parser;
    parser.OnMethodIdentification = [](const std::string& AName) { return AName == "f"; };
    for (auto _ : State) {
        int position = 1;
        std::string form;
        if (Way == TWay::Direct) {
            parser.ConvertToPrefix(text, position, form);
            benchmark::DoNotOptimize(form);
        } else {
            parser.ConvertExpression(text, position, form, "", false);
            benchmark::DoNotOptimize(parser.ReverseWords(form));
        }
    }
    State.SetItemsProcessed(State.iterations() * n);
    State.counters["per_term"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
BENCHMARK(BM_ConvertMixedChain)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ConvertArgumentList)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ConvertNestedBrackets)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ConvertNestedArgumentLists)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);

void BM_DirectSum(benchmark::State& State) { RunConversion(State, Sum, TWay::Direct); }
void BM_DirectMixedChain(benchmark::State& State) { RunConversion(State, MixedChain, TWay::Direct); }
void BM_DirectArgumentList(benchmark::State& State) { RunConversion(State, ArgumentList, TWay::Direct); }
void BM_DirectNestedBrackets(benchmark::State& State) { RunConversion(State, NestedBrackets, TWay::Direct); }
void BM_DirectNestedArgumentLists(benchmark::State& State) { RunConversion(State, NestedArgumentLists, TWay::Direct); }

BENCHMARK(BM_DirectSum)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DirectMixedChain)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DirectArgumentList)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DirectNestedBrackets)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DirectNestedArgumentLists)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);

}  // namespace
}  // namespace orb

BENCHMARK_MAIN();
