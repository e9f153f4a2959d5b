// What bench_peers.cpp shares with the ExprTk benchmarks, which live in a
// file of their own because exprtk.hpp takes a minute to compile.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace orb::peers {

// The three variables every expression reads. Engines bind their addresses.
struct TVars {
    double a, b, c;
};

// The values the variables take in turn, the same cycle for every engine,
// so that no engine meets larger arguments than another (sin's cost depends
// on its argument) and nothing can be folded into a constant.
inline constexpr TVars kCycle[8] = {
    {1.5, 2.5, 3.5}, {2.5, 3.0, 3.25}, {3.5, 3.5, 3.0}, {4.5, 4.0, 2.75},
    {5.5, 4.5, 2.5}, {6.5, 5.0, 2.25}, {7.5, 5.5, 2.0}, {8.5, 6.0, 1.75},
};

// The values the engines are checked with before any timing.
inline constexpr TVars kStart = kCycle[0];

// Steps Vars to the next values of the cycle; Step counts the evaluations.
inline void Advance(TVars& Vars, unsigned& Step) { Vars = kCycle[++Step % 8]; }

// Repeated evaluation of Text compiled once, the variables advancing at
// every iteration. Engine(TVars*) binds the variables (none when null),
// Compile(Text) compiles or aborts with the engine's message, Value()
// evaluates what was compiled, Once(Text) compiles, evaluates and frees.
template <class Engine>
void RunEval(benchmark::State& State, const std::string& Text) {
    TVars vars = kStart;
    unsigned step = 0;
    Engine engine(&vars);
    engine.Compile(Text);
    for (auto _ : State) {
        Advance(vars, step);
        benchmark::DoNotOptimize(engine.Value());
    }
}

// Compilation, evaluation and release of Text at every iteration, with the
// variables bound (Bound) or none at all.
template <class Engine>
void RunOneShot(benchmark::State& State, const std::string& Text, bool Bound) {
    TVars vars = kStart;
    Engine engine(Bound ? &vars : nullptr);
    for (auto _ : State) benchmark::DoNotOptimize(engine.Once(Text));
}

// The ExprTk side, compiled in bench_peers_exprtk.cpp.
// ExprTk's value of Text with the variables at kStart.
double ExprTkValue(const std::string& Text);
void ExprTkEval(benchmark::State& State, const std::string& Text);
void ExprTkOneShot(benchmark::State& State, const std::string& Text, bool Bound);

}  // namespace orb::peers
