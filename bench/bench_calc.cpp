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

// 'ab'+'ab'+...+'ab' with N terms: the joined text grows with every term.
std::string StringJoin(int N) {
    std::string text = "'ab'";
    for (int i = 1; i < N; ++i) text += "+'ab'";
    return text;
}

void BM_LongSum(benchmark::State& State) { Calculate(State, LongSum(State.range(0)), State.range(0)); }
void BM_MixedChain(benchmark::State& State) { Calculate(State, MixedChain(State.range(0)), State.range(0)); }
void BM_LongCall(benchmark::State& State) { Calculate(State, LongCall(State.range(0)), State.range(0)); }
BENCHMARK(BM_LongSum)->Arg(1000)->Arg(100000)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedChain)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
void BM_StringJoin(benchmark::State& State) { Calculate(State, StringJoin(State.range(0)), State.range(0)); }
BENCHMARK(BM_StringJoin)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongCall)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The one-shot set, shared with the muParser side.
const char* const kOneShot[] = {
    "1+2*3", "(1+2)*3-4/5", "2^10", "7/2+3*(4-1)", "1+2*3-4/5+6*7-8/9+10*11-12/13+14*15-16/17+18*19-20",
};

void BM_OneShot_Orb(benchmark::State& State) {
    TOrbCalcExpression calc(nullptr);
    const std::string text = kOneShot[State.range(0)];
    for (auto _ : State) benchmark::DoNotOptimize(calc.Calculate(text));
    State.SetLabel(text);
}

// One-shot calculation of texts with variables bound to the calculator
// and its built-ins, as an embedding program would calculate a formula once.
const char* const kWithVariables[] = {"a+b*c",         "(a+b)*(c-a)/2", "a*a+b*b-c",
                                      "a/2+b/4+c/8+1", "sqrt(a*a+b*b)", "sin(a)*cos(b)+c"};

// a, b and c bound to the calculator, with its built-ins.
void BindVariables(TOrbCalcExpression& Calc, double& A, double& B, double& C) {
    Calc.DefineVariable("a", &A);
    Calc.DefineVariable("b", &B);
    Calc.DefineVariable("c", &C);
    Calc.MathFunctions = true;
}

void BM_OneShot_Bound(benchmark::State& State) {
    TOrbCalcExpression calc(nullptr);
    double a = 1.5, b = 2.5, c = 3.5;
    BindVariables(calc, a, b, c);
    const std::string text = kWithVariables[State.range(0)];
    for (auto _ : State) {
        a += 1;
        benchmark::DoNotOptimize(calc.Calculate(text));
    }
    State.SetLabel(text);
}
BENCHMARK(BM_OneShot_Bound)->DenseRange(0, 5);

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
#endif

// Repeated evaluation of one compiled expression whose variables change,
// beside muParser's Eval of the same texts with DefineVar variables.
const char* const kRepeated[] = {"a+b*c", "(a+b)*(c-a)/2", "a*a+b*b-c", "a/2+b/4+c/8+1"};

void BM_Repeated_Orb(benchmark::State& State) {
    TOrbCalcExpression calc(nullptr);
    double a = 1.5, b = 2.5, c = 3.5;
    calc.OnMethodIdentification = [](const std::string& Name) { return Name == "a" || Name == "b" || Name == "c"; };
    calc.OnCalcOperand = [&](const std::string& Name, const Variant&, int) -> Variant {
        if (Name.size() != 1) return Variant();
        switch (Name[0]) {
            case 'a': return a;
            case 'b': return b;
            case 'c': return c;
            default: return Variant();
        }
    };
    const orb::TOrbCompiledExpression compiled = calc.Compile(kRepeated[State.range(0)]);
    for (auto _ : State) {
        a += 1;
        benchmark::DoNotOptimize(calc.Evaluate(compiled));
    }
    State.SetLabel(kRepeated[State.range(0)]);
}

// The same with the variables bound to the calculator: no owner to ask.
void BM_Repeated_Bound(benchmark::State& State) {
    TOrbCalcExpression calc(nullptr);
    double a = 1.5, b = 2.5, c = 3.5;
    BindVariables(calc, a, b, c);
    const orb::TOrbCompiledExpression compiled = calc.Compile(kRepeated[State.range(0)]);
    for (auto _ : State) {
        a += 1;
        benchmark::DoNotOptimize(calc.Evaluate(compiled));
    }
    State.SetLabel(kRepeated[State.range(0)]);
}

#ifdef ORB_HAVE_MUPARSER
void BM_Repeated_MuParser(benchmark::State& State) {
    mu::Parser parser;
    double a = 1.5, b = 2.5, c = 3.5;
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
    parser.DefineVar("c", &c);
    parser.SetExpr(kRepeated[State.range(0)]);
    for (auto _ : State) {
        a += 1;
        benchmark::DoNotOptimize(parser.Eval());
    }
    State.SetLabel(kRepeated[State.range(0)]);
}
#endif

// Each Orb case right beside its muParser case: the machine's load changes
// within a run, and a ratio of neighbours suffers least from it.
#ifdef ORB_HAVE_MUPARSER
#define ORB_BESIDE_MUPARSER(Name, Case)    \
    BENCHMARK(BM_##Name##_Orb)->Arg(Case); \
    BENCHMARK(BM_##Name##_MuParser)->Arg(Case)
#define ORB_BOUND_BESIDE_MUPARSER(Case)      \
    BENCHMARK(BM_Repeated_Bound)->Arg(Case); \
    BENCHMARK(BM_Repeated_MuParser)->Arg(Case)
#else
#define ORB_BESIDE_MUPARSER(Name, Case) BENCHMARK(BM_##Name##_Orb)->Arg(Case)
#define ORB_BOUND_BESIDE_MUPARSER(Case) BENCHMARK(BM_Repeated_Bound)->Arg(Case)
#endif
ORB_BESIDE_MUPARSER(OneShot, 0);
ORB_BESIDE_MUPARSER(OneShot, 1);
ORB_BESIDE_MUPARSER(OneShot, 2);
ORB_BESIDE_MUPARSER(OneShot, 3);
ORB_BESIDE_MUPARSER(OneShot, 4);
ORB_BESIDE_MUPARSER(Repeated, 0);
ORB_BESIDE_MUPARSER(Repeated, 1);
ORB_BESIDE_MUPARSER(Repeated, 2);
ORB_BESIDE_MUPARSER(Repeated, 3);
ORB_BOUND_BESIDE_MUPARSER(0);
ORB_BOUND_BESIDE_MUPARSER(1);
ORB_BOUND_BESIDE_MUPARSER(2);
ORB_BOUND_BESIDE_MUPARSER(3);

}  // namespace

BENCHMARK_MAIN();
