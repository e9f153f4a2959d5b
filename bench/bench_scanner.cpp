// Scanner throughput: GetWord over 10 MB texts of several kinds (mixed
// words, numbers, strings, symbols and comments; dense words; expressions;
// comments and strings), each beside a plain byte-class loop over the same
// text (the ceiling for any one-pass scanner); and ReplaceAll's growth with
// the length of the text.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/scanner/OrbSmpPrs.h"
#include "orbcalc/text/OrbTools.h"

namespace {

using namespace orb;

// A deterministic script-like text of about Size bytes that scans without error.
std::string MixedText(size_t Size) {
    static const char* const kWords[] = {"alpha", "x",    "begin",   "end",  "Total_2", "\xE8\xF2\xEE\xE3",
                                         "if",    "then", "counter", "_tmp", "Value",   "result"};
    static const char* const kSymbols[] = {"+", "-", "*", "/", ":=", "<>", ">=", "(", ")", ";", ",", "=", "<", "."};
    static const char* const kStrings[] = {"'text'", "'it''s'", "''", "'a longer string with spaces'"};
    std::mt19937 random(7);
    std::string text;
    text.reserve(Size + 64);
    while (text.size() < Size) {
        switch (random() % 10) {
            case 0:
            case 1:
            case 2:
            case 3: text += kWords[random() % std::size(kWords)]; break;
            case 4: text += std::to_string(random() % 100000); break;
            case 5: text += std::to_string(random() % 1000) + "." + std::to_string(random() % 100); break;
            case 6:
            case 7: text += kSymbols[random() % std::size(kSymbols)]; break;
            case 8: text += kStrings[random() % std::size(kStrings)]; break;
            default: text += "// a comment to the end of the line\r\n"; continue;
        }
        text += random() % 6 == 0 ? "\r\n" : " ";
    }
    return text;
}

// Dense runs of names and numbers, one space between them: the most words
// per byte that ordinary text holds, so the cost per word shows most.
std::string WordDenseText(size_t Size) {
    static const char* const kWords[] = {"alpha", "x",     "begin",  "end", "Total_2",         "if", "then", "counter",
                                         "i",     "Value", "result", "n",   "\xE8\xF2\xEE\xE3"};
    std::mt19937 random(11);
    std::string text;
    text.reserve(Size + 64);
    while (text.size() < Size) {
        if (random() % 4 == 0) text += std::to_string(random() % 1000);
        else text += kWords[random() % std::size(kWords)];
        text += random() % 10 == 0 ? "\r\n" : " ";
    }
    return text;
}

// Expressions as typed: short names, numbers and operators, spaced.
std::string ExpressionText(size_t Size) {
    static const char* const kOperands[] = {"a", "b", "count", "x1", "12", "3.5", "total", "(c - 1)"};
    static const char* const kOperators[] = {" + ", " - ", " * ", " / ", " <> ", " >= ", " = "};
    std::mt19937 random(13);
    std::string text;
    text.reserve(Size + 64);
    while (text.size() < Size) {
        text += "x := ";
        for (int terms = 1 + static_cast<int>(random() % 5); terms > 0; --terms) {
            text += kOperands[random() % std::size(kOperands)];
            text += kOperators[random() % std::size(kOperators)];
        }
        text += "y;\r\n";
    }
    return text;
}

// Long comments and strings with a few words between them.
std::string CommentAndStringText(size_t Size) {
    std::mt19937 random(17);
    std::string text;
    text.reserve(Size + 64);
    while (text.size() < Size) {
        switch (random() % 3) {
            case 0: text += "// a comment that explains the next statement at length\r\n"; break;
            case 1: text += "Show('a message of some length, with ''quotes'' inside');\r\n"; break;
            default: text += "s := 'a string' + name;\r\n"; break;
        }
    }
    return text;
}

// The kinds of text, 10 MB each, made once.
enum TTextKind { tkMixed, tkWordDense, tkExpression, tkCommentsAndStrings };
const char* const kKindNames[] = {"mixed", "word_dense", "expression", "comments_and_strings"};

const std::string& Text10MB(int Kind = tkMixed) {
    static const std::string texts[] = {MixedText(10 << 20), WordDenseText(10 << 20), ExpressionText(10 << 20),
                                        CommentAndStringText(10 << 20)};
    return texts[Kind];
}

// Reads the whole of Text word by word at every iteration; the bytes and
// the words per iteration are the figures.
void ReadAllWords(benchmark::State& state, const std::string& text) {
    TOrbSimpleParser scanner(nullptr);
    TWordType type;
    std::string word;
    int64_t words = 0;
    for (auto _ : state) {
        int position = 1;
        while (scanner.GetWord(text, position, type, word)) ++words;
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["words"] = static_cast<double>(words) / static_cast<double>(state.iterations());
}

void BM_GetWord(benchmark::State& state) {
    ReadAllWords(state, Text10MB(static_cast<int>(state.range(0))));
    state.SetLabel(kKindNames[state.range(0)]);
}
BENCHMARK(BM_GetWord)->DenseRange(tkMixed, tkCommentsAndStrings)->Unit(benchmark::kMillisecond);

// The same reading under UTF-8, of names in several scripts and of ASCII
// ones: the characters of several bytes go through the out-of-line path.
void BM_GetWordUtf8(benchmark::State& state) {
    const orb::TCodePageScope utf8(65001);
    static const std::string text = [] {
        const std::string line = "площадь_1 := größe * 2 + πr^2 // комментарий ≈\r\nvalue_x = alpha1 + 3.25\r\n";
        std::string t;
        while (t.size() < (10u << 20)) t += line;
        return t;
    }();
    ReadAllWords(state, text);
}
BENCHMARK(BM_GetWordUtf8)->Unit(benchmark::kMillisecond);

// Classifies every byte through one table and counts the starts of runs of
// non-blank classes: the work of a scanner without words, strings or symbols.
void BM_ByteClassLoop(benchmark::State& state) {
    const std::string& text = Text10MB(static_cast<int>(state.range(0)));
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c)
        classes[c] = c == ' ' || c == '\r' || c == '\n' || c == 8 ? 0 : std::isalnum(c) || c >= 192 ? 1 : 2;
    int64_t runs = 0;
    for (auto _ : state) {
        uint8_t previous = 0;
        for (const char c : text) {
            const uint8_t cls = classes[static_cast<unsigned char>(c)];
            runs += cls != 0 && cls != previous;
            previous = cls;
        }
        benchmark::DoNotOptimize(runs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetLabel(kKindNames[state.range(0)]);
}
BENCHMARK(BM_ByteClassLoop)->DenseRange(tkMixed, tkCommentsAndStrings)->Unit(benchmark::kMillisecond);

// ReplaceAll on a text with a match every eight bytes: time must grow with
// the length, not with its square (throughput stays flat over the range).
void BM_ReplaceAll(benchmark::State& state, bool IgnoreCase) {
    std::string text;
    while (text.size() < static_cast<size_t>(state.range(0))) text += "abc\r\nxyz";
    for (auto _ : state) benchmark::DoNotOptimize(ReplaceAll(text, "\r", "{^CR}", IgnoreCase));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_ReplaceAll, exact, false)->RangeMultiplier(4)->Range(1 << 14, 1 << 22)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_ReplaceAll, ignoring_case, true)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 22)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
