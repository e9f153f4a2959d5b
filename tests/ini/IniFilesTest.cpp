/*
 * Tests that TIniFile reads and writes one string value in an INI-style text file, and where the
 * file lives. The read cases check the syntax on files written fresh for each case. The write
 * cases check that only the one value's line changes and that everything else stays byte for byte.
 * A write refuses names and values it could not read back as one line. It must not change the
 * target, leave a temporary file, lose the file's mode, or replace a symbolic link. A bare file
 * name is placed in the user's config folder, taken from XDG_CONFIG_HOME or from HOME.
 */
#include "orbcalc/platform/IniFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "orbcalc/platform/SysUtils.h"
#include "tests/ini/TempFolder.h"

using namespace orb;
using orbtest::ReadFile;
using orbtest::TempFolder;
using orbtest::WriteFile;

namespace {

// No case stores this value, so getting it back shows that the lookup found nothing; that is how
// "empty value is no default" tells an empty value from a missing key.
const std::string kDefault = "<default>";

// One file text and the lookup made on it; What only labels a failure.
struct ReadCase {
    const char* What;
    std::string File;
    std::string Section;
    std::string Key;
    std::string Expected;
};

TEST(IniRead, FindsValuesByTheFileSyntax) {
    // Only the first section of a name is searched, so K under a second [Root] is not found. Keys
    // above any header belong to no section. Text after ';' on a header line is ignored, but on a
    // key line it is part of the value.
    const ReadCase cases[] = {
        {"plain", "[Root]\nK=v\n", "Root", "K", "v"},
        {"section and key ignore case", "[rOOt]\nkEy=v\n", "ROOT", "key", "v"},
        {"CR LF line ends", "[Root]\r\nK=v\r\nL=w\r\n", "Root", "K", "v"},
        {"last line without line end", "[Root]\nK=v", "Root", "K", "v"},
        {"blanks around the key", "[Root]\n  K \t=v\n", "Root", "K", "v"},
        {"value kept exactly after '='", "[Root]\nK= v  \n", "Root", "K", " v  "},
        {"value holding '='", "[Root]\nK=a=b\n", "Root", "K", "a=b"},
        {"empty value is no default", "[Root]\nK=\n", "Root", "K", ""},
        {"blanks around the section", "  [ Root ]  ; note\nK=v\n", "Root", "K", "v"},
        {"first of duplicate keys", "[Root]\nK=1\nK=2\n", "Root", "K", "1"},
        {"first of duplicate sections", "[Root]\nA=1\n[Other]\nK=x\n[Root]\nK=2\n", "Root", "K", kDefault},
        {"key of another section", "[Root]\nA=1\n[Other]\nK=x\n", "Root", "K", kDefault},
        {"comment lines", "[Root]\n;K=1\n#K=2\nK=3\n", "Root", "K", "3"},
        {"keys before any section", "K=1\n[Root]\nA=2\n", "Root", "K", kDefault},
        {"missing section", "[Other]\nK=v\n", "Root", "K", kDefault},
        {"missing key", "[Root]\nA=v\n", "Root", "K", kDefault},
        {"empty key", "[Root]\n=v\n", "Root", "", "v"},
        {"empty section name", "[]\nK=v\n", "", "K", "v"},
        {"not an INI file", "int main() { return 0; }\n", "Root", "K", kDefault},
        {"bytes above 127 unchanged", "[R\xE9]\nK=\xC0\xFF\x01\n", "R\xC9", "K", "\xC0\xFF\x01"},
    };
    TempFolder dir;
    for (const ReadCase& c : cases) {
        // Each case overwrites the same file, so the file holds nothing but that case's text.
        WriteFile(dir / "a.ini", c.File);
        // A fresh TIniFile per case, so nothing read in one case can leak into the next.
        EXPECT_EQ(TIniFile(dir / "a.ini").ReadString(c.Section, c.Key, kDefault), c.Expected) << c.What;
    }
}

TEST(IniRead, GivesTheDefaultForFilesThatCannotBeRead) {
    TempFolder dir;
    WriteFile(dir / "plain", "x");
    std::filesystem::create_directory(dir.Path / "folder");
    // The FIFO has no writer, so a reader that opened it in the usual blocking way would wait for
    // ever.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // must not block
    // A missing file, a directory, a path through a regular file, and the FIFO all give the
    // default and raise nothing.
    for (const std::string& name : {dir / "missing.ini", dir / "folder", dir / "plain/child.ini", dir / "fifo"})
        EXPECT_EQ(TIniFile(name).ReadString("Root", "K", kDefault), kDefault) << name;
}

TEST(IniRead, BinaryFilesAndHugeLinesAreHarmless) {
    TempFolder dir;
    // A fixed seed makes the same bytes on every run.
    std::mt19937 random(7);
    std::string binary(1 << 20, '\0');
    for (char& c : binary) c = static_cast<char>(random());
    WriteFile(dir / "bin.ini", binary);
    EXPECT_EQ(TIniFile(dir / "bin.ini").ReadString("Root", "K", kDefault), kDefault);

    const std::string hugeLine(1 << 20, 'q');
    // The 1 MiB line (1 << 20 = 1048576 chars) sits both before the section and as the value,
    // which must come back whole.
    WriteFile(dir / "big.ini", hugeLine + "\n[Root]\nK=" + hugeLine + "\n");
    EXPECT_EQ(TIniFile(dir / "big.ini").ReadString("Root", "K", kDefault), hugeLine);
}

// ---- Writing ----

struct WriteCase {
    const char* What;
    std::string Before;
    std::string Section;
    std::string Key;
    std::string After;
};

TEST(IniWrite, ChangesOnlyTheOneValue) {
    // A replaced line keeps everything up to and including its '=', so "  k = old ; ..." becomes "
    // k =new". A new key goes after the section's last key, before trailing comments and blank
    // lines. A new section takes the file's CR LF line ends, and a missing final line end is added
    // first.
    const WriteCase cases[] = {
        {"new file", "", "Root", "K", "[Root]\nK=new\n"},
        {"replace a value, keep the key's spelling",
         "; top\n\n[root]\n  k = old ; not a comment\nB=2\n", "Root", "K",
         "; top\n\n[root]\n  k =new\nB=2\n"},
        {"replace the first of duplicates", "[Root]\nK=1\nK=2\n", "Root", "K", "[Root]\nK=new\nK=2\n"},
        {"new key after the last key of its section",
         "[Root]\nA=1\n; trailing comment\n\n[Other]\nB=2\n", "Root", "K",
         "[Root]\nA=1\nK=new\n; trailing comment\n\n[Other]\nB=2\n"},
        {"new key under a header with no keys", "[Root]\n\n[Other]\n", "Root", "K", "[Root]\nK=new\n\n[Other]\n"},
        {"new key after a last line without line end", "[Root]\nA=1", "Root", "K", "[Root]\nA=1\nK=new\n"},
        {"new section appended", "[Other]\r\nB=2\r\n", "Root", "K", "[Other]\r\nB=2\r\n[Root]\r\nK=new\r\n"},
        {"new section after text without line end", "junk", "Root", "K", "junk\n[Root]\nK=new\n"},
        {"CR LF kept on a replaced line", "[Root]\r\nK=old\r\nZ=1\r\n", "Root", "K", "[Root]\r\nK=new\r\nZ=1\r\n"},
        {"only the first section of a name", "[Root]\nA=1\n[Root]\nK=2\n", "Root", "K",
         "[Root]\nA=1\nK=new\n[Root]\nK=2\n"},
    };
    TempFolder dir;
    for (const WriteCase& c : cases) {
        const std::string name = dir / "w.ini";
        // Removed so that the "new file" case, with empty Before, starts with no file at all.
        std::filesystem::remove(name);
        if (!c.Before.empty()) WriteFile(name, c.Before);
        TIniFile(name).WriteString(c.Section, c.Key, "new");
        EXPECT_EQ(ReadFile(name), c.After) << c.What;
    }
}

// A file cut short after the CR of its last CR LF: the CR is no part of the
// value, so the value stays the same when a new section is appended after it.
TEST(IniWrite, CrEndingTheFileIsALineEnd) {
    TempFolder dir;
    const std::string name = dir / "cr.ini";
    // The file ends in a lone CR with no LF after it.
    WriteFile(name, "[Other]\r\nB=2\r");
    EXPECT_EQ(TIniFile(name).ReadString("Other", "B", "?"), "2");
    TIniFile(name).WriteString("Root", "K", "new");
    EXPECT_EQ(TIniFile(name).ReadString("Other", "B", "?"), "2");
    EXPECT_EQ(TIniFile(name).ReadString("Root", "K", "?"), "new");
}

TEST(IniWrite, ValuesReadBackExactly) {
    std::string bytes;
    // Every byte value except CR and LF, 254 in all, since those two would split the line.
    for (int c = 0; c < 256; ++c)
        if (c != '\r' && c != '\n') bytes += static_cast<char>(c);
    const std::string values[] = {"", " 1", "a=b", "\"quoted\"", "; not a comment", "[Root]", bytes,
                                  std::string(1 << 20, 'x')};
    TempFolder dir;
    TIniFile ini(dir / "v.ini");
    for (const std::string& value : values) {
        ini.WriteString("Root", "K", value);
        // Writing Other after K means K's line is never the last one, so a value that ran past its
        // line end would show in either read.
        ini.WriteString("Root", "Other", "o");
        EXPECT_EQ(ini.ReadString("Root", "K", kDefault), value) << value.substr(0, 20);
        EXPECT_EQ(ini.ReadString("Root", "Other", kDefault), "o");
    }
}

TEST(IniWrite, KeepsTheBytesOfFilesThatAreNotIni) {
    TempFolder dir;
    std::mt19937 random(11);
    std::string binary(100000, '\0');
    for (char& c : binary) c = static_cast<char>(random());
    // The trailing LF lets the appended section begin on its own line.
    binary += '\n';
    const std::string hugeLine = std::string(1 << 20, 'q') + "\n";
    for (const std::string& before : {binary, hugeLine}) {
        WriteFile(dir / "f.ini", before);
        TIniFile(dir / "f.ini").WriteString("Root", "K", "v");
        const std::string after = ReadFile(dir / "f.ini");
        // The old bytes must come back unchanged as a prefix; the write may only add after them.
        ASSERT_EQ(after.substr(0, before.size()), before);
        EXPECT_EQ(TIniFile(dir / "f.ini").ReadString("Root", "K", kDefault), "v");
    }
}

// Names and values that would not read back as one INI line are refused
// before anything is touched.
TEST(IniWrite, RefusesWhatCannotBeStoredAsOneLine) {
    // Each case breaks the one-line form: a CR or LF in a value, '=' or a line end in a key, ']'
    // or a line end in a section, and a key that would read as a comment or as a header.
    const struct {
        std::string Section, Key, Value;
    } cases[] = {
        {"Root", "K", "a\nb"}, {"Root", "K", "a\rb"},  {"Root", "K=1", "v"}, {"Root", "K\n", "v"},
        {"Ro]ot", "K", "v"},   {"Ro\not", "K", "v"}, {"Root", ";K", "v"},  {"Root", " [K]", "v"},
    };
    TempFolder dir;
    const std::string name = dir / "r.ini";
    WriteFile(name, "[Root]\nK=old\n");
    for (const auto& c : cases) {
        try {
            TIniFile(name).WriteString(c.Section, c.Key, c.Value);
            ADD_FAILURE() << "written: " << c.Section << " " << c.Key << " " << c.Value;
        } catch (const EIniFileException& e) {
            // The message names the file, not the rejected part.
            EXPECT_STREQ(e.what(), ("Unable to write to " + name).c_str());
        }
        // Checked after every attempt, so each refusal leaves the file as it was.
        EXPECT_EQ(ReadFile(name), "[Root]\nK=old\n");
    }
}

TEST(IniWrite, UnwritablePlacesRaiseAndLeaveEverythingAsItWas) {
    TempFolder dir;
    WriteFile(dir / "plain", "data");
    std::filesystem::create_directory(dir.Path / "folder");
    WriteFile(dir / "folder/inside", "x");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A path through a regular file, a directory, and a FIFO each raise EIniFileException.
    for (const std::string& name : {dir / "plain/child.ini", dir / "folder", dir / "fifo"}) {
        try {
            TIniFile(name).WriteString("Root", "K", "v");
            ADD_FAILURE() << "written: " << name;
        } catch (const EIniFileException& e) {
            EXPECT_STREQ(e.what(), ("Unable to write to " + name).c_str());
        }
    }
    EXPECT_EQ(ReadFile(dir / "plain"), "data");
    EXPECT_EQ(ReadFile(dir / "folder/inside"), "x");
    // Nothing but what was there before: no temporary file left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path)) ++entries;
    // Three entries: plain, folder and fifo.
    EXPECT_EQ(entries, 3);
}

TEST(IniWrite, KeepsPermissionsAndLeavesNoTemporaryFile) {
    TempFolder dir;
    const std::string name = dir / "p.ini";
    WriteFile(name, "[Root]\nK=1\n");
    // Masking with 07777 keeps the permission and special bits and drops the file type bits.
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    TIniFile(name).WriteString("Root", "K", "2");
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path)) ++entries;
    // Only p.ini is left, so nothing else was created beside it.
    EXPECT_EQ(entries, 1);
}

// Without the right to write, the file stays untouched; root may write it,
// and then does so whole, keeping it read-only.
TEST(IniWrite, ReadOnlyFileIsWrittenWholeOrNotAtAll) {
    TempFolder dir;
    const std::string name = dir / "ro.ini";
    WriteFile(name, "[Root]\nK=1\nZ=9\n");
    ASSERT_EQ(chmod(name.c_str(), 0444), 0);
    bool raised = false;
    try {
        TIniFile(name).WriteString("Root", "K", "2");
    } catch (const EIniFileException&) {
        raised = true;
    }
    // With effective user 0 the write succeeds despite mode 0444; any other user gets the
    // exception.
    EXPECT_EQ(raised, geteuid() != 0);
    EXPECT_EQ(ReadFile(name), raised ? "[Root]\nK=1\nZ=9\n" : "[Root]\nK=2\nZ=9\n");
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    // Mode 0444 holds whether or not the file was rewritten.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(IniWrite, WritesThroughASymbolicLink) {
    TempFolder dir;
    WriteFile(dir / "real.ini", "[Root]\nK=1\n");
    // link.ini points at real.ini. After the write it must still be a link, and the change must be
    // in real.ini.
    std::filesystem::create_symlink(dir / "real.ini", dir.Path / "link.ini");
    TIniFile(dir / "link.ini").WriteString("Root", "K", "2");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path / "link.ini"));
    EXPECT_EQ(ReadFile(dir / "real.ini"), "[Root]\nK=2\n");
}

TEST(IniFileName, BareNameLivesInTheUserConfigFolder) {
    TempFolder dir;
    const std::string config = dir / "nested/config";
    {
        orbtest::ScopedEnv xdg("XDG_CONFIG_HOME", config);
        // A bare name goes under XDG_CONFIG_HOME, whose folders do not exist yet.
        TIniFile ini("Bare.ini");
        EXPECT_EQ(ini.FileName(), config + "/Bare.ini");
        EXPECT_EQ(ini.ReadString("Root", "K", kDefault), kDefault);
        ini.WriteString("Root", "K", "v");  // creates the missing folders
        EXPECT_EQ(ReadFile(config + "/Bare.ini"), "[Root]\nK=v\n");
    }
    {
        // An empty XDG_CONFIG_HOME falls back to HOME/.config.
        orbtest::ScopedEnv xdg("XDG_CONFIG_HOME", "");
        orbtest::ScopedEnv home("HOME", dir / "home");
        EXPECT_EQ(TIniFile("Bare.ini").FileName(), dir / "home/.config/Bare.ini");
    }
    // A name with a folder part, even "./", is kept as given.
    EXPECT_EQ(TIniFile("./Here.ini").FileName(), "./Here.ini");
}

}  // namespace
