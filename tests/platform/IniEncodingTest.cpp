// The INI file on disk is UTF-8; lines of older files that are not UTF-8 are
// read in the legacy code page; the values come back in the active one.
#include <gtest/gtest.h>

#include <string>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/IniFiles.h"
#include "orbcalc/platform/SysUtils.h"
#include "tests/support/TempFolder.h"

using namespace orb;
using orbtest::ReadFile;
using orbtest::ScopedEnv;
using orbtest::TempFolder;
using orbtest::WriteFile;

namespace {

// Per code page a function definition in the language's letters (UTF-8), a
// differently cased spelling of its name, and the name upper-cased.
struct LanguageCase {
    int CodePage;
    const char* Utf8;
};

const LanguageCase kLanguages[] = {
    {1250, "\"Łódź=var1 + 'zażółć gęślą jaźń'\""}, {1251, "\"Ёлка=var1 + 'Ґанок, їжак, ўсё'\""},
    {1252, "\"größe=var1 + 'café, œuvre, Ÿ'\""},   {1253, "\"σοφός=var1 + 'Άλφα, ΐ, ς'\""},
    {1254, "\"ığdır=var1 + 'İstanbul, şöyle'\""},  {1257, "\"ūdens=var1 + 'ąčęėįšųūž, õ'\""},
};

TEST(IniEncoding, ValuesAreStoredInUtf8AndReadBackUnchanged) {
    TempFolder dir;
    for (const LanguageCase& c : kLanguages) {
        TCodePageScope scope(c.CodePage);
        const std::string name = dir / "u.ini";
        WriteFile(name, "; kept\n[Root]\nUDFList=old\nOther=1\n");
        const std::string value = Utf8ToCodePage(c.Utf8);
        TIniFile(name).WriteString("Root", "UDFList", value);
        EXPECT_EQ(ReadFile(name), "; kept\n[Root]\nUDFList=" + std::string(c.Utf8) + "\nOther=1\n") << c.CodePage;
        EXPECT_EQ(TIniFile(name).ReadString("Root", "UDFList", "?"), value) << c.CodePage;
    }
}

TEST(IniEncoding, NamesOfEitherEncodingAreFoundIgnoringCase) {
    TCodePageScope scope(1252);
    TempFolder dir;
    const std::string name = dir / "n.ini";
    WriteFile(name, "[Größe]\nÄrger=utf8\n[Z]\nx\xC4=legacy\n");  // the last line is Windows-1251
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString(Utf8ToCodePage("GRÖSSE"), "k", "?"), "?");  // no sharp s capital
    EXPECT_EQ(ini.ReadString(Utf8ToCodePage("GRÖßE"), Utf8ToCodePage("ärger"), "?"), "utf8");
    // The legacy line's key is "xД", which 1252 cannot hold; its byte 0xC4
    // means Д there, not the Ä of 1252.
    EXPECT_EQ(ini.ReadString("Z", "x\xC4", "?"), "?");
    ini.WriteString(Utf8ToCodePage("größe"), Utf8ToCodePage("ÄRGER"), "new");
    EXPECT_EQ(ReadFile(name), "[Größe]\nÄrger=new\n[Z]\nx\xC4=legacy\n");
}

TEST(IniEncoding, LegacyLinesAreReadInWindows1251OrTheNamedCodePage) {
    TempFolder dir;
    const std::string name = dir / "legacy.ini";
    // "Привет" in Windows-1251 on the key's line, a UTF-8 line after it.
    WriteFile(name, "[Root]\r\nUDFList=\"s='\xCF\xF0\xE8\xE2\xE5\xF2'\"\r\nNext=\xD0\xB6\r\n");
    {
        TCodePageScope russian(1251);
        EXPECT_EQ(TIniFile(name).ReadString("Root", "UDFList", "?"), "\"s='\xCF\xF0\xE8\xE2\xE5\xF2'\"");
        EXPECT_EQ(TIniFile(name).ReadString("Root", "Next", "?"), "\xE6");
        // Writing another key leaves the legacy line byte for byte.
        TIniFile(name).WriteString("Root", "New", "\xE6");
        EXPECT_EQ(ReadFile(name),
                  "[Root]\r\nUDFList=\"s='\xCF\xF0\xE8\xE2\xE5\xF2'\"\r\nNext=\xD0\xB6\r\n"
                  "New=\xD0\xB6\r\n");
    }
    {
        // The same bytes read in Windows-1250 when ORBCALC_CODEPAGE names it.
        const ScopedEnv variable("ORBCALC_CODEPAGE", "1250");
        TCodePageScope czech(1250);
        EXPECT_EQ(CodePageToUtf8(TIniFile(name).ReadString("Root", "UDFList", "?")), "\"s='Ďđčâĺň'\"");
    }
}

TEST(IniEncoding, LettersTheCodePageLacksAreReportedNotGarbled) {
    TempFolder dir;
    const std::string name = dir / "ru.ini";
    WriteFile(name, "[Root]\nUDFList=\"s='\xCF\xF0\xE8'\"\n");
    TCodePageScope english(1252);
    try {
        TIniFile(name).ReadString("Root", "UDFList", "?");
        ADD_FAILURE() << "Cyrillic read in Windows-1252";
    } catch (const ECodePageError& e) {
        EXPECT_EQ(std::string(e.what()),
                  name +
                      ", line 2, column 13: the character U+041F is not in the code page Windows-1252; "
                      "the code page is chosen by the language of the locale or by ORBCALC_CODEPAGE, and 1251 has "
                      "it (for example ORBCALC_CODEPAGE=1251).");
        EXPECT_EQ(e.Utf8Text, "\"s='При'\"");  // the value, to be shown as it is
    }
}

// Byte 0x98 is what older versions wrote for a lost character.
TEST(IniEncoding, ALostCharacterReadsAsTheReplacementCharacterAndIsReported) {
    TempFolder dir;
    const std::string name = dir / "lost.ini";
    WriteFile(name, "[Root]\nUDFList=\"s= 'caf\x98'\"\n");
    TCodePageScope russian(1251);
    try {
        TIniFile(name).ReadString("Root", "UDFList", "?");
        ADD_FAILURE() << "0x98 read as a character";
    } catch (const ECodePageError& e) {
        EXPECT_NE(std::string(e.what()).find("line 2, column 17: the character U+FFFD, which marks a character lost "
                                             "before,"),
                  std::string::npos)
            << e.what();
        EXPECT_EQ(e.Utf8Text, "\"s= 'caf\xEF\xBF\xBD'\"");
    }
}

TEST(IniEncoding, ARewrittenLegacyLineBecomesUtf8AsAWhole) {
    TCodePageScope russian(1251);
    TempFolder dir;
    const std::string name = dir / "key.ini";
    WriteFile(name, "[Root]\n\xCA\xEB\xFE\xF7=old\xFF\n");  // key "Ключ" in Windows-1251
    TIniFile(name).WriteString("Root", "\xEA\xEB\xFE\xF7", "\xE4\xE0");
    EXPECT_EQ(ReadFile(name), "[Root]\nКлюч=да\n");
}

// Under UTF-8 values of any script go in and out as they are, names match
// by case folding, and older single-byte lines still read in their page.
TEST(IniEncoding, Utf8CodePageStoresAnyCharacterAndReadsLegacyLines) {
    TCodePageScope utf8(65001);
    TempFolder dir;
    const std::string name = dir / "utf8.ini";
    WriteFile(name, "[Größe]\nΣΑΣ=1\nOld=\xCF\xF0\xE8\n");  // the last value is Windows-1251
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("GRÖẞE", "σας", "?"), "1");
    EXPECT_EQ(ini.ReadString("größe", "Old", "?"), "При");
    ini.WriteString("größe", "σας", "π ≈ 3,14 中");
    EXPECT_EQ(ReadFile(name), "[Größe]\nΣΑΣ=π ≈ 3,14 中\nOld=\xCF\xF0\xE8\n");
    EXPECT_THROW(ini.WriteString("größe", "K", "a\xFF"), EIniFileException);  // no UTF-8, so no character
}

TEST(IniEncoding, AByteWithoutACharacterIsNotWritten) {
    TCodePageScope russian(1251);
    TempFolder dir;
    const std::string name = dir / "undef.ini";
    WriteFile(name, "[Root]\nK=old\n");
    EXPECT_THROW(TIniFile(name).WriteString("Root", "K", "a\x98"), EIniFileException);
    EXPECT_EQ(ReadFile(name), "[Root]\nK=old\n");
}

}  // namespace
