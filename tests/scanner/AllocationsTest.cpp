// GetWord allocates nothing of its own: once the caller's word has room,
// scanning any number of words takes no memory from the heap.
// The replaced global operators pair malloc with free by design; GCC cannot
// see that through inlined test-framework code and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "orbcalc/scanner/OrbSmpPrs.h"

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The nothrow form too (a stable sort's buffer takes it), so that every
// plain delete meets memory of this malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++gAllocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace orb {
namespace {

TEST(GetWord, AllocatesNothingBeyondTheWord) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text +=
            "a_rather_long_identifier_of_forty_chars_ := 12.5 * (beta_2 - 'it''s' <> x) // a comment\r\n\t'' 1.x \x96 "
            "a.b <= c;\r\n";
    for (bool skip : {true, false}) {
        TOrbSimpleParser scanner(nullptr);
        scanner.SkipComments = skip;
        std::string word;
        word.reserve(64);  // longer than any word of the text
        TWordType type;
        int position = 1, words = 0;
        const long before = gAllocations.load();
        while (scanner.GetWord(text, position, type, word)) ++words;
        EXPECT_EQ(gAllocations.load() - before, 0) << "skip comments: " << skip;
        EXPECT_GT(words, 20000);
    }
}

}  // namespace
}  // namespace orb
