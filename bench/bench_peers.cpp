// OrbCalc beside the expression engines people embed: ExprTk, muParser,
// tinyexpr, and hand-written C++ as the limit. Three ways of use:
//   BM_Eval/<engine>/<case>          a compiled expression evaluated again
//                                    and again while a, b and c change;
//   BM_OneShotVar/<engine>/<case>    the same texts compiled, evaluated and
//                                    freed at every iteration;
//   BM_OneShotConst/<engine>/<case>  texts of constants, likewise.
// Every engine is checked against the hand-written value before any timing,
// and the engines of one case run next to each other, so that the load of
// the shared machine, which changes within a run, touches them alike.
//
// Built with ORB_BENCH_BEFORE it leaves out the cases that need the bound
// variables and built-in functions of the calculator, so that the same file
// measures code older than them.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <muParser.h>
#include <tinyexpr.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "bench_peers.h"
#include "orbcalc/calc/OrbCalcEx.h"

namespace orb::peers {
namespace {

// An expression of a, b and c with its hand-written twin.
struct TExpression {
    const char* Text;
    double (*Native)(double a, double b, double c);
};

constexpr TExpression kExpressions[] = {
    {"a+b*c", [](double a, double b, double c) { return a + b * c; }},
    {"(a+b)*(c-a)/2", [](double a, double b, double c) { return (a + b) * (c - a) / 2; }},
    {"a*a+b*b-c", [](double a, double b, double c) { return a * a + b * b - c; }},
    {"a/2+b/4+c/8+1", [](double a, double b, double c) { return a / 2 + b / 4 + c / 8 + 1; }},
    {"sqrt(a*a+b*b)", [](double a, double b, double) { return std::sqrt(a * a + b * b); }},
    {"sin(a)*cos(b)+c", [](double a, double b, double c) { return std::sin(a) * std::cos(b) + c; }},
};
constexpr int kExpressionCount = sizeof(kExpressions) / sizeof(kExpressions[0]);

// A text of constants with its value.
struct TConstant {
    const char* Text;
    double Value;
};

const TConstant kConstants[] = {
    {"1+2*3", 7},
    {"(1+2)*3-4/5", (1 + 2) * 3 - 4.0 / 5},
    {"2^10", 1024},
    {"7/2+3*(4-1)", 7.0 / 2 + 3 * (4 - 1)},
    {"1+2*3-4/5+6*7-8/9+10*11-12/13+14*15-16/17+18*19-20",
     1 + 2 * 3 - 4.0 / 5 + 6 * 7 - 8.0 / 9 + 10 * 11 - 12.0 / 13 + 14 * 15 - 16.0 / 17 + 18 * 19 - 20},
    {"10/4-3*(2-7)", 10.0 / 4 - 3 * (2 - 7)},
    {"1.5*2.5+0.25", 1.5 * 2.5 + 0.25},
};

[[noreturn]] void Fail(const char* Engine, const std::string& Text, const std::string& What) {
    std::fprintf(stderr, "%s, %s: %s\n", Engine, Text.c_str(), What.c_str());
    std::abort();
}

// The hand-written limit: the expression inlined, its operands hidden from
// the optimiser at every iteration so nothing is folded or hoisted.
template <int Case>
void NativeEval(benchmark::State& State) {
    TVars vars = kStart;
    unsigned step = 0;
    for (auto _ : State) {
        Advance(vars, step);
        benchmark::DoNotOptimize(vars);
        benchmark::DoNotOptimize(kExpressions[Case].Native(vars.a, vars.b, vars.c));
    }
}

template <int... Cases>
constexpr auto NativeTable(std::integer_sequence<int, Cases...>) {
    return std::array<void (*)(benchmark::State&), sizeof...(Cases)>{NativeEval<Cases>...};
}
constexpr auto kNative = NativeTable(std::make_integer_sequence<int, kExpressionCount>());

// muParser: DefineVar of a, b and c; SetExpr once and Eval, or both at
// every iteration.
class TMuParser {
public:
    explicit TMuParser(TVars* Vars) {
        if (!Vars) return;
        Parser.DefineVar("a", &Vars->a);
        Parser.DefineVar("b", &Vars->b);
        Parser.DefineVar("c", &Vars->c);
    }
    void Compile(const std::string& Text) { Parser.SetExpr(Text); }
    double Value() { return Parser.Eval(); }
    double Once(const std::string& Text) {
        Parser.SetExpr(Text);
        return Parser.Eval();
    }

private:
    mu::Parser Parser;
};

// tinyexpr: te_variable bindings; te_compile once and te_eval, or
// te_compile + te_eval + te_free (te_interp without variables) each time.
class TTinyExpr {
public:
    explicit TTinyExpr(TVars* Vars) {
        if (!Vars) return;
        Bindings[0] = {"a", &Vars->a, TE_VARIABLE, nullptr};
        Bindings[1] = {"b", &Vars->b, TE_VARIABLE, nullptr};
        Bindings[2] = {"c", &Vars->c, TE_VARIABLE, nullptr};
        Count = 3;
    }
    void Compile(const std::string& Text) { Compiled.reset(CompileOrFail(Text)); }
    double Value() const { return te_eval(Compiled.get()); }
    double Once(const std::string& Text) {
        if (Count == 0) return te_interp(Text.c_str(), nullptr);
        te_expr* expr = te_compile(Text.c_str(), Bindings, Count, nullptr);
        const double value = te_eval(expr);
        te_free(expr);
        return value;
    }

private:
    te_expr* CompileOrFail(const std::string& Text) const {
        int error = 0;
        te_expr* expr = te_compile(Text.c_str(), Bindings, Count, &error);
        if (!expr) Fail("tinyexpr", Text, "cannot compile at " + std::to_string(error));
        return expr;
    }

    te_variable Bindings[3] = {};
    int Count = 0;
    std::unique_ptr<te_expr, void (*)(te_expr*)> Compiled{nullptr, te_free};
};

// What both ways of OrbCalc share: one calculator, compiled once or
// calculating each time.
class TOrbEngine {
public:
    void Compile(const std::string& Text) { Compiled = Calc.Compile(Text); }
    Variant Value() { return Calc.Evaluate(Compiled); }
    Variant Once(const std::string& Text) { return Calc.Calculate(Text); }

protected:
    TOrbCalcExpression Calc{nullptr};
    TOrbCompiledExpression Compiled;
};

// OrbCalc with its own variables and functions: a, b and c bound by
// address, the built-in functions on. Without variables a plain calculator.
class TOrbBound : public TOrbEngine {
public:
    explicit TOrbBound(TVars* Vars) {
#ifndef ORB_BENCH_BEFORE
        if (!Vars) return;
        Calc.DefineVariable("a", &Vars->a);
        Calc.DefineVariable("b", &Vars->b);
        Calc.DefineVariable("c", &Vars->c);
        Calc.MathFunctions = true;
#else
        (void)Vars;
#endif
    }
};

// OrbCalc as an owner serves it: it identifies a, b, c, sqrt, sin and cos
// and gives their values through OnCalcOperand.
class TOrbOwner : public TOrbEngine {
public:
    explicit TOrbOwner(TVars* Vars) {
        Calc.OnMethodIdentification = [](const std::string& Name) {
            return Name == "a" || Name == "b" || Name == "c" || Name == "sqrt" || Name == "sin" || Name == "cos";
        };
        Calc.OnCalcOperand = [Vars](const std::string& Name, const Variant& Args, int Count) -> Variant {
            if (Name == "a") return Vars->a;
            if (Name == "b") return Vars->b;
            if (Name == "c") return Vars->c;
            if (Count != 1) return {};
            if (Name == "sqrt") return std::sqrt(Args[0].AsDouble());
            if (Name == "sin") return std::sin(Args[0].AsDouble());
            if (Name == "cos") return std::cos(Args[0].AsDouble());
            return {};
        };
    }
};

double ToDouble(double Value) { return Value; }
double ToDouble(const Variant& Value) { return Value.AsDouble(); }

void Expect(const char* Engine, const std::string& Text, double Got, double Want) {
    if (std::fabs(Got - Want) <= 1e-12 * std::fmax(1.0, std::fabs(Want))) return;
    Fail(Engine, Text, "gives " + std::to_string(Got) + " instead of " + std::to_string(Want));
}

// Checks that Engine gives Want for Text (variables at kStart, or none),
// compiled once and evaluated, and in one shot.
template <class Engine>
void Check(const char* Name, const std::string& Text, bool Bound, double Want) {
    try {
        TVars vars = kStart;
        Engine engine(Bound ? &vars : nullptr);
        if (Bound) {
            engine.Compile(Text);
            Expect(Name, Text, ToDouble(engine.Value()), Want);
        }
        Expect(Name, Text, ToDouble(engine.Once(Text)), Want);
    } catch (const std::exception& Error) {
        Fail(Name, Text, Error.what());
    }
}

void CheckAll() {
    for (const TExpression& expression : kExpressions) {
        const double want = expression.Native(kStart.a, kStart.b, kStart.c);
        Expect("ExprTk", expression.Text, ExprTkValue(expression.Text), want);
        Check<TMuParser>("muParser", expression.Text, true, want);
        Check<TTinyExpr>("tinyexpr", expression.Text, true, want);
#ifndef ORB_BENCH_BEFORE
        Check<TOrbBound>("OrbCalc bound", expression.Text, true, want);
#endif
        Check<TOrbOwner>("OrbCalc owner", expression.Text, true, want);
    }
    for (const TConstant& constant : kConstants) {
        Expect("ExprTk", constant.Text, ExprTkValue(constant.Text), constant.Value);
        Check<TMuParser>("muParser", constant.Text, false, constant.Value);
        Check<TTinyExpr>("tinyexpr", constant.Text, false, constant.Value);
        Check<TOrbBound>("OrbCalc", constant.Text, false, constant.Value);
    }
}

// Registers BM_<Mode>/<Engine>/<Case>, labelled with its text.
template <class Body>
void Register(const char* Mode, const char* Engine, int Case, const std::string& Text, Body Run) {
    const std::string name = std::string("BM_") + Mode + "/" + Engine + "/" + std::to_string(Case);
    benchmark::RegisterBenchmark(name.c_str(), [Text, Run](benchmark::State& State) {
        Run(State, Text);
        State.SetLabel(Text);
    });
}

void RegisterEval(int Case) {
    const std::string text = kExpressions[Case].Text;
    Register("Eval", "Native", Case, text,
             [Case](benchmark::State& State, const std::string&) { kNative[Case](State); });
    Register("Eval", "ExprTk", Case, text, ExprTkEval);
    Register("Eval", "MuParser", Case, text, RunEval<TMuParser>);
    Register("Eval", "TinyExpr", Case, text, RunEval<TTinyExpr>);
#ifndef ORB_BENCH_BEFORE
    Register("Eval", "Orb_Bound", Case, text, RunEval<TOrbBound>);
#endif
    Register("Eval", "Orb_Owner", Case, text, RunEval<TOrbOwner>);
}

// The one-shot engines of a case: Orb names the calculator's column.
void RegisterOneShot(const char* Mode, int Case, const std::string& Text, bool Bound) {
    const auto oneShot = [Bound](auto Run) {
        return [Run, Bound](benchmark::State& State, const std::string& Text) { Run(State, Text, Bound); };
    };
    Register(Mode, "ExprTk", Case, Text, oneShot(ExprTkOneShot));
    Register(Mode, "MuParser", Case, Text, oneShot(RunOneShot<TMuParser>));
    Register(Mode, "TinyExpr", Case, Text, oneShot(RunOneShot<TTinyExpr>));
    if (!Bound) {
        Register(Mode, "Orb", Case, Text, oneShot(RunOneShot<TOrbBound>));
        return;
    }
#ifndef ORB_BENCH_BEFORE
    Register(Mode, "Orb_Bound", Case, Text, oneShot(RunOneShot<TOrbBound>));
#endif
    Register(Mode, "Orb_Owner", Case, Text, oneShot(RunOneShot<TOrbOwner>));
}

void RegisterAll() {
    for (int i = 0; i < kExpressionCount; ++i) RegisterEval(i);
    for (int i = 0; i < kExpressionCount; ++i) RegisterOneShot("OneShotVar", i, kExpressions[i].Text, true);
    for (int i = 0; i < int(std::size(kConstants)); ++i) RegisterOneShot("OneShotConst", i, kConstants[i].Text, false);
}

}  // namespace
}  // namespace orb::peers

int main(int argc, char** argv) {
    // ExprTk's compilation takes and gives back a large block at the top of
    // the heap; glibc then moves the heap's end at every compilation and the
    // kernel maps fresh pages, so ExprTk's one-shot figure swung between 2
    // and 150 us with the heap's state. A padded heap top keeps every
    // engine's figure to its own work.
#ifdef __GLIBC__
    mallopt(M_TOP_PAD, 64 << 20);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    orb::peers::CheckAll();
    orb::peers::RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
