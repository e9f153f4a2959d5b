// Calculations, rule checks and INI saves on small fixed inputs, run once
// for every allocation they make with that one allocation failing. Each run
// must end in a value or an error (never a crash or another exception),
// give back every allocation it made, leave the objects it used working, and
// leave the INI file whole: old or new, nothing in between.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/calc/OrbUserFunctions.h"
#include "orbcalc/config/OrbCfgSt.h"
#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/platform/IniFiles.h"
#include "orbcalc/platform/SysUtils.h"
#include "tests/support/TempFolder.h"
#include "orbcalc/text/OrbTools.h"

// ---- The failing allocator ----

namespace {

// Counted allocations while armed; the one numbered FailAt throws. Live is
// the balance of allocations and frees, armed or not.
struct AllocCounter {
    bool Armed = false;
    long Count = 0;
    long FailAt = 0;
    long Live = 0;
};
AllocCounter Counter;

void* Allocate(std::size_t Size) {
    if (Counter.Armed && ++Counter.Count == Counter.FailAt) throw std::bad_alloc();
    void* p = std::malloc(Size ? Size : 1);
    if (!p) throw std::bad_alloc();
    ++Counter.Live;
    return p;
}

void Free(void* P) noexcept {
    if (!P) return;
    --Counter.Live;
    std::free(P);
}

}  // namespace

void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(Size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t Size, const std::nothrow_t& Tag) noexcept { return operator new(Size, Tag); }
void operator delete(void* P) noexcept { Free(P); }
void operator delete[](void* P) noexcept { Free(P); }
void operator delete(void* P, std::size_t) noexcept { Free(P); }
void operator delete[](void* P, std::size_t) noexcept { Free(P); }

namespace {

using namespace orb;

// What one run ended in: its value as text, or its error's message.
struct Ending {
    bool Failed = false;
    std::string Text;
};

// The ending of a run, made with no allocation failing: the test's own
// allocations are no part of what is tried.
Ending Ended(bool Failed, std::string&& Text) {
    Counter.Armed = false;
    return {Failed, std::move(Text)};
}
Ending Ended(bool Failed, const char* Text) {
    Counter.Armed = false;
    return {Failed, Text};
}

// Runs Scenario with allocation FailAt failing (0: none fails); gives the
// number of allocations it made.
long RunFailing(long FailAt, const std::function<void()>& Scenario) {
    Counter.Count = 0;
    Counter.FailAt = FailAt;
    Counter.Armed = true;
    try {
        Scenario();
    } catch (...) {
        Counter.Armed = false;
        throw;
    }
    Counter.Armed = false;
    return Counter.Count;
}

// Runs Scenario for every allocation it makes with that one failing, and
// checks each ending with Check. Gives the number of allocations. Prepare
// runs before each run, with no allocation failing. CheckLeaks: every run
// gives back all it allocated (the scenario keeps no state between runs).
long ForEveryAllocation(
    const std::function<Ending()>& Scenario, const std::function<void(long N, const Ending&)>& Check,
    const std::function<void()>& Prepare = [] {}, bool CheckLeaks = true) {
    Ending ending;
    Prepare();
    const long total = RunFailing(0, [&] { ending = Scenario(); });  // warms caches up, counts
    Check(0, ending);
    for (long n = 1; n <= total; ++n) {
        Prepare();
        Ending().Text.swap(ending.Text);  // gives its memory back, as assigning may not
        const long liveBefore = Counter.Live;
        bool stray = false;
        try {
            RunFailing(n, [&] { ending = Scenario(); });
        } catch (...) {
            stray = true;
        }
        EXPECT_FALSE(stray) << "an exception left the scenario at allocation " << n;
        const long leaked = Counter.Live - liveBefore - (ending.Text.capacity() > 15 ? 1 : 0);
        if (CheckLeaks) {
            EXPECT_EQ(leaked, 0) << "allocations not given back, failing allocation " << n;
        }
        Check(n, ending);
        if (::testing::Test::HasFailure()) break;  // one report is enough
    }
    return total;
}

// ---- Calculation ----

const char* const kDefinitions =
    "sq=var1*var1\r\n"
    "hyp=sq(var1)+sq(var2)\r\n"
    "txt='<'+var1+'>'\r\n"
    "self=self(var1)\r\n";

struct CalcCase {
    const char* Expression;
    Ending Expected;
};

TEST(AllocFail, CalculationsEndInTheirValueOrAnError) {
    const CalcCase cases[] = {
        {"hyp(3, 4) + 0.5", {false, "25.5"}},
        {"txt('a' + 'b') + 'c'", {false, "<ab>c"}},
        {"sum(1, 2, abs(-3.5))", {false, "6.5"}},
        {"(1 + 2) * 3 > 8 and not (2 = 3)", {false, "true"}},
        {"self(1)", {true, "Calc Operand Error: It's impossible to calc operand or method or variable \"self\""}},
        {"1 +", {true, ""}},
        {"nothing(2)", {true, ""}},
    };
    // A calculator of its own for each run (which must give back all it
    // took), then one calculator for all runs (a failed run must leave it
    // working, its functions' call state empty).
    struct Calculator {
        TOrbCalcExpression Parser{nullptr};
        TOrbUserFunctions Functions{nullptr};
        Calculator() {
            Functions.Connect(&Parser);
            Functions.Definitions.SetText(kDefinitions);
            Functions.OnMessage = [](const std::string&) {};
        }
    };
    Calculator kept;
    long runs = 0;
    for (const bool compiled : {false, true})
        for (const bool fresh : {true, false})
            for (const CalcCase& c : cases) {
                SCOPED_TRACE(c.Expression + std::string(fresh ? ", own calculator" : ", kept calculator") +
                             (compiled ? ", compiled" : ""));
                const auto calculate = [&]() -> Ending {
                    try {
                        std::unique_ptr<Calculator> own(fresh ? new Calculator : nullptr);
                        TOrbCalcExpression& parser = fresh ? own->Parser : kept.Parser;
                        parser.Messages.Clear();
                        const Variant value =
                            compiled ? parser.Evaluate(parser.Compile(c.Expression)) : parser.Calculate(c.Expression);
                        return Ended(false, value.AsString());
                    } catch (const std::bad_alloc&) {
                        return Ended(true, "<out of memory>");
                    } catch (const EAbort&) {
                        return Ended(true, "");
                    } catch (const std::exception& e) {
                        return Ended(true, e.what());
                    }
                };
                runs += ForEveryAllocation(
                    calculate,
                    [&](long N, const Ending& Got) {
                        // A failing allocation may end the calculation in an error of
                        // its own; every other ending is the true one.
                        if (!(N > 0 && Got.Failed && Got.Text == "<out of memory>")) {
                            EXPECT_EQ(Got.Failed, c.Expected.Failed) << "allocation " << N << ": " << Got.Text;
                            if (Got.Failed == c.Expected.Failed && !c.Expected.Text.empty()) {
                                EXPECT_EQ(Got.Text, c.Expected.Text) << "allocation " << N;
                            }
                        }
                        EXPECT_TRUE(kept.Functions.CurrentParams.IsEmpty()) << "allocation " << N;
                        EXPECT_EQ(kept.Functions.CallTrail, "") << "allocation " << N;
                    },
                    [] {}, fresh);
            }
    // And the kept calculator still works.
    EXPECT_EQ(kept.Parser.Calculate("hyp(6, 8)").AsString(), "100");
    std::printf("calculation runs: %ld\n", runs);
}

// ---- Rule checks ----

TEST(AllocFail, RuleChecksEndInTheirResultOrAnError) {
    const std::pair<const char*, bool> scripts[] = {
        {"unit Demo;\r\nvar a, b: Integer;\r\nbegin\r\n  a := Expression;\r\n  Show(Expression)\r\nend.\r\n", true},
        {"unit D;\r\nbegin\r\n  x := 'Expression'\r\nend.", false},
    };
    long runs = 0;
    for (const auto& [script, matches] : scripts) {
        SCOPED_TRACE(script);
        const auto check = [&, script = script]() -> Ending {
            try {
                TOrbParser parser(nullptr);  // its base rules are loaded under the failure too
                parser.Parse(script, "Unit");
                return Ended(false, "match");
            } catch (const std::bad_alloc&) {
                return Ended(true, "<out of memory>");
            } catch (const EParseException&) {
                return Ended(true, "mismatch");
            } catch (const std::exception& e) {
                return Ended(true, e.what());
            }
        };
        runs += ForEveryAllocation(check, [&, matches = matches](long N, const Ending& Got) {
            if (N > 0 && Got.Text == "<out of memory>") return;
            EXPECT_EQ(Got.Text, matches ? "match" : "mismatch") << "allocation " << N;
        });
    }
    std::printf("rule check runs: %ld\n", runs);
}

// ---- INI saves ----

TEST(AllocFail, IniSavesLeaveTheOldFileOrTheNewOne) {
    orbtest::TempFolder dir;
    const std::string name = dir / "alloc.ini";
    const std::string before = "\xEF\xBB\xBF; kept\r\n[Root]\r\nA=1\r\nUDFList=\"old\"\r\n";
    const std::string memo = "f= var1*2\r\ng= f(3)";
    const std::string after = "\xEF\xBB\xBF; kept\r\n[Root]\r\nA=1\r\nUDFList=" + EncodeText(memo) + "\r\n";
    const auto save = [&]() -> Ending {
        try {
            TOrbCfgStorage storage(nullptr);
            storage.IniFileName = name;
            storage.WriteValue("UDFList", EncodeText(memo));
            return Ended(false, "");
        } catch (const std::bad_alloc&) {
            return Ended(true, "<out of memory>");
        } catch (const std::exception& e) {
            return Ended(true, e.what());
        }
    };
    const long runs = ForEveryAllocation(
        save,
        [&](long N, const Ending& Got) {
            const std::string file = orbtest::ReadFile(name);
            if (Got.Failed) {
                EXPECT_EQ(file, before) << "allocation " << N;
                if (Got.Text != "<out of memory>") {
                    EXPECT_EQ(Got.Text, "Unable to write to " + name + ": Out of memory") << "allocation " << N;
                }
            } else {
                EXPECT_EQ(file, after) << "allocation " << N;
            }
            for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
                EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << "left behind: " << entry.path();
        },
        [&] { orbtest::WriteFile(name, before); });
    std::printf("INI save runs: %ld\n", runs);
}

}  // namespace
