// Checking a script against the base rules: the cost per statement must not
// grow with the length of the script; beside it GetWord reading the same
// script, the measure of how close the check comes to reading alone.
#include <benchmark/benchmark.h>

#include <string>

#include "orbcalc/parser/OrbParse.h"

using namespace orb;

namespace {

// The statements of the generated script, in turn. Every seventh item is a
// nested block, whose inner statements count as statements too.
const char* const kStatements[] = {
    "a := Expression",
    "Show(Expression, Expression)",
    "Refresh",
    "if Expression then b := Expression",
    "if Expression then Go else Stop(Expression)",
    "Log(Expression)",
};

// A unit with declarations and N statements, one per line.
std::string Script(int N) {
    std::string s = "unit Bench;\r\nvar a, b, c: Integer;\r\n  d: Float;\r\n  e, f: String;\r\nbegin\r\n";
    for (int i = 0; i < N;) {
        if (i % 7 == 6 && i + 3 <= N) {
            s += "  begin\r\n    c := Expression;\r\n    begin Run; d := Expression end\r\n  end";
            i += 4;
        } else {
            s += "  ";
            s += kStatements[i % 6];
            ++i;
        }
        s += i < N ? ";\r\n" : "\r\n";
    }
    return s + "end.\r\n";
}

void BM_CheckScript(benchmark::State& State) {
    const int n = static_cast<int>(State.range(0));
    const std::string script = Script(n);
    TOrbParser parser(nullptr);
    if (!parser.Parse(script, "Unit")) State.SkipWithError("the script does not match");
    for (auto _ : State) benchmark::DoNotOptimize(parser.Parse(script, "Unit"));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(script.size()));
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()) * n);
    State.counters["ns_per_statement"] = benchmark::Counter(static_cast<double>(State.iterations()) * n,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckScript)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same check with every rule element decoded afresh each time it is
// applied, the way the switch CompileRules = false runs: what compiling the
// rule bodies once saves.
void BM_CheckScriptDecoded(benchmark::State& State) {
    struct TDecodingParser : TOrbParser {
        TDecodingParser() : TOrbParser(nullptr) { CompileRules = false; }
    };
    const int n = static_cast<int>(State.range(0));
    const std::string script = Script(n);
    TDecodingParser parser;
    for (auto _ : State) benchmark::DoNotOptimize(parser.Parse(script, "Unit"));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_CheckScriptDecoded)->Arg(10000)->Unit(benchmark::kMillisecond);

// GetWord reading the same script word by word: the rule check's ceiling,
// since it reads every word of the script at least once.
void BM_ReadScript(benchmark::State& State) {
    const std::string script = Script(static_cast<int>(State.range(0)));
    TOrbParser parser(nullptr);
    TWordType type;
    std::string word;
    for (auto _ : State) {
        int position = 1;
        while (parser.GetWord(script, position, type, word)) benchmark::DoNotOptimize(word);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_ReadScript)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same nesting as a script can hold at most: 1000 blocks deep.
void BM_CheckDeepScript(benchmark::State& State) {
    const int n = static_cast<int>(State.range(0));
    std::string script = "unit Deep; begin ";
    for (int i = 0; i < n; ++i) script += "begin ";
    script += "x := Expression";
    for (int i = 0; i < n; ++i) script += " end";
    script += " end.";
    TOrbParser parser(nullptr);
    for (auto _ : State) benchmark::DoNotOptimize(parser.Parse(script, "Unit"));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_CheckDeepScript)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
