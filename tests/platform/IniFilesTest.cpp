/*
 * Tests TIniFile reading, writing, updating and locking of INI files, mostly table-driven: each
 * case writes a file with the TempFolder helpers, runs ReadString, WriteString or UpdateString on
 * a fresh TIniFile, then compares the returned value or the file's exact bytes. Writes are checked
 * to change only the one value, to refuse names and values that cannot stay on one line, and to
 * keep permissions, symbolic links and byte order marks without leaving a temporary file behind.
 * Saves share a per-file lock named by TIniFile::LockFileName. Tests hold that lock from another
 * descriptor, from threads, or from processes forked by RunInProcesses, to check bounded waits,
 * stop requests and lost updates. Bare file names are resolved against a user configuration folder
 * taken from the environment.
 */
#include "orbcalc/platform/IniFiles.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <random>
#include <set>

#include "orbcalc/platform/SysUtils.h"
#include "tests/support/TempFolder.h"

using namespace orb;
using orbtest::ReadFile;
using orbtest::TempFolder;
using orbtest::WriteFile;

namespace {

// A default that no case stores, so getting it back shows the key was not found, which is distinct
// from an empty value.
const std::string kDefault = "<default>";

// One lookup case: File is the whole content of the file, Section and Key are what is asked for,
// and Expected is the value or kDefault; What labels a failure.
struct ReadCase {
    const char* What;
    std::string File;
    std::string Section;
    std::string Key;
    std::string Expected;
};

// Runs Work(p) for p = 0 .. Processes - 1 at once, each in a process of its
// own; every one must end without an error.
void RunInProcesses(int Processes, const std::function<void(int)>& Work) {
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        // The child leaves only through _exit, so it never returns into the test runner to run
        // further tests or destructors a second time.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                Work(p);
            } catch (const std::exception& e) {
                // A thrown exception is the child's only way to report failure: its text goes to
                // stderr and exit code 1 reaches the parent.
                std::fprintf(stderr, "%s\n", e.what());
                _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    // Children are waited for only after all of them are forked, so their Work calls overlap in
    // time.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal fails WIFEXITED, so it counts as a failure too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST(IniRead, FindsValuesByTheFileSyntax) {
    // Worked examples: in "first of duplicate sections" only the first [Root] is searched, and it
    // holds only A, so the K=2 under the second [Root] gives the default. In "blanks around the
    // section" the header is trimmed and the "; note" after "]" is ignored.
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
        // The same file is rewritten for each case and a new TIniFile is built on it, so each
        // lookup sees only that case's bytes.
        WriteFile(dir / "a.ini", c.File);
        EXPECT_EQ(TIniFile(dir / "a.ini").ReadString(c.Section, c.Key, kDefault), c.Expected) << c.What;
    }
}

TEST(IniRead, GivesTheDefaultForFilesThatCannotBeRead) {
    TempFolder dir;
    WriteFile(dir / "plain", "x");
    std::filesystem::create_directory(dir.Path / "folder");
    // A FIFO opened for reading would wait for a writer with no end; the lookup must give the
    // default instead.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // must not block
    // "plain/child.ini" uses a regular file as if it were a folder, so it cannot be opened.
    for (const std::string& name : {dir / "missing.ini", dir / "folder", dir / "plain/child.ini", dir / "fifo"})
        EXPECT_EQ(TIniFile(name).ReadString("Root", "K", kDefault), kDefault) << name;
}

TEST(IniRead, BinaryFilesAndHugeLinesAreHarmless) {
    TempFolder dir;
    // The fixed seed makes the 1 MiB of random bytes identical on every run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    std::string binary(1 << 20, '\0');
    for (char& c : binary) c = static_cast<char>(random());
    WriteFile(dir / "bin.ini", binary);
    EXPECT_EQ(TIniFile(dir / "bin.ini").ReadString("Root", "K", kDefault), kDefault);

    const std::string hugeLine(1 << 20, 'q');
    // A 1 MiB line before the section and a 1 MiB value show that line length has no fixed limit
    // and that the value comes back whole.
    WriteFile(dir / "big.ini", hugeLine + "\n[Root]\nK=" + hugeLine + "\n");
    EXPECT_EQ(TIniFile(dir / "big.ini").ReadString("Root", "K", kDefault), hugeLine);
}

// ---- Writing ----

struct WriteCase {
    // Before is the file before WriteString stores "new" (empty means no file at all); After is
    // the exact expected content.
    const char* What;
    std::string Before;
    std::string Section;
    std::string Key;
    std::string After;
};

TEST(IniWrite, ChangesOnlyTheOneValue) {
    // Worked example: in the line "  k = old ; not a comment", the leading blanks, the key's
    // spelling and " =" all stay, and everything after '=' becomes "new", so ';' inside a value is
    // no comment. A new key goes right after the last key line of its section, ahead of trailing
    // comments and blank lines, and an appended section uses the CR LF line ends already in the
    // file.
    const WriteCase cases[] = {
        {"new file", "", "Root", "K", "[Root]\nK=new\n"},
        {"replace a value, keep the key's spelling", "; top\n\n[root]\n  k = old ; not a comment\nB=2\n", "Root", "K",
         "; top\n\n[root]\n  k =new\nB=2\n"},
        {"replace the first of duplicates", "[Root]\nK=1\nK=2\n", "Root", "K", "[Root]\nK=new\nK=2\n"},
        {"new key after the last key of its section", "[Root]\nA=1\n; trailing comment\n\n[Other]\nB=2\n", "Root", "K",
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
        // The file is removed first, so an empty Before tests creating a missing file, not writing
        // into an empty one.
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
    WriteFile(name, "[Other]\r\nB=2\r");
    // The trailing CR already counts as the line end, so the value is "2", not "2" followed by CR.
    EXPECT_EQ(TIniFile(name).ReadString("Other", "B", "?"), "2");
    TIniFile(name).WriteString("Root", "K", "new");
    // B still reads "2" after the append, so the new section did not run on into B's line.
    EXPECT_EQ(TIniFile(name).ReadString("Other", "B", "?"), "2");
    EXPECT_EQ(TIniFile(name).ReadString("Root", "K", "?"), "new");
}

TEST(IniWrite, ValuesReadBackExactly) {
    std::string bytes;
    for (int c = 0; c < 256; ++c)  // every character of the code page
        if (c != '\r' && c != '\n' && ActiveCodePage().IsDefined(static_cast<unsigned char>(c)))
            bytes += static_cast<char>(c);
    // Each value probes one rule: empty, a leading blank, '=', quotes, leading ';' or '[', every
    // defined single byte, and a 1 MiB value; each must come back unchanged.
    const std::string values[] = {
        "", " 1", "a=b", "\"quoted\"", "; not a comment", "[Root]", bytes, std::string(1 << 20, 'x')};
    TempFolder dir;
    // One TIniFile serves every round, so its later reads must see what it wrote earlier.
    TIniFile ini(dir / "v.ini");
    for (const std::string& value : values) {
        ini.WriteString("Root", "K", value);
        // Writing a second key after K checks that an odd or long K value neither spills into nor
        // hides the line that follows.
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
    // The final '\n' closes the random bytes as a whole line, so the old content can remain an
    // exact prefix of the new file.
    binary += '\n';
    const std::string hugeLine = std::string(1 << 20, 'q') + "\n";
    for (const std::string& before : {binary, hugeLine}) {
        WriteFile(dir / "f.ini", before);
        TIniFile(dir / "f.ini").WriteString("Root", "K", "v");
        const std::string after = ReadFile(dir / "f.ini");
        // The old bytes must survive unchanged as the start of the file, with the new section only
        // after them.
        ASSERT_EQ(after.substr(0, before.size()), before);
        EXPECT_EQ(TIniFile(dir / "f.ini").ReadString("Root", "K", kDefault), "v");
    }
}

// Names and values that would not read back as one INI line are refused
// before anything is touched.
TEST(IniWrite, RefusesWhatCannotBeStoredAsOneLine) {
    const struct {
        std::string Section, Key, Value;
    } cases[] = {
        {"Root", "K", "a\nb"}, {"Root", "K", "a\rb"}, {"Root", "K=1", "v"}, {"Root", "K\n", "v"},
        {"Ro]ot", "K", "v"},   {"Ro\not", "K", "v"},  {"Root", ";K", "v"},  {"Root", " [K]", "v"},
    };
    TempFolder dir;
    const std::string name = dir / "r.ini";
    WriteFile(name, "[Root]\nK=old\n");
    for (const auto& c : cases) {
        try {
            TIniFile(name).WriteString(c.Section, c.Key, c.Value);
            ADD_FAILURE() << "written: " << c.Section << " " << c.Key << " " << c.Value;
        } catch (const EIniFileException& e) {
            // Matching the message proves the write was refused on purpose, not by some other
            // failure.
            EXPECT_EQ(e.what(), "Unable to write to " + name + ": the name or value cannot be stored as one INI line");
        }
        // After every refusal the file is byte for byte what it was.
        EXPECT_EQ(ReadFile(name), "[Root]\nK=old\n");
    }
}

TEST(IniWrite, UnwritablePlacesRaiseAndLeaveEverythingAsItWas) {
    TempFolder dir;
    WriteFile(dir / "plain", "data");
    std::filesystem::create_directory(dir.Path / "folder");
    WriteFile(dir / "folder/inside", "x");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {dir / "plain/child.ini", "Not a directory"},
        {dir / "folder", "Is a directory"},
        {dir / "fifo", "Not a regular file"},  // refused, never waited on
    };
    for (const auto& [name, reason] : cases) {
        try {
            TIniFile(name).WriteString("Root", "K", "v");
            ADD_FAILURE() << "written: " << name;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.what(), "Unable to write to " + name + ": " + reason);
        }
    }
    EXPECT_EQ(ReadFile(dir / "plain"), "data");
    EXPECT_EQ(ReadFile(dir / "folder/inside"), "x");
    // Nothing but what was there before: no temporary file left behind.
    int entries = 0;
    // directory_iterator does not recurse, so only plain, folder and fifo may be counted; a fourth
    // entry would be a leftover temporary or lock file.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path)) ++entries;
    EXPECT_EQ(entries, 3);
}

TEST(IniWrite, KeepsPermissionsAndLeavesNoTemporaryFile) {
    TempFolder dir;
    const std::string name = dir / "p.ini";
    WriteFile(name, "[Root]\nK=1\n");
    // An uncommon mode is set so that the rewritten file must carry it over rather than get a
    // fresh default.
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    TIniFile(name).WriteString("Root", "K", "2");
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path)) names.insert(e.path().filename());
    // The lock file stays after the save; only the temporary file must be gone.
    EXPECT_EQ(names, (std::set<std::string>{"p.ini", ".p.ini.lock"}));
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
    // Root passes permission checks, so only a user other than root gets the error.
    EXPECT_EQ(raised, geteuid() != 0);
    // Either way the file is never half written: it holds either all of the old content or all of
    // the new.
    EXPECT_EQ(ReadFile(name), raised ? "[Root]\nK=1\nZ=9\n" : "[Root]\nK=2\nZ=9\n");
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    // The mode stays 0444 even after root has rewritten the file.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(IniWrite, WritesThroughASymbolicLink) {
    TempFolder dir;
    WriteFile(dir / "real.ini", "[Root]\nK=1\n");
    std::filesystem::create_symlink(dir / "real.ini", dir.Path / "link.ini");
    TIniFile(dir / "link.ini").WriteString("Root", "K", "2");
    // The link must still be a link; replacing it with a regular file would also leave real.ini
    // unchanged, which the next check catches.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path / "link.ini"));
    EXPECT_EQ(ReadFile(dir / "real.ini"), "[Root]\nK=2\n");
}

// ---- Byte order mark ----

TEST(IniBom, IsNoPartOfTheFirstLineAndStaysWhenRewritten) {
    const std::string bom = "\xEF\xBB\xBF";
    const WriteCase cases[] = {
        {"replace in the first section", bom + "[Root]\nK=old\n", "Root", "K", bom + "[Root]\nK=new\n"},
        {"new key in the first section", bom + "[Root]\nA=1\n", "Root", "K", bom + "[Root]\nA=1\nK=new\n"},
        {"a file of the mark alone", bom, "Root", "K", bom + "[Root]\nK=new\n"},
    };
    TempFolder dir;
    const std::string name = dir / "bom.ini";
    for (const WriteCase& c : cases) {
        WriteFile(name, c.Before);
        // Reading A first checks that the mark does not hide the first header: in the cases that
        // store A=1, A is still found under [Root].
        EXPECT_EQ(TIniFile(name).ReadString("Root", "A", kDefault),
                  c.Before.find("A=1") != std::string::npos ? "1" : kDefault)
            << c.What;
        TIniFile(name).WriteString(c.Section, c.Key, "new");
        EXPECT_EQ(ReadFile(name), c.After) << c.What;
    }
    // Only at the very start is it a mark.
    WriteFile(name, "\n" + bom + "[Root]\nK=v\n");
    EXPECT_EQ(TIniFile(name).ReadString("Root", "K", kDefault), kDefault);
}

// ---- Why a file cannot be read ----

TEST(IniRead, ReadErrorTellsWhy) {
    TempFolder dir;
    WriteFile(dir / "plain", "[Root]\nK=v\n");
    std::filesystem::create_directory(dir.Path / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {dir / "plain", ""},
        {dir / "missing.ini", ""},
        {dir / "folder", "Is a directory"},
        {dir / "fifo", "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
        {dir / "plain/child.ini", "Not a directory"},
    };
    for (const auto& [name, reason] : cases) EXPECT_EQ(TIniFile(name).ReadError(), reason) << name;
}

// ---- Permissions of the temporary file ----

// The temporary file is seen the moment it is made (inotify), while a big
// value is still being written to it: it must have its final permissions.
mode_t ModeOfTemporaryFile(const std::string& Folder, const std::string& Name, mode_t Umask) {
    // Watches Folder for new entries while a thread saves a 16 MiB value through TIniFile(Name).
    // The first new name ending in ".tmp" is stat'ed, and its permission bits are returned, or 0
    // if none was seen before the save finished.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(watch, 0);
    inotify_add_watch(watch, Folder.c_str(), IN_CREATE);
    // umask is shared by the whole process, so it also applies to the save thread.
    const mode_t oldUmask = umask(Umask);
    std::atomic<bool> saved = false;
    std::thread save([&] {
        // The 16 MiB value keeps the write busy long enough for the watcher to stat the temporary
        // file while it is still being written.
        TIniFile(Name).WriteString("Root", "K", std::string(16 << 20, 'x'));
        saved = true;
    });
    mode_t mode = 0;
    alignas(inotify_event) char buffer[4096];
    while (mode == 0 && !saved) {
        pollfd ready{watch, POLLIN, 0};
        // The 50 ms poll timeout lets the loop notice that the save has ended even when no event
        // arrives.
        if (poll(&ready, 1, 50) <= 0) continue;
        const ssize_t n = read(watch, buffer, sizeof buffer);
        // inotify events vary in length: a fixed header followed by len bytes of name, so p moves
        // past both. A failed read gives n below zero, which is treated as no events.
        for (char* p = buffer; p < buffer + std::max<ssize_t>(n, 0);) {
            const auto* event = reinterpret_cast<inotify_event*>(p);
            const std::string created = event->len ? event->name : "";
            struct stat st {};
            if (created.ends_with(".tmp") && stat((Folder + "/" + created).c_str(), &st) == 0)
                mode = st.st_mode & 07777;
            p += sizeof(inotify_event) + event->len;
        }
    }
    save.join();
    umask(oldUmask);
    close(watch);
    return mode;
}

TEST(IniWrite, TemporaryFileHasItsFinalPermissionsBeforeItIsWritten) {
    TempFolder dir;
    const std::string name = dir / "private.ini";
    WriteFile(name, "[Root]\nK=1\n");
    ASSERT_EQ(chmod(name.c_str(), 0600), 0);
    // The existing file is 0600, so the temporary file must copy that mode and not derive one from
    // umask 022.
    EXPECT_EQ(ModeOfTemporaryFile(dir.Path, name, 022), 0600u);
    const std::string fresh = dir / "fresh.ini";
    // A file that does not exist yet gets 0666 masked by umask 027, which is 0640, and the
    // temporary file must have this before its first byte is written.
    EXPECT_EQ(ModeOfTemporaryFile(dir.Path, fresh, 027), 0640u);
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// ---- The save lock ----

// Holds the lock of a file as another program's save would.
class HeldLock {
public:
    // Opens the lock file that a save of RealPath uses and takes an exclusive flock on it. The
    // lock lasts until Release or the destructor closes the descriptor.
    explicit HeldLock(const std::string& RealPath) {
        FFd = open(TIniFile::LockFileName(RealPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(flock(FFd, LOCK_EX), 0);
    }
    ~HeldLock() { Release(); }
    void Release() {
        // Closing the descriptor drops the flock, because a flock belongs to the open file.
        if (FFd >= 0) close(FFd);
        FFd = -1;
    }

private:
    // -1 marks the lock as released, so releasing twice does nothing.
    int FFd = -1;
};

TEST(IniLock, ASaveWaitsABoundedTimeForTheLockAndNamesIt) {
    TempFolder dir;
    const std::string real = dir / "real.ini";
    WriteFile(real, "[Root]\nK=1\n");
    std::filesystem::create_symlink(real, dir.Path / "link.ini");
    HeldLock held(real);
    // Both spellings of the file share the one lock.
    for (const std::string& name : {real, dir / "link.ini", dir / "./real.ini"}) {
        TIniFile ini(name);
        // The 200 ms wait shows up in the message; the three-second bound below only makes sure
        // that the wait ends.
        ini.LockWait = std::chrono::milliseconds(200);
        const auto start = std::chrono::steady_clock::now();
        try {
            ini.WriteString("Root", "K", "2");
            ADD_FAILURE() << "written without the lock: " << name;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.what(), "Unable to write to " + name + ": another save kept the lock " +
                                    TIniFile::LockFileName(real) + " for 200 ms");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
    EXPECT_EQ(ReadFile(real), "[Root]\nK=1\n");
    // A save that is waiting goes on as soon as the lock is let go.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held.Release();
    });
    TIniFile(dir / "link.ini").WriteString("Root", "K", "3");
    release.join();
    EXPECT_EQ(ReadFile(real), "[Root]\nK=3\n");
}

// A program asked to stop gives up waiting for another save's lock at once;
// a lock that is free is still taken, and the file saved.
TEST(IniLock, AStopRequestEndsTheWaitForTheLock) {
    TempFolder dir;
    const std::string name = dir / "s.ini";
    WriteFile(name, "[Root]\nK=1\n");
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    TIniFile ini(name);
    // The 20 s wait is far beyond the test's timing, so only the stop request can end the wait
    // this early.
    ini.LockWait = std::chrono::seconds(20);
    // The save watches the pipe's read end; the byte written to the other end makes it readable,
    // which counts as a stop request.
    ini.LockStopFd = stop[0];
    {
        HeldLock held(name);
        std::thread request([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(write(stop[1], "x", 1), 1);
        });
        try {
            ini.WriteString("Root", "K", "2");
            ADD_FAILURE() << "written without the lock";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.what(), "Unable to write to " + name + ": stopped while waiting for the lock " +
                                    TIniFile::LockFileName(name));
        }
        request.join();
        EXPECT_EQ(ReadFile(name), "[Root]\nK=1\n");
    }
    // The stop byte is never read out of the pipe, so the request is still pending here while the
    // lock is free.
    ini.WriteString("Root", "K", "3");
    EXPECT_EQ(ReadFile(name), "[Root]\nK=3\n");
    close(stop[0]);
    close(stop[1]);
}

// A save that waited on a lock file which was removed meanwhile takes the
// lock of the file now in its place, so it never runs beside another save.
TEST(IniLock, ALockFileReplacedDuringTheWaitIsTakenAfresh) {
    TempFolder dir;
    const std::string name = dir / "r.ini";
    WriteFile(name, "[Root]\nK=1\n");
    HeldLock held(name);
    std::thread remove([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The lock file is removed before it is released, so the waiting save holds a descriptor
        // to a file that no other save can open any more; it must then lock the file now at that
        // name.
        unlink(TIniFile::LockFileName(name).c_str());
        held.Release();
    });
    TIniFile(name).WriteString("Root", "K", "2");
    remove.join();
    EXPECT_EQ(ReadFile(name), "[Root]\nK=2\n");
    struct stat st {};
    // The lock file exists again afterwards, made anew by the save.
    EXPECT_EQ(stat(TIniFile::LockFileName(name).c_str(), &st), 0);
}

// The error of a save that fails on the lock file or the temporary file
// names that file with its own error. Temporary names are random: ".N.tmp".
std::string SaveError(const std::string& Name) {
    // Gives the error text of one save, or an empty string if the save succeeds.
    try {
        TIniFile(Name).WriteString("Root", "K", "2");
    } catch (const EIniFileException& e) {
        return orbtest::WithoutTemporaryNumbers(e.what());
    }
    return "";
}

// The same as a user without special rights, for whom permissions count:
// root saves in a child that has become "nobody".
std::string SaveErrorWithoutRights(const std::string& Name) {
    if (geteuid() != 0) return SaveError(Name);
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        // The group is dropped before the user, since after setuid the child could no longer
        // change its group.
        const std::string error = setgid(65534) == 0 && setuid(65534) == 0 ? SaveError(Name) : "setuid failed";
        // The message goes back through the pipe; the exit code only tells whether all of its
        // bytes were written.
        _exit(write(out[1], error.data(), error.size()) == static_cast<ssize_t>(error.size()) ? 0 : 1);
    }
    close(out[1]);
    std::string error;
    char buffer[512];
    // Reads until end of file, which comes when the child exits; this works because the parent
    // closed its own write end first.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    waitpid(child, nullptr, 0);
    return error;
}

TEST(IniLock, AFailedLockOrTemporaryFileIsNamedWithItsOwnError) {
    TempFolder dir;
    WriteFile(dir / "l.ini", "[Root]\nK=1\n");
    // A folder in the place of the lock file makes opening the lock fail with "Is a directory".
    std::filesystem::create_directory(TIniFile::LockFileName(dir / "l.ini"));
    // Two read-only folders, one with a lock file that anyone may use; the
    // user without rights may look into them.
    ASSERT_EQ(chmod(dir.Path.c_str(), 0755), 0);
    for (const char* folder : {"ro", "ro-locked"}) ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
    // The lock file is made while its folder is still writable and opened to 0666, so the save
    // without rights can open it and then fails only at creating the temporary file.
    WriteFile(dir / "ro-locked/.t.ini.lock", "");
    ASSERT_EQ(chmod((dir / "ro-locked/.t.ini.lock").c_str(), 0666), 0);
    // The folders become read-only last, after the lock file is in place.
    for (const char* folder : {"ro", "ro-locked"}) ASSERT_EQ(chmod((dir / folder).c_str(), 0555), 0);
    const struct {
        std::string Name;
        std::string Reason;
        bool WithoutRights;
    } cases[] = {
        {dir / "l.ini", "cannot open the lock " + (dir / ".l.ini.lock") + ": Is a directory", false},
        {dir / "gone/g.ini", "cannot open the lock " + (dir / "gone/.g.ini.lock") + ": No such file or directory",
         false},
        // Made where it may not be: refused for the permission, not as missing.
        {dir / "ro/s.ini", "cannot open the lock " + (dir / "ro/.s.ini.lock") + ": Permission denied", true},
        {dir / "ro-locked/t.ini",
         "cannot create the temporary file " + (dir / "ro-locked/.t.ini.N.tmp") + ": Permission denied", true},
    };
    for (const auto& [name, reason, withoutRights] : cases)
        EXPECT_EQ(withoutRights ? SaveErrorWithoutRights(name) : SaveError(name),
                  "Unable to write to " + name + ": " + reason);
    EXPECT_EQ(ReadFile(dir / "l.ini"), "[Root]\nK=1\n");
    // Write access is given back so that TempFolder can remove the folders.
    for (const char* folder : {"ro", "ro-locked"}) chmod((dir / folder).c_str(), 0755);  // to be removed
}

// Several programs each write keys of their own into one file at the same
// time: every key of every program is there at the end.
TEST(IniLock, ConcurrentWritersFromSeveralProcessesLoseNoKey) {
    constexpr int kProcesses = 3, kKeys = 200;
    TempFolder dir;
    const std::string name = dir / "shared.ini";
    // Three processes write 200 keys each, split over two sections, each through a new TIniFile,
    // so every write is a separate save under the lock.
    RunInProcesses(kProcesses, [&](int p) {
        for (int k = 0; k < kKeys; ++k)
            TIniFile(name).WriteString(k % 2 ? "Odd" : "Even",
                                       "p" + std::to_string(p) + "k" + std::to_string(k), std::to_string(k));
    });
    int found = 0;
    const TIniFile ini(name);
    for (int p = 0; p < kProcesses; ++p)
        for (int k = 0; k < kKeys; ++k)
            found += ini.ReadString(k % 2 ? "Odd" : "Even", "p" + std::to_string(p) + "k" + std::to_string(k), "") ==
                     std::to_string(k);
    // All 600 keys must be there: each save must read and rewrite the file while it holds the
    // lock.
    EXPECT_EQ(found, kProcesses * kKeys);
}

// An update sees the value stored now in UTF-8, whatever the line's
// encoding, and what it refuses leaves the file as it was.
TEST(IniUpdate, GivesTheStoredValueInUtf8AndFailsWithoutAChange) {
    TempFolder dir;
    const std::string name = dir / "u.ini";
    const std::string legacy = "[Root]\nK=\xE4\xE0\n";  // "да" in Windows-1251
    WriteFile(name, legacy);
    std::vector<std::string> seen;
    // update(Result) builds an updater that records the stored value it is handed and returns
    // Result, or throws when Result is "throw".
    const auto update = [&](std::string Result) {
        return [&seen, Result](const std::string& Stored) {
            seen.push_back(Stored);
            if (Result == "throw") throw Exception("refused");
            return Result;
        };
    };
    // An exception from the updater passes out of UpdateString, and the file stays as it was.
    EXPECT_THROW(TIniFile(name).UpdateString("Root", "K", update("throw")), Exception);
    EXPECT_EQ(ReadFile(name), legacy);
    try {
        TIniFile(name).UpdateString("Root", "K", update("a\nb"));
        ADD_FAILURE() << "two lines stored";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to write to " + name + ": the name or value cannot be stored as one INI line");
    }
    EXPECT_EQ(ReadFile(name), legacy);
    TIniFile(name).UpdateString("Root", "K", update("да, \xC3\xA9"));
    TIniFile(name).UpdateString("New", "K", update("1"));
    // The first three updates each see the legacy value as UTF-8, also after the two refusals; the
    // update in the missing New section sees an empty string.
    EXPECT_EQ(seen, (std::vector<std::string>{"да", "да", "да", ""}));
    // The new value is stored as UTF-8 bytes, and the new section is appended at the end.
    EXPECT_EQ(ReadFile(name), "[Root]\nK=да, \xC3\xA9\n[New]\nK=1\n");
}

// Each update reads and writes under the lock: updates of one value from
// several processes at once lose none of each other's changes.
TEST(IniUpdate, ConcurrentUpdatesOfOneValueLoseNothing) {
    constexpr int kProcesses = 3, kUpdates = 40;
    TempFolder dir;
    const std::string name = dir / "shared.ini";
    RunInProcesses(kProcesses, [&](int p) {
        for (int k = 0; k < kUpdates; ++k)
            TIniFile(name).UpdateString("Root", "List", [&](const std::string& Stored) {
                // Each updater appends its own token to whatever is stored, so an update that was
                // lost would drop a token.
                return Stored + "p" + std::to_string(p) + "k" + std::to_string(k) + ",";
            });
    });
    const std::string list = TIniFile(name).ReadString("Root", "List", "");
    for (int p = 0; p < kProcesses; ++p)
        for (int k = 0; k < kUpdates; ++k)
            EXPECT_NE(list.find("p" + std::to_string(p) + "k" + std::to_string(k) + ","), std::string::npos) << p << k;
    // Each token holds one comma, so 3 × 40 = 120 commas, with every token found, means that each
    // token is present exactly once.
    EXPECT_EQ(std::count(list.begin(), list.end(), ','), kProcesses * kUpdates);
}

TEST(IniFileName, BareNameLivesInTheUserConfigFolder) {
    TempFolder dir;
    const std::string config = dir / "nested/config";
    {
        orbtest::ScopedEnv xdg("XDG_CONFIG_HOME", config);
        TIniFile ini("Bare.ini");
        EXPECT_EQ(ini.FileName(), config + "/Bare.ini");
        EXPECT_EQ(ini.ReadString("Root", "K", kDefault), kDefault);
        ini.WriteString("Root", "K", "v");  // creates the missing folders
        EXPECT_EQ(ReadFile(config + "/Bare.ini"), "[Root]\nK=v\n");
    }
    {
        // An empty XDG_CONFIG_HOME is not used; the folder comes from HOME, with ".config" added.
        orbtest::ScopedEnv xdg("XDG_CONFIG_HOME", "");
        orbtest::ScopedEnv home("HOME", dir / "home");
        EXPECT_EQ(TIniFile("Bare.ini").FileName(), dir / "home/.config/Bare.ini");
    }
    // A name with a folder part, even just "./", is used as it stands.
    EXPECT_EQ(TIniFile("./Here.ini").FileName(), "./Here.ini");
}

// A user id without a passwd entry and without HOME (as in containers and
// CI runners) has no configuration folder: never the current folder, where
// anyone could have planted the file. Run as root, which may take on such an
// id in a child process.
TEST(IniFileName, NoFolderWithoutHomeOrPasswdEntry) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can take on a user id without a passwd entry";
    // Counts up from 61000 to the first user id that has no passwd entry.
    uid_t unused = 61000;
    while (getpwuid(unused)) ++unused;
    TempFolder dir;
    // Full permissions let the unknown user id change into the folder and read the planted file if
    // the lookup went there.
    std::filesystem::permissions(dir.Path, std::filesystem::perms::all);
    std::filesystem::create_directory(dir.Path / ".config");
    // With the current folder set to this one below, ".config/Bare.ini" is exactly where a lookup
    // relative to the current folder would land.
    WriteFile(dir / ".config/Bare.ini", "[Root]\nK=planted\n");
    const std::string noFolder =
        "no configuration folder is known (neither XDG_CONFIG_HOME nor HOME is an absolute path, and the user has no "
        "home folder in the passwd database)";
    // EXPECT_EXIT runs the block in a child process, so the changes to the environment, folder and
    // ids never reach the test runner.
    EXPECT_EXIT(
        {
            unsetenv("XDG_CONFIG_HOME");
            setenv("HOME", "relative", 1);
            if (chdir(dir.Path.c_str()) != 0 || setresgid(unused, unused, unused) != 0 ||
                setresuid(unused, unused, unused) != 0)
                _exit(2);
            TIniFile ini("Bare.ini");
            bool sound = UserConfigFolder().empty() && !ini.HasPlace() && ini.FileName() == "Bare.ini" &&
                         ini.ReadString("Root", "K", kDefault) == kDefault && ini.ReadError() == noFolder;
            try {
                ini.WriteString("Root", "K", "v");
                sound = false;
            } catch (const EIniFileException& e) {
                sound = sound && e.what() == "Unable to write to Bare.ini: " + noFolder;
            }
            _exit(sound ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The planted value is still there, so the refused write touched nothing.
    EXPECT_EQ(ReadFile(dir / ".config/Bare.ini"), "[Root]\nK=planted\n");
}

}  // namespace
