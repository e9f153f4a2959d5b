// The window never loses the functions the user typed: an INI file it could
// not read is told of at the start and never overwritten, and functions that
// cannot be saved go to a recovery file that the error box names; only when
// that fails too are they lost, and the box says so.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QTest>

#include "app/Unit1.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/UiTestSupport.h"

namespace orb {
namespace {

using orbtest::ReadFile;
using orbtest::TempFolder;
using orbtest::WriteFile;

const std::string kMemo = "f= var1*2\r\ng= f(3)";
const std::string kSaved = "f= var1*2\ng= f(3)\n";  // as the recovery file keeps it

class RecoveryTest : public testing::UiTest {
protected:
    // Opens the window, types the functions and closes it as the user would.
    // NoIniFile: as where no configuration folder is known.
    void OpenTypeAndClose(const std::string& Memo, bool NoIniFile = false) {
        std::unique_ptr<TForm1> form(MakeForm<TForm1>(nullptr));
        if (NoIniFile) form->CfgStorage->IniFileName.clear();
        ShowActive(form.get());
        form->MemoUDF->SetText(Memo);
        form->Close();
        Application->ProcessMessages();
        EXPECT_FALSE(form->Showing());
    }
    // The one recovery file; its mode must be private.
    std::string RecoveryFileText() {
        const std::filesystem::path folder = Dir.Path / "state/orbcalc";
        std::string found;
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            ++count;
            found = entry.path();
        }
        EXPECT_EQ(count, 1);
        struct stat st {};
        EXPECT_EQ(stat(found.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        return ReadFile(found);
    }
    std::string RecoveryPathInBox(const std::string& Box) {
        const std::string marker = "Your text was saved to ";
        const size_t at = Box.find(marker);
        if (at == std::string::npos) return "";
        return Box.substr(at + marker.size(), Box.size() - at - marker.size() - 1);
    }

    TempFolder Dir;
    orbtest::ScopedEnv Config{"XDG_CONFIG_HOME", Dir.Path.string()};
    orbtest::ScopedEnv State{"XDG_STATE_HOME", (Dir.Path / "state").string()};
    std::string Ini = Dir / "OrbCalc.ini";
};

// A FIFO stands for any file that cannot be read (root reads every plain file).
TEST_F(RecoveryTest, UnreadableIniIsToldAtStartAndNeverOverwritten) {
    ASSERT_EQ(mkfifo(Ini.c_str(), 0600), 0);
    OpenTypeAndClose(kMemo);
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0].Text, "Cannot read " + Ini +
                                 ": Not a regular file.\nThe user-defined functions kept there are not loaded, and "
                                 "the file will not be overwritten when the window closes.");
    const std::string expected = Ini +
                                 " could not be read (Not a regular file), so it was left as it was.\n"
                                 "Your text was saved to ";
    EXPECT_EQ(Boxes[1].Text.substr(0, expected.size()), expected);
    EXPECT_EQ(Boxes[1].Kind, mbError);
    EXPECT_EQ(ReadFile(RecoveryPathInBox(Boxes[1].Text)), kSaved);
    EXPECT_EQ(RecoveryFileText(), kSaved);
    EXPECT_TRUE(std::filesystem::is_fifo(Ini));
}

TEST_F(RecoveryTest, UnreadableIniWithNothingTypedNeedsNoRecovery) {
    std::filesystem::create_directory(Ini);
    OpenTypeAndClose("");
    ASSERT_EQ(Boxes.size(), 1u);  // the warning at the start
    EXPECT_TRUE(Boxes[0].Text.starts_with("Cannot read " + Ini + ": Is a directory.\n")) << Boxes[0].Text;
    EXPECT_FALSE(std::filesystem::exists(Dir.Path / "state"));
}

// The INI file is a link to a folder that is gone: read as missing, written
// never. Each close keeps the functions in a new recovery file.
TEST_F(RecoveryTest, FailedSaveKeepsTheFunctionsInARecoveryFile) {
    std::filesystem::create_symlink(Dir / "gone/OrbCalc.ini", Ini);
    OpenTypeAndClose(kMemo);
    ASSERT_EQ(Boxes.size(), 1u);
    const std::string expected = "Unable to write to " + Ini + ": No such file or directory.\nYour text was saved to ";
    EXPECT_EQ(Boxes[0].Text.substr(0, expected.size()), expected);
    EXPECT_EQ(RecoveryFileText(), kSaved);
    OpenTypeAndClose(kMemo + "\r\nh= 1");
    ASSERT_EQ(Boxes.size(), 2u);
    const std::string second = RecoveryPathInBox(Boxes[1].Text);
    EXPECT_NE(second, RecoveryPathInBox(Boxes[0].Text));
    EXPECT_EQ(ReadFile(second), kSaved + "h= 1\n");
}

// The box names the file that failed with its own error; without an INI
// file at all, the window says so when it opens and keeps the functions too.
TEST_F(RecoveryTest, TheBoxNamesWhatFailedAndTheFunctionsAreKept) {
    const std::string noFolder =
        "No configuration folder is known (XDG_CONFIG_HOME and HOME are not set, and the user "
        "has no home folder)";
    const struct {
        const char* What;
        bool NoIniFile;
        std::vector<std::string> Boxes;  // the last one followed by the recovery file's path and "."
    } cases[] = {
        {"a folder in the lock's place",
         false,
         {"Unable to write to " + Ini + ": cannot open the lock " + (Dir / ".OrbCalc.ini.lock") +
          ": Is a directory.\nYour text was saved to "}},
        {"no configuration folder",
         true,
         {noFolder + ".\nThe user-defined functions are not loaded, and when the window closes they are kept in a "
                     "recovery file where one can be written.",
          noFolder + ", so the user-defined functions were not saved.\nYour text was saved to "}},
    };
    std::filesystem::create_directory(Dir / ".OrbCalc.ini.lock");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Boxes.clear();
        OpenTypeAndClose(kMemo, c.NoIniFile);
        ASSERT_EQ(Boxes.size(), c.Boxes.size());
        for (size_t i = 0; i + 1 < Boxes.size(); ++i) EXPECT_EQ(Boxes[i].Text, c.Boxes[i]);
        EXPECT_EQ(Boxes.back().Text.substr(0, c.Boxes.back().size()), c.Boxes.back());
        EXPECT_EQ(ReadFile(RecoveryPathInBox(Boxes.back().Text)), kSaved);
        EXPECT_FALSE(std::filesystem::exists(Ini));
    }
}

TEST_F(RecoveryTest, WhenTheRecoveryFileFailsTooTheBoxSaysTheTextIsLost) {
    std::filesystem::create_symlink(Dir / "gone/OrbCalc.ini", Ini);
    WriteFile(Dir / "plain", "");
    orbtest::ScopedEnv state("XDG_STATE_HOME", Dir / "plain");
    OpenTypeAndClose(kMemo);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text,
              "Unable to write to " + Ini +
                  ": No such file or directory.\nIt could not be saved elsewhere either (cannot write to " +
                  (Dir / "plain/orbcalc") + ": Not a directory): your text is lost.");
}

// Two windows on one INI file, as two programs would be: each save writes
// its own changes and keeps what the other saved meanwhile. Where both
// changed one function, the later save's line wins and the earlier one's is
// kept in a recovery file that the box names.
TEST_F(RecoveryTest, TwoWindowsSavingKeepEachOthersFunctions) {
    WriteFile(Ini, "[Root]\nUDFList=\"f= 1{^CR}{^LN}g= 2\"\n");
    const auto openBoth = [this] {
        std::vector<std::unique_ptr<TForm1>> forms;
        for (int i = 0; i < 2; ++i) {
            forms.emplace_back(MakeForm<TForm1>(nullptr));
            ShowActive(forms.back().get());
        }
        return forms;
    };
    auto forms = openBoth();
    forms[0]->MemoUDF->SetText("f= 1\r\ng= 2\r\na= 3");
    forms[1]->MemoUDF->SetText("g= 2\r\nb= 4");
    for (auto& form : forms) form->Close();
    EXPECT_EQ(ReadFile(Ini), "[Root]\nUDFList=\"g= 2{^CR}{^LN}a= 3{^CR}{^LN}b= 4\"\n");
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text;

    forms = openBoth();
    forms[0]->MemoUDF->SetText("g= 20\r\na= 3\r\nb= 4");
    forms[1]->MemoUDF->SetText("g= 21\r\na= 3\r\nb= 40");
    for (auto& form : forms) form->Close();
    EXPECT_EQ(ReadFile(Ini), "[Root]\nUDFList=\"g= 21{^CR}{^LN}a= 3{^CR}{^LN}b= 40\"\n");
    ASSERT_EQ(Boxes.size(), 1u);
    const std::string told = "Another program saved other lines for the same user-defined functions to " + Ini +
                             " meanwhile. This window's lines were saved; the other program's lines were saved to ";
    EXPECT_EQ(Boxes[0].Text.substr(0, told.size()), told);
    EXPECT_EQ(RecoveryFileText(), "g= 20\n");
}

// The other window's line cannot be kept: then nothing is written, and the
// box says why and what became of this window's lines.
TEST_F(RecoveryTest, ASaveThatCannotKeepTheOthersLinesWritesNothing) {
    WriteFile(Ini, "[Root]\nUDFList=\"f= 1\"\n");
    WriteFile(Dir / "plain", "");
    orbtest::ScopedEnv state("XDG_STATE_HOME", Dir / "plain");
    std::unique_ptr<TForm1> first(MakeForm<TForm1>(nullptr)), second(MakeForm<TForm1>(nullptr));
    ShowActive(first.get());
    ShowActive(second.get());
    first->MemoUDF->SetText("f= 2");
    second->MemoUDF->SetText("f= 3");
    first->Close();
    second->Close();
    EXPECT_EQ(ReadFile(Ini), "[Root]\nUDFList=\"f= 2\"\n");
    ASSERT_EQ(Boxes.size(), 1u);
    const std::string cannot = "cannot write to " + (Dir / "plain/orbcalc") + ": Not a directory";
    EXPECT_EQ(Boxes[0].Text, "Another program saved other lines for the same user-defined functions to " + Ini +
                                 " meanwhile, and they could not be kept (" + cannot + "), so " + Ini +
                                 " was left as it was.\nIt could not be saved elsewhere either (" + cannot +
                                 "): your text is lost.");
}

// An allocation that fails in an event shows a plain message, and the window
// goes on working.
TEST_F(RecoveryTest, OutOfMemoryInAnEventShowsAPlainMessage) {
    std::unique_ptr<TForm1> form(MakeForm<TForm1>(nullptr));
    ShowActive(form.get());
    form->Button1->OnClick = [](TObject*) { throw std::bad_alloc(); };
    QTest::mouseClick(form->Button1->Widget(), Qt::LeftButton);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Out of memory: the last action could not be completed. The window goes on as before it.");
    form->Memo1->SetText("1+2");
    QTest::mouseClick(form->Button4->Widget(), Qt::LeftButton);
    EXPECT_EQ(form->Memo2->Text(), "3");
    form->Close();
}

}  // namespace
}  // namespace orb
