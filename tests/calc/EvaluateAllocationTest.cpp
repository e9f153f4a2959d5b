// Repeated evaluation allocates nothing once its stacks have grown: with
// bound variables and the built-ins, and through the owner's handler, whose
// parameter array is reused. The executable replaces the global operator
// new to count, so it is a program of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "orbcalc/calc/OrbCalcEx.h"

namespace {
long Allocations = 0;
}  // namespace

void* operator new(std::size_t Size) {
    ++Allocations;
    if (void* p = std::malloc(Size ? Size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }

namespace {

using namespace orb;

const char* const kTexts[] = {"a+b*c",         "(a+b)*(c-a)/2", "a*a+b*b-c",
                              "a/2+b/4+c/8+1", "sqrt(a*a+b*b)", "sin(a)*cos(b)+c"};

// The allocations of a thousand evaluations after as many that let the
// stacks grow (every few thousand steps a checkpoint sends an evaluation
// the way of the steps, whose stacks are made at the first).
long AllocationsOfEvaluations(TOrbCalcExpression& Calc, const char* Text, double& A) {
    const TOrbCompiledExpression compiled = Calc.Compile(Text);
    long before = 0;
    for (int i = 0; i < 2000; ++i) {
        if (i == 1000) before = Allocations;
        A += 1;
        Calc.Evaluate(compiled);
    }
    return Allocations - before;
}

TEST(EvaluateAllocationTest, BoundVariablesAndBuiltInsAllocateNothing) {
    TOrbCalcExpression calc(nullptr);
    double a = 1.5, b = 2.5, c = 3.5;
    calc.DefineVariable("a", &a);
    calc.DefineVariable("b", &b);
    calc.DefineVariable("c", &c);
    calc.MathFunctions = true;
    for (const char* text : kTexts) EXPECT_EQ(AllocationsOfEvaluations(calc, text, a), 0) << text;
}

TEST(EvaluateAllocationTest, TheOwnersParameterArrayIsReused) {
    TOrbCalcExpression calc(nullptr);
    double a = 1.5, b = 2.5, c = 3.5;
    calc.OnMethodIdentification = [](const std::string& Name) {
        return Name == "a" || Name == "b" || Name == "c" || Name == "sqrt" || Name == "sin" || Name == "cos";
    };
    calc.OnCalcOperand = [&](const std::string& Name, const Variant& Args, int) -> Variant {
        if (Name == "a") return a;
        if (Name == "b") return b;
        if (Name == "c") return c;
        const double x = Args[0].AsDouble();
        return Name == "sqrt" ? std::sqrt(x) : Name == "sin" ? std::sin(x) : std::cos(x);
    };
    for (const char* text : kTexts) EXPECT_EQ(AllocationsOfEvaluations(calc, text, a), 0) << text;
}

}  // namespace
