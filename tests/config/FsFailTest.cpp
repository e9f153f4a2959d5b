// The functions memo saved as the window saves it (TOrbCfgStorage with the
// memo's text through EncodeText) while the file system fails under it: a
// read-only folder, a full disk, and a program killed in the middle of a
// save. Each time the previous definitions must read back intact, a failed
// save must say "Unable to write to <file>: <reason>", and the file is never left half
// written. The tests run as root, so they use what root cannot bypass: a
// small tmpfs of their own, mounted read-only or filled up, in a mount
// namespace of their own when the machine allows one.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "orbcalc/config/OrbCfgSt.h"
#include "orbcalc/platform/SysUtils.h"
#include "tests/support/TempFolder.h"
#include "orbcalc/text/OrbTools.h"

using namespace orb;
using orbtest::TempFolder;

namespace {

const char* const kParam = "UDFList";

// A memo of Lines definition lines, each ended by CR LF as a memo's text is.
std::string Memo(int Lines, const std::string& Tag) {
    std::string text;
    for (int i = 0; i < Lines; ++i) text += Tag + std::to_string(i) + "=var1*" + std::to_string(i) + "\r\n";
    return text;
}

void SaveMemo(const std::string& Ini, const std::string& Text) {
    TOrbCfgStorage storage(nullptr);
    storage.IniFileName = Ini;
    storage.WriteValue(kParam, EncodeText(Text));
}

std::string LoadMemo(const std::string& Ini) {
    TOrbCfgStorage storage(nullptr);
    storage.IniFileName = Ini;
    std::string value;
    storage.ReadValue(kParam, value);
    return DecodeText(value);
}

// The error of a failed save, its temporary file's number read as N; ""
// when it succeeds.
std::string SaveError(const std::string& Ini, const std::string& Text) {
    try {
        SaveMemo(Ini, Text);
    } catch (const EIniFileException& e) {
        return orbtest::WithoutTemporaryNumbers(e.what());
    }
    return "";
}

// The files in Folder but the save lock, which stays beside the INI file.
std::vector<std::string> FilesIn(const std::filesystem::path& Folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder))
        if (entry.path().filename() != ".OrbCalc.ini.lock") names.push_back(entry.path().filename());
    return names;
}

// A tmpfs of the given size mounted over a fresh folder, in a mount
// namespace private to this test process when one can be had.
class SmallDisk {
public:
    explicit SmallDisk(const char* Options) {
        if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        if (mount("tmpfs", Folder.Path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, Options) == 0) Mounted = true;
        else Error = std::strerror(errno);
    }
    ~SmallDisk() {
        if (Mounted) umount2(Folder.Path.c_str(), MNT_DETACH);
    }
    bool RemountReadOnly() {
        return mount(nullptr, Folder.Path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) ==
               0;
    }
    std::string operator/(const std::string& Name) const { return Folder / Name; }

    TempFolder Folder;
    bool Mounted = false;
    std::string Error;
};

TEST(FsFail, ReadOnlyFolderKeepsTheDefinitionsAndSaysSo) {
    SmallDisk disk("size=64k");
    if (!disk.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.Error << ")";
    const std::string ini = disk / "OrbCalc.ini";
    const std::string old = Memo(3, "f");
    SaveMemo(ini, old);
    ASSERT_TRUE(disk.RemountReadOnly()) << std::strerror(errno);

    EXPECT_EQ(SaveError(ini, Memo(5, "g")), "Unable to write to " + ini + ": cannot open the lock " +
                                                (disk / ".OrbCalc.ini.lock") + ": Read-only file system");
    EXPECT_EQ(LoadMemo(ini), old);
    EXPECT_EQ(FilesIn(disk.Folder.Path), std::vector<std::string>{"OrbCalc.ini"});
    // A file that is not there yet cannot be created either.
    const std::string fresh = disk / "New.ini";
    EXPECT_EQ(SaveError(fresh, old), "Unable to write to " + fresh + ": cannot open the lock " +
                                         (disk / ".New.ini.lock") + ": Read-only file system");
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

// Fills the disk with files of 4 KB, then frees FreeBlocks of them.
void FillDisk(const SmallDisk& Disk, int FreeBlocks) {
    const std::string block(4096, 'x');
    std::vector<std::string> fillers;
    for (int i = 0;; ++i) {
        const std::string path = Disk / ("filler" + std::to_string(i));
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) break;
        const bool full = write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size());
        close(fd);
        fillers.push_back(path);
        if (full) break;
    }
    for (int i = 0; i < FreeBlocks && !fillers.empty(); ++i) {
        unlink(fillers.back().c_str());
        fillers.pop_back();
    }
}

TEST(FsFail, FullDiskKeepsTheDefinitionsAndSaysSo) {
    SmallDisk disk("size=64k");
    if (!disk.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.Error << ")";
    const std::string ini = disk / "OrbCalc.ini";
    const std::string old = Memo(3, "f");
    SaveMemo(ini, old);
    // Completely full, then with room for a part of the new file only.
    for (int freeBlocks : {0, 2}) {
        SCOPED_TRACE(freeBlocks);
        FillDisk(disk, freeBlocks);
        EXPECT_EQ(SaveError(ini, Memo(1000, "g")), "Unable to write to " + ini + ": cannot write the temporary file " +
                                                       (disk / ".OrbCalc.ini.N.tmp") + ": No space left on device");
        EXPECT_EQ(LoadMemo(ini), old);
        for (const std::string& name : FilesIn(disk.Folder.Path))
            EXPECT_TRUE(name == "OrbCalc.ini" || name.rfind("filler", 0) == 0) << name << " left behind";
        for (const std::string& name : FilesIn(disk.Folder.Path))
            if (name != "OrbCalc.ini") unlink((disk / name).c_str());
    }
    // With room again the same save goes through.
    const std::string big = Memo(1000, "g");
    EXPECT_EQ(SaveError(ini, big), "");
    EXPECT_EQ(LoadMemo(ini), big);
}

// Where no tmpfs can be mounted, a file size limit (which binds root too)
// stands in for the full disk.
TEST(FsFail, FileSizeLimitKeepsTheDefinitionsAndSaysSo) {
    TempFolder folder;
    const std::string ini = folder / "OrbCalc.ini";
    const std::string old = Memo(3, "f");
    SaveMemo(ini, old);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string error = SaveError(ini, Memo(1000, "g"));
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(error, "Unable to write to " + ini + ": cannot write the temporary file " +
                         (folder / ".OrbCalc.ini.N.tmp") + ": File too large");
    EXPECT_EQ(LoadMemo(ini), old);
    EXPECT_EQ(FilesIn(folder.Path), std::vector<std::string>{"OrbCalc.ini"});
}

// A child saves two big memos in turn, over and over, and is killed at a
// random moment; the file must then hold one of the two, whole. Rounds go
// on until several kills have landed in the middle of a save (each leaves
// its unfinished temporary file behind) or enough rounds have passed; at
// least one such kill must have landed, however fast or slow this build is.
TEST(FsFail, KilledSaveLeavesTheOldOrTheNewMemo) {
    TempFolder folder;
    const std::string ini = folder / "OrbCalc.ini";
    const std::string first = Memo(20000, "a"), second = Memo(20000, "b");
    // Kill times are spread over about three saves, timed here, so that the
    // kills fall into every phase of a save in fast and slow builds alike.
    const auto start = std::chrono::steady_clock::now();
    SaveMemo(ini, second);
    SaveMemo(ini, first);
    const auto saveMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 2;
    std::mt19937 random(12345);
    size_t midSave = 0;
    for (int round = 0; round < 300 && midSave < 5; ++round) {
        SCOPED_TRACE(round);
        const size_t filesBefore = FilesIn(folder.Path).size();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                try {
                    SaveMemo(ini, i % 2 ? first : second);
                } catch (...) {
                    _exit(3);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % (3 * saveMicros + 1)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself";
        const std::string memo = LoadMemo(ini);
        ASSERT_TRUE(memo == first || memo == second) << "half-written memo of " << memo.size() << " bytes";
        midSave += FilesIn(folder.Path).size() > filesBefore;
    }
    EXPECT_GE(midSave, 1u) << "no kill landed in the middle of a save";
}

}  // namespace
