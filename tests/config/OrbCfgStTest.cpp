/*
 * Tests for TOrbCfgStorage, which keeps named text values in an INI file and builds Boolean and
 * integer reads and writes on top of its two text operations. A parameter name splits at its first
 * dot into section and key, with section "Root" when there is no dot. Each fixture points the
 * storage at a fresh temporary folder, so every test starts without a file. The tests also cover
 * long multi-line memos passed through EncodeText and DecodeText, write failures raised as
 * EIniFileException, a bare file name placed under XDG_CONFIG_HOME, and OnLoaded firing once
 * loading has ended.
 */
#include "orbcalc/config/OrbCfgSt.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "orbcalc/platform/IniFiles.h"
#include "orbcalc/platform/SysUtils.h"
#include "tests/support/TempFolder.h"
#include "orbcalc/text/OrbTools.h"

using namespace orb;
using orbtest::ReadFile;
using orbtest::TempFolder;
using orbtest::WriteFile;

namespace {

class CfgStorageTest : public ::testing::Test {
protected:
    CfgStorageTest() { Storage.IniFileName = Dir / "OrbCalc.ini"; }

    // Reads through the storage into a string that starts as "<unchanged>", so a test can tell an
    // absent value (read back as "") from a read that never touched its argument.
    std::string Stored(const std::string& Param) {
        std::string value = "<unchanged>";
        Storage.ReadValue(Param, value);
        return value;
    }

    TempFolder Dir;
    TOrbCfgStorage Storage{nullptr};
};

TEST_F(CfgStorageTest, WriteValueCreatesAndThenReplacesTheKey) {
    Storage.WriteValue("UDFList", "\"a\"");
    // The value is written as given, quotes included, under [Root] because "UDFList" has no dot;
    // the second write replaces the line instead of adding one.
    EXPECT_EQ(ReadFile(Storage.IniFileName), "[Root]\nUDFList=\"a\"\n");
    Storage.WriteValue("UDFList", "\"b\"");
    EXPECT_EQ(ReadFile(Storage.IniFileName), "[Root]\nUDFList=\"b\"\n");
    // The lowercase name still finds "UDFList", so keys are matched without regard to case.
    EXPECT_EQ(Stored("udflist"), "\"b\"");
}

// Traced splits: "A.B.C" gives section "A" and key "B.C", ".K" gives an empty section, and ""
// falls back to section "Root" with an empty key.
TEST_F(CfgStorageTest, ParameterNamesSplitAtTheFirstDot) {
    const struct {
        std::string Param, Section, Key;
    } cases[] = {
        {"UDFList", "Root", "UDFList"},
        {"S.K", "S", "K"},
        {"A.B.C", "A", "B.C"},
        {".K", "", "K"},
        {"S.", "S", ""},
        {"", "Root", ""},
    };
    for (const auto& c : cases) {
        Storage.WriteValue(c.Param, "v:" + c.Param);
        // Reads the file with TIniFile directly, so the split is checked in the file itself and
        // not only through a round trip.
        EXPECT_EQ(TIniFile(Storage.IniFileName).ReadString(c.Section, c.Key, "<none>"), "v:" + c.Param) << c.Param;
        EXPECT_EQ(Stored(c.Param), "v:" + c.Param);
    }
    EXPECT_EQ(Storage.Params.Count(), 0);  // undeclared parameters work all the same
}

TEST_F(CfgStorageTest, AbsentParametersReadAsEmptyFalseAndZero) {
    // The first pass has no file at all; the second has a file that holds only "Other.K", which
    // shows that "K" in "Root" is a separate key.
    for (const bool fileExists : {false, true}) {
        if (fileExists) Storage.WriteValue("Other.K", "1");
        EXPECT_EQ(Stored("K"), "");
        EXPECT_EQ(Stored("Other.Missing"), "");
        EXPECT_FALSE(Storage.ReadBool("K"));
        EXPECT_EQ(Storage.ReadInteger("K"), 0);
    }
}

TEST_F(CfgStorageTest, BooleansAreTheTextOneOrZero) {
    Storage.WriteBool("B", true);
    EXPECT_EQ(Stored("B"), "1");
    EXPECT_TRUE(Storage.ReadBool("B"));
    Storage.WriteBool("B", false);
    EXPECT_EQ(Stored("B"), "0");
    EXPECT_FALSE(Storage.ReadBool("B"));
    // Only the exact text "1" reads true; "01", " 1" and "-1" all read false, so the text is
    // compared and never parsed as a number.
    for (const char* text : {"0", "", "true", "yes", "TRUE", " 1", "1 ", "01", "-1"}) {
        Storage.WriteValue("B", text);
        EXPECT_FALSE(Storage.ReadBool("B")) << text;
    }
}

TEST_F(CfgStorageTest, IntegersAreDecimalText) {
    // Both int32 extremes must round-trip through IntToStr and ReadInteger.
    for (const int32_t n : {0, 7, -42, INT32_MAX, INT32_MIN}) {
        Storage.WriteInteger("I", n);
        EXPECT_EQ(Stored("I"), IntToStr(n));
        EXPECT_EQ(Storage.ReadInteger("I"), n);
    }
    // Any text that is not wholly a decimal int32 reads 0: "12abc" has trailing letters,
    // "2147483648" is INT32_MAX + 1, and "1.5" has a fraction.
    const std::map<std::string, int32_t> texts = {{"12", 12}, {"-5", -5},        {"12abc", 0}, {"", 0},
                                                  {"abc", 0}, {"2147483648", 0}, {"1.5", 0}};
    for (const auto& [text, expected] : texts) {
        Storage.WriteValue("I", text);
        EXPECT_EQ(Storage.ReadInteger("I"), expected) << text;
    }
}

// Long functions memos survive a save and a load whole, however long.
TEST_F(CfgStorageTest, LongMemoSurvivesSaveAndLoad) {
    std::string memo;
    // Lines with CR LF, quotes and braces are appended until there are at least 100000 characters,
    // and the resize below can cut the last line in half.
    for (int line = 0; memo.size() < 100000; ++line)
        memo += "f" + std::to_string(line) + "= var1 * " + std::to_string(line) + " + \"q\" {x}\r\n";
    memo.resize(100000);
    Storage.WriteValue("UDFList", EncodeText(memo));
    std::string loaded;
    Storage.ReadValue("UDFList", loaded);
    EXPECT_EQ(DecodeText(loaded), memo);
}

// Memos saved in the one-line form and loaded back come back as typed, also
// when they hold the form's markers themselves; a file written before the
// escaped form existed reads as it always has.
TEST_F(CfgStorageTest, MemosWithMarkersComeBackAsTyped) {
    const std::string memos[] = {
        "s1= 'a{^CR}{^LN}b'\r\ns2= 'c'",
        "s1= '{^LB}'\r\n",
        "div= var1 / var2\r\n",
    };
    for (const std::string& memo : memos) {
        Storage.WriteValue("UDFList", EncodeText(memo));
        EXPECT_EQ(DecodeText(Stored("UDFList")), memo);
    }
    // A file written by hand whose markers decode to CR LF, while the literal "{^LB}" passes
    // through untouched.
    WriteFile(Storage.IniFileName, "[Root]\nUDFList=\"f= 1{^CR}{^LN}g= '{^LB}'\"\n");
    EXPECT_EQ(DecodeText(Stored("UDFList")), "f= 1\r\ng= '{^LB}'");
}

TEST_F(CfgStorageTest, WriteErrorsReachTheCallerAndReadsGiveEmpty) {
    // Because "plain" is an ordinary file, the path "plain/OrbCalc.ini" cannot be created, and the
    // system reason "Not a directory" is appended to the message.
    WriteFile(Dir / "plain", "data");
    Storage.IniFileName = Dir / "plain/OrbCalc.ini";
    const std::string message = "Unable to write to " + Storage.IniFileName + ": Not a directory";
    const auto expectRaised = [&](auto Write) {
        try {
            Write();
            ADD_FAILURE() << "no error";
        } catch (const EIniFileException& e) {
            EXPECT_STREQ(e.what(), message.c_str());
        }
    };
    expectRaised([&] { Storage.WriteValue("K", "v"); });
    expectRaised([&] { Storage.WriteBool("K", true); });
    expectRaised([&] { Storage.WriteInteger("K", 1); });
    // After the failed writes, reads return empty text and 0 instead of throwing, and the file
    // standing in the way is left unchanged.
    EXPECT_EQ(Stored("K"), "");
    EXPECT_EQ(Storage.ReadInteger("K"), 0);
    EXPECT_EQ(ReadFile(Dir / "plain"), "data");
}

TEST_F(CfgStorageTest, BareFileNameGoesToTheUserConfigFolder) {
    // The variable is set only for this test's scope, and a name without a folder is resolved
    // under it.
    orbtest::ScopedEnv xdg("XDG_CONFIG_HOME", Dir / "cfg");
    Storage.IniFileName = "OrbCalc.ini";
    Storage.WriteValue("UDFList", "\"x\"");
    EXPECT_EQ(ReadFile(Dir / "cfg/OrbCalc.ini"), "[Root]\nUDFList=\"x\"\n");
}

TEST_F(CfgStorageTest, OtherStorageTypesDoNothing) {
    // With storage type 1, a write creates no file and a read leaves its argument as it was.
    Storage.StorageType = static_cast<TOrbCfgStorageType>(1);
    Storage.WriteValue("K", "v");
    EXPECT_EQ(Stored("K"), "<unchanged>");
    EXPECT_EQ(ReadFile(Storage.IniFileName), "");
}

// The Boolean and integer operations go through the two text operations, so
// a descendant that replaces those changes all six.
class MemoryStorage : public TOrbCfgStorage {
public:
    using TOrbCfgStorage::TOrbCfgStorage;
    void WriteValue(const std::string& Param, const std::string& Value) override { Values[Param] = Value; }
    void ReadValue(const std::string& Param, std::string& Value) override {
        // The failing parameter shows how each derived read treats an error from ReadValue.
        if (Param == "boom") throw Exception("read failed");
        Value = Values[Param];
    }
    std::map<std::string, std::string> Values;
};

TEST(CfgStorageDescendant, ReplacesAllSixThroughTheTextOperations) {
    MemoryStorage storage(nullptr);
    storage.WriteBool("B", true);
    storage.WriteInteger("I", -3);
    EXPECT_EQ(storage.Values["B"], "1");
    EXPECT_EQ(storage.Values["I"], "-3");
    EXPECT_TRUE(storage.ReadBool("B"));
    EXPECT_EQ(storage.ReadInteger("I"), -3);
    // ReadInteger turns the exception into 0, while ReadBool lets the same exception propagate.
    EXPECT_EQ(storage.ReadInteger("boom"), 0);  // errors while reading give 0
    EXPECT_THROW(storage.ReadBool("boom"), Exception);
}

TEST(CfgStorageLoaded, FiresOnLoadedAfterLoadingEnds) {
    TComponent form(nullptr);
    // The form owns the storage and frees it, so the pointer is never deleted here.
    auto* storage = new TOrbCfgStorage(&form);
    storage->BeginLoading();
    int fired = 0;
    storage->OnLoaded = [&](TObject* Sender) {
        EXPECT_EQ(Sender, storage);
        // Loaded must clear the loading state before it calls OnLoaded.
        EXPECT_FALSE(storage->IsLoading());
        ++fired;
    };
    storage->Loaded();
    EXPECT_EQ(fired, 1);
    TOrbCfgStorage silent(nullptr);
    silent.BeginLoading();
    silent.Loaded();  // no handler assigned
    EXPECT_FALSE(silent.IsLoading());
}

}  // namespace
