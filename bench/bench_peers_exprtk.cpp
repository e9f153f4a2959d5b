// ExprTk's side of bench_peers, alone in its translation unit: exprtk.hpp
// takes about a minute and over 1 GB to compile, and editing the main
// benchmark file must not compile it again.
#include <exprtk.hpp>

#include <cstdio>
#include <cstdlib>

#include "bench_peers.h"

namespace orb::peers {
namespace {

// A symbol table of a, b and c (or of nothing), an expression on it and
// the parser that compiles into it, as RunEval and RunOneShot drive them.
class TExprTk {
public:
    explicit TExprTk(TVars* Vars) {
        if (Vars) {
            Symbols.add_variable("a", Vars->a);
            Symbols.add_variable("b", Vars->b);
            Symbols.add_variable("c", Vars->c);
        }
        Expression.register_symbol_table(Symbols);
    }

    void Compile(const std::string& Text) {
        if (Parser.compile(Text, Expression)) return;
        std::fprintf(stderr, "ExprTk cannot compile %s: %s\n", Text.c_str(), Parser.error().c_str());
        std::abort();
    }

    double Value() const { return Expression.value(); }

    double Once(const std::string& Text) {
        Compile(Text);
        return Expression.value();
    }

private:
    exprtk::symbol_table<double> Symbols;
    exprtk::expression<double> Expression;
    exprtk::parser<double> Parser;
};

}  // namespace

double ExprTkValue(const std::string& Text) {
    TVars vars = kStart;
    return TExprTk(&vars).Once(Text);
}

void ExprTkEval(benchmark::State& State, const std::string& Text) { RunEval<TExprTk>(State, Text); }

void ExprTkOneShot(benchmark::State& State, const std::string& Text, bool Bound) {
    RunOneShot<TExprTk>(State, Text, Bound);
}

}  // namespace orb::peers
