/*
 * Compares the platform's letter, word-character and case-folding tables with the Unicode
 * Character Database files installed on the system, and checks how the UTF-8 code page compares
 * names and converts text. Categories and Foldings parse those files into maps keyed by code
 * point. The large test walks every code point from 0 to 0x10FFFF, derives the expected answers
 * from the category and the simple folding, and stops after ten mismatches. The UTF-8 tests hold a
 * TCodePageScope for code page 65001 while they run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/platform/Unicode.h"

namespace orb {
namespace {

const char* const kUnicodeData = "/usr/share/unicode/UnicodeData.txt";
const char* const kCaseFolding = "/usr/share/unicode/CaseFolding.txt";

// Splits on ';' with getline, so empty fields between two semicolons are kept, but nothing follows
// the last semicolon.
std::vector<std::string> Fields(const std::string& Line) {
    std::vector<std::string> fields;
    std::stringstream in(Line);
    for (std::string field; std::getline(in, field, ';');) fields.push_back(field);
    return fields;
}

// The general category of every code point that UnicodeData.txt assigns,
// its "First>"/"Last>" ranges filled in.
std::map<char32_t, std::string> Categories(std::ifstream& In) {
    std::map<char32_t, std::string> categories;
    char32_t first = 0;
    for (std::string line; std::getline(In, line);) {
        const std::vector<std::string> f = Fields(line);
        // Field 0 is the code point in hex and field 2 the general category.
        const auto u = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
        // A "First>" line only records where a range starts; the matching "Last>" line then fills
        // every code point from there up to its own, inclusive, with its category.
        if (f[1].ends_with(", First>")) first = u;
        else if (f[1].ends_with(", Last>"))
            for (char32_t v = first; v <= u; ++v) categories[v] = f[2];
        else categories[u] = f[2];
    }
    return categories;
}

// The simple case folding, status C and S.
std::map<char32_t, char32_t> Foldings(std::ifstream& In) {
    std::map<char32_t, char32_t> foldings;
    for (std::string line; std::getline(In, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = Fields(line);
        // The status field keeps the blank that follows the semicolon, hence " C" and " S"; the
        // full (F) and Turkic (T) foldings are skipped, so each code point folds to exactly one
        // code point.
        if (f[1] == " C" || f[1] == " S")
            foldings[static_cast<char32_t>(std::stoul(f[0], nullptr, 16))] =
                static_cast<char32_t>(std::stoul(f[2], nullptr, 16));
    }
    return foldings;
}

// The system's files are the reference; CI installs them (unicode-data), so
// there their absence fails the test rather than skipping it.
bool Opened(std::ifstream& In, const char* Path) {
    In.open(Path);
    return In.is_open();
}

TEST(UnicodeTables, AgreeWithTheSystemsUnicodeDataForEveryCodePoint) {
    std::ifstream data, folding;
    // If either file is missing, the test fails when the CI variable is set and is skipped
    // otherwise.
    if (!Opened(data, kUnicodeData) || !Opened(folding, kCaseFolding)) {
        if (std::getenv("CI")) FAIL() << "The package unicode-data is missing (" << kUnicodeData << ")";
        GTEST_SKIP() << "The package unicode-data is not installed";
    }
    const std::map<char32_t, std::string> categories = Categories(data);
    const std::map<char32_t, char32_t> foldings = Foldings(folding);
    // These lower bounds stop an empty or truncated file from passing with almost nothing checked.
    ASSERT_GT(categories.size(), 100000u);
    ASSERT_GT(foldings.size(), 1000u);
    int wrong = 0;
    // The wrong counter caps the output at ten failures instead of possibly more than a million.
    for (char32_t u = 0; u <= 0x10FFFF && wrong < 10; ++u) {
        const auto c = categories.find(u);
        // Code points that the file does not list count as unassigned (Cn), which makes them
        // neither letters nor word characters.
        const std::string category = c == categories.end() ? "Cn" : c->second;
        const bool letter = category[0] == 'L';
        // Word characters are letters, marks of any M category and decimal digits (Nd); other
        // number categories such as Nl are excluded.
        const bool word = letter || category[0] == 'M' || category == "Nd";
        const auto f = foldings.find(u);
        // A code point without a C or S folding must fold to itself.
        const char32_t folded = f == foldings.end() ? u : f->second;
        if (IsLetterChar(u) != letter || IsWordChar(u) != word || FoldChar(u) != folded) {
            ++wrong;
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(u) << " " << category;
        }
    }
}

TEST(Utf8CodePage, ComparesNamesBySimpleCaseFolding) {
    TCodePageScope utf8(65001);
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    };
    const Case cases[] = {
        {"ΣΑΣ", "σας", true},
        {"größe", "GRÖẞE", true},    // capital sharp s folds simply
        {"größe", "GRÖSSE", false},  // only the full folding makes ß two letters
        {"\u212A", "k", true},
        {"x\u212Ay", "XKY", true},  // Kelvin sign: three bytes, one
        {"площадь", "ПЛОЩАДЬ", true},
        {"площадь", "ПЛОЩАДИ", false},
        {"Straße", "Strasse", false},
        {"if", "IF", true},
        {"\xFF", "\xFF", true},
        {"\xFF", "\xFE", false},  // bytes that are no UTF-8 compare as bytes
        {"İ", "i", false},
        {"ſ", "S", true},
    };
    // Each pair is checked in both orders and through FoldCase equality, so SameText must be
    // symmetric and agree with comparing folded copies.
    for (const Case& c : cases) {
        EXPECT_EQ(SameText(c.A, c.B), c.Same) << c.A << " " << c.B;
        EXPECT_EQ(SameText(c.B, c.A), c.Same) << c.B << " " << c.A;
        EXPECT_EQ(FoldCase(c.A) == FoldCase(c.B), c.Same) << c.A << " " << c.B;
    }
    // Upper case changes ASCII only, keeping the length.
    EXPECT_EQ(AnsiUpperCase("größe x"), "GRößE X");
}

TEST(Utf8CodePage, TakesWellFormedTextAsItIsAndRefusesTheRest) {
    TCodePageScope utf8(65001);
    std::string text;
    TCodePageFault fault;
    // Well-formed UTF-8 passes through unchanged in both directions under code page 65001.
    EXPECT_TRUE(TryUtf8ToCodePage("π = 3,14 — ≈ 中", text, fault));
    EXPECT_EQ(text, "π = 3,14 — ≈ 中");
    EXPECT_EQ(CodePageToUtf8(text), text);
    EXPECT_FALSE(TryUtf8ToCodePage("ab\nπ\xC3(", text, fault));
    EXPECT_EQ(FaultMessage(fault, "f.txt"),
              "f.txt, line 2, column 2: the byte 0xC3 is not valid UTF-8; texts are read as UTF-8.");
    // The constructor itself throws for 65000, so no scope ever exists for a refused code page.
    EXPECT_THROW(TCodePageScope(65000), std::invalid_argument);
}

}  // namespace
}  // namespace orb
