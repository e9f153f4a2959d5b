// The window in the code page of the user's language: functions with the
// language's letters are defined, calculated and kept in the INI file in
// UTF-8; a character the code page lacks is refused with a box when
// calculating or saving, and then the INI file is left alone and the
// functions are kept in a recovery file; an older file whose letters the
// code page lacks is shown as it is, never garbled.
#include "app/Unit1.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QPlainTextEdit>
#include <QTest>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/SysUtils.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/UiTestSupport.h"

namespace orb {
namespace {

using orbtest::ReadFile;
using orbtest::TempFolder;
using orbtest::WriteFile;

class WindowCodePageTest : public testing::UiTest {
protected:
    void TearDown() override {
        Form.reset();
        UiTest::TearDown();
    }
    void Open() {
        Form.reset();
        Form.reset(MakeForm<TForm1>(nullptr));
        ShowActive(Form.get());
    }
    void Close() {
        Form->Close();
        Form.reset();
    }
    // Types Utf8 into a box as the user would.
    static void Type(TMemo* Box, const std::string& Utf8) {
        static_cast<QPlainTextEdit*>(Box->Widget())->setPlainText(QString::fromStdString(Utf8));
    }
    // The box's text in UTF-8, as the user sees it.
    static std::string Shown(TMemo* Box) {
        return static_cast<QPlainTextEdit*>(Box->Widget())->toPlainText().toStdString();
    }
    void Calculate(const std::string& Utf8) {
        Type(Form->Memo1, Utf8);
        QTest::mouseClick(Form->Button4->Widget(), Qt::LeftButton);
    }
    std::string Ini() { return ReadFile(Dir / "OrbCalc.ini"); }
    // The text of the recovery file that Box names at its end.
    static std::string RecoveryFileOf(const std::string& Box) {
        const std::string marker = "\nYour text was saved to ";
        const size_t at = Box.rfind(marker);
        if (at == std::string::npos || !Box.ends_with(".")) return "(no recovery file named)";
        return ReadFile(Box.substr(at + marker.size(), Box.size() - at - marker.size() - 1));
    }

    TempFolder Dir;
    orbtest::ScopedEnv Config{"XDG_CONFIG_HOME", Dir.Path.string()};
    orbtest::ScopedEnv State{"XDG_STATE_HOME", (Dir.Path / "state").string()};
    std::unique_ptr<TForm1> Form;
};

TEST_F(WindowCodePageTest, FunctionsInTheLanguagesLettersRoundTrip) {
    struct Case {
        int CodePage;
        const char* Functions;
        const char* Expression;
        const char* Shown;
    };
    const Case cases[] = {
        {1250, "Łódź= var1 + ' żółć'", "łÓDŹ('Ś')", "Ś żółć"},
        {1251, "Ёлка= var1 + ' ґанок'", "ёЛКА('Ї')", "Ї ґанок"},
        {1252, "größe= var1 + ' café'", "GRÖßE('Ÿ')", "Ÿ café"},
        {1253, "σοφός= var1 + ' άλφα'", "ΣΟΦΌΣ('ς')", "ς άλφα"},
        {1254, "ığdır= var1 + ' şöyle'", "IĞDIR('İ')", "İ şöyle"},
        {1257, "ūdens= var1 + ' ąčę'", "ŪDENS('õ')", "õ ąčę"},
    };
    for (const Case& c : cases) {
        TCodePageScope scope(c.CodePage);  // as the program selects it at its start
        WriteFile(Dir / "OrbCalc.ini", "");
        Open();
        Type(Form->MemoUDF, c.Functions);
        Calculate(c.Expression);
        EXPECT_EQ(Shown(Form->Memo2), c.Shown) << c.CodePage;
        Close();
        EXPECT_EQ(Ini(), "[Root]\nUDFList=\"" + std::string(c.Functions) + "\"\n") << c.CodePage;
        Open();
        EXPECT_EQ(Shown(Form->MemoUDF), c.Functions);
        Calculate(c.Expression);
        EXPECT_EQ(Shown(Form->Memo2), c.Shown) << c.CodePage;
        Close();
    }
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text;
}

TEST_F(WindowCodePageTest, ACharacterTheCodePageLacksIsRefusedAndKeptInARecoveryFile) {
    const std::string stored = "[Root]\nUDFList=\"one= 1\"\n";
    WriteFile(Dir / "OrbCalc.ini", stored);
    const std::string lacks =
        " is not in the code page Windows-1251; the code page is chosen by the language of the locale or by "
        "ORBCALC_CODEPAGE, and 1250, 1252, 1254 and 1257 have it (for example ORBCALC_CODEPAGE=1250).";
    Open();
    Calculate("1 +\n'café'");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "In the expression, line 2, column 5: the character U+00E9" + lacks);
    EXPECT_EQ(Boxes[0].Kind, mbError);
    EXPECT_EQ(Shown(Form->Memo2), "");

    // Only the calculations that call a function whose line the code page
    // cannot hold fail; a name it cannot hold is never called.
    Type(Form->MemoUDF, "one= 1\ns= 'café'\nfläche= var1 * var2\ntwo= one + 1\nS= 'later'");
    Boxes.clear();
    for (const char* expression : {"one", "two"}) {
        Calculate(expression);
        EXPECT_EQ(Shown(Form->Memo2), expression == std::string("one") ? "1" : "2");
    }
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text;
    Calculate("two + s");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "In the user defined functions, line 2, column 8: the character U+00E9" + lacks);
    EXPECT_EQ(Shown(Form->Memo2), "");

    Boxes.clear();
    Close();
    ASSERT_EQ(Boxes.size(), 1u);
    const std::string told =
        "The user defined functions are not saved; in them, line 2, column 8: the character U+00E9" + lacks +
        "\nYour text was saved to ";
    EXPECT_EQ(Boxes[0].Text.substr(0, told.size()), told);
    EXPECT_EQ(RecoveryFileOf(Boxes[0].Text), "one= 1\ns= 'café'\nfläche= var1 * var2\ntwo= one + 1\nS= 'later'\n");
    EXPECT_EQ(Ini(), stored);
}

TEST_F(WindowCodePageTest, AnOlderFileWithLettersTheCodePageLacksIsShownAsItIs) {
    // Windows-1251, as older versions wrote it: "привет= 'да'".
    const std::string legacy = "[Root]\r\nUDFList=\"\xEF\xF0\xE8\xE2\xE5\xF2= '\xE4\xE0'\"\r\n";
    WriteFile(Dir / "OrbCalc.ini", legacy);
    {
        TCodePageScope english(1252);
        Open();
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text,
                  (Dir / "OrbCalc.ini") +
                      ", line 2, column 10: the character U+043F is not in the "
                      "code page Windows-1252; the code page is chosen by the language of the locale or by "
                      "ORBCALC_CODEPAGE, and 1251 has it (for example ORBCALC_CODEPAGE=1251).");
        EXPECT_EQ(Shown(Form->MemoUDF), "привет= 'да'");
        Boxes.clear();
        Close();
        ASSERT_EQ(Boxes.size(), 1u);  // not saved, but kept
        EXPECT_EQ(RecoveryFileOf(Boxes[0].Text), "привет= 'да'\n");
        EXPECT_EQ(Ini(), legacy);
    }
    Boxes.clear();
    TCodePageScope russian(1251);
    Open();
    EXPECT_TRUE(Boxes.empty());
    Calculate("ПРИВЕТ");
    EXPECT_EQ(Shown(Form->Memo2), "да");
    Close();
    EXPECT_EQ(Ini(), "[Root]\r\nUDFList=\"привет= 'да'\"\r\n");  // now UTF-8
}

// Older versions wrote byte 0x98 for a character they lost.
TEST_F(WindowCodePageTest, ALostCharacterIsShownAndMustBeMendedBeforeSaving) {
    WriteFile(Dir / "OrbCalc.ini", "[Root]\nUDFList=\"s= 'caf\x98'\"\n");
    Open();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].Text.find("line 2, column 17: the character U+FFFD, which marks a character lost before,"),
              std::string::npos)
        << Boxes[0].Text;
    EXPECT_EQ(Shown(Form->MemoUDF), "s= 'caf\xEF\xBF\xBD'");
    Type(Form->MemoUDF, "s= 'cafe'");
    Boxes.clear();
    Close();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(Ini(), "[Root]\nUDFList=\"s= 'cafe'\"\n");
}

}  // namespace
}  // namespace orb
