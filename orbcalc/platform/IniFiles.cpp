#include "orbcalc/platform/IniFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/SysUtils.h"

namespace orb {

namespace {

// Reasons of the INI layer's own; the others are the system's.
const char* const kNotOneLine = "the name or value cannot be stored as one INI line";
const char* const kNoUnicodeForm = "a character of the code page has no Unicode form";
const char* const kNotRegular = "Not a regular file";
const char* const kOutOfMemory = "Out of memory";
const char* const kNoConfigFolder =
    "no configuration folder is known (neither XDG_CONFIG_HOME nor HOME is an absolute path, and the user has no "
    "home folder in the passwd database)";

// The files a save uses besides the INI file itself; a failure of one of
// them names it: "cannot open the lock /c/.OrbCalc.ini.lock: Is a directory".
const char* const kCannotOpenLock = "cannot open the lock ";
const char* const kCannotTakeLock = "cannot take the lock ";
const char* const kCannotCreateTemp = "cannot create the temporary file ";
const char* const kCannotWriteTemp = "cannot write the temporary file ";
const char* const kLockWaitStopped = "stopped while waiting for the lock ";

// The one error of the INI layer.
[[noreturn]] void RaiseUnableToWrite(const std::string& FileName, const std::string& Reason) {
    throw EIniFileException("Unable to write to " + FileName + ": " + Reason);
}

// Why a file other than the INI file failed: what was done, its path, the error.
std::string FileFailure(const char* What, const std::string& Path, int Error) {
    return What + Path + ": " + std::strerror(Error);
}

// A UTF-8 byte order mark that starts a text: no part of its first line.
size_t BomLength(std::string_view Text) { return Text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

// ---- Syntax of one line ----

enum class LineKind { Other, Comment, Section, Key };

struct ParsedLine {
    LineKind Kind = LineKind::Other;
    std::string_view Name;  // section name or key, blanks trimmed
    size_t ValueStart = 0;  // offset of the value within the line (keys only)
};

bool IsBlankChar(char C) { return static_cast<unsigned char>(C) <= ' '; }

std::string_view TrimView(std::string_view S) {
    while (!S.empty() && IsBlankChar(S.front())) S.remove_prefix(1);
    while (!S.empty() && IsBlankChar(S.back())) S.remove_suffix(1);
    return S;
}

ParsedLine ParseLine(std::string_view Line) {
    ParsedLine result;
    const std::string_view body = TrimView(Line);
    if (body.empty()) return result;
    if (body.front() == ';' || body.front() == '#') {
        result.Kind = LineKind::Comment;
    } else if (body.front() == '[' && body.find(']') != std::string_view::npos) {
        result.Kind = LineKind::Section;
        result.Name = TrimView(body.substr(1, body.find(']') - 1));
    } else if (const size_t eq = Line.find('='); eq != std::string_view::npos) {
        result.Kind = LineKind::Key;
        result.Name = TrimView(Line.substr(0, eq));
        result.ValueStart = eq + 1;
    }
    return result;
}

// ---- Finding a key in the text of a file ----

// Where a section and a key were found in the text; offsets into the text.
struct KeyPlace {
    bool SectionFound = false;
    size_t InsertAt = 0;          // just after the section's header or last key line
    bool InsertNeedsEol = false;  // that line is the last one and has no line end
    bool KeyFound = false;
    size_t LineBegin = 0;   // the key's line starts here
    size_t ValueBegin = 0;  // the stored value is [ValueBegin, ValueEnd)
    size_t ValueEnd = 0;
};

// ---- Encodings ----

// A line the program writes is UTF-8. Older files hold single-byte text, so
// a line that is not valid UTF-8 is read in the legacy code page (Windows-1251
// unless ORBCALC_CODEPAGE names another).

bool IsAscii(std::string_view S) {
    for (char c : S)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Part of Line in UTF-8, whichever way the line is written.
std::string LineTextAsUtf8(std::string_view Line, std::string_view Part) {
    if (IsAscii(Part) || IsValidUtf8(Line)) return std::string(Part);
    return CodePageToUtf8(Part, LegacyFileCodePage());
}

// Whether Name, read from Line, is Wanted (in the active code page) when
// case is ignored. A name the active code page cannot hold is no name asked for.
bool SameName(std::string_view Line, std::string_view Name, std::string_view Wanted) {
    if (IsAscii(Name)) return SameText(Name, Wanted);
    std::string name;
    TCodePageFault fault;
    return TryUtf8ToCodePage(LineTextAsUtf8(Line, Name), name, fault) && SameText(name, Wanted);
}

// Characters of a line before Offset, counting UTF-8 sequences as one.
int CharactersBefore(std::string_view Line, size_t Offset) {
    const bool utf8 = IsValidUtf8(Line);
    int count = 0;
    for (size_t i = 0; i < Offset; ++i) count += !utf8 || (static_cast<unsigned char>(Line[i]) & 0xC0) != 0x80;
    return count;
}

KeyPlace FindKey(std::string_view Text, std::string_view Section, std::string_view Ident) {
    KeyPlace place;
    const std::string_view section = TrimView(Section);
    const std::string_view ident = TrimView(Ident);
    bool inSection = false;
    for (size_t begin = BomLength(Text); begin < Text.size();) {
        size_t stop = Text.find('\n', begin);
        const bool hasEol = stop != std::string_view::npos;
        if (!hasEol) stop = Text.size();
        size_t end = stop;
        // A CR before the LF, or one that ends the file (a CR LF cut short),
        // ends the line: a value reads the same once a line is added after it.
        if (end > begin && Text[end - 1] == '\r') --end;
        const size_t next = hasEol ? stop + 1 : stop;
        const std::string_view line = Text.substr(begin, end - begin);
        const ParsedLine parsed = ParseLine(line);
        if (parsed.Kind == LineKind::Section) {
            if (place.SectionFound) break;  // the first section of that name ends here
            inSection = SameName(line, parsed.Name, section);
            place.SectionFound = inSection;
            if (inSection) place.InsertAt = next, place.InsertNeedsEol = !hasEol;
        } else if (inSection && parsed.Kind == LineKind::Key) {
            if (SameName(line, parsed.Name, ident)) {
                place.KeyFound = true;
                place.LineBegin = begin;
                place.ValueBegin = begin + parsed.ValueStart;
                place.ValueEnd = end;
                break;
            }
            place.InsertAt = next, place.InsertNeedsEol = !hasEol;
        }
        begin = next;
    }
    return place;
}

// The value at Place in the active code page; a character it lacks is
// refused with its place in the file.
std::string ValueInCodePage(std::string_view Text, const KeyPlace& Place, const std::string& FileName) {
    const std::string_view line(Text.data() + Place.LineBegin, Place.ValueEnd - Place.LineBegin);
    const size_t valueOffset = Place.ValueBegin - Place.LineBegin;
    const std::string utf8 = LineTextAsUtf8(line, line.substr(valueOffset));
    std::string value;
    TCodePageFault fault;
    if (TryUtf8ToCodePage(utf8, value, fault)) return value;
    fault.Line = 1 + static_cast<int>(std::count(Text.begin(), Text.begin() + Place.LineBegin, '\n'));
    fault.Column += CharactersBefore(line, valueOffset);
    throw ECodePageError(fault, FileName, utf8);
}

// The line end the file already uses (CR LF or LF); LF for a new file.
std::string_view LineEndOf(std::string_view Text) {
    const size_t lf = Text.find('\n');
    return lf != std::string_view::npos && lf > 0 && Text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// What ends a last line that has no LF: just the LF when it ends with the
// CR of a CR LF cut short, else a whole line end.
std::string_view EndOfLastLine(std::string_view Text, std::string_view Eol) {
    return !Text.empty() && Text.back() == '\r' ? "\n" : Eol;
}

// Names and values that would not read back as written (or would add lines).
bool CanStore(std::string_view Section, std::string_view Ident, std::string_view Value) {
    if (Section.find_first_of("]\r\n") != std::string_view::npos) return false;
    if (Ident.find_first_of("=\r\n") != std::string_view::npos) return false;
    const std::string_view key = TrimView(Ident);
    if (!key.empty() && (key.front() == ';' || key.front() == '#' || key.front() == '[')) return false;
    return Value.find_first_of("\r\n") == std::string_view::npos;
}

// Whether every byte of S is a character of the active code page: an
// undefined one has no UTF-8 form to be stored in. UTF-8 text must be well-formed.
bool AllDefined(std::string_view S) {
    if (ActiveCodePage().Utf8) return IsValidUtf8(S);
    for (char c : S)
        if (!ActiveCodePage().IsDefined(static_cast<unsigned char>(c))) return false;
    return true;
}

// The text of the file with the key at Place set to Value; Section, Ident
// and Value in UTF-8. A rewritten line is UTF-8 as a whole.
std::string WithValue(const std::string& Text, const KeyPlace& Place, const std::string& Section,
                      const std::string& Ident, const std::string& Value) {
    const KeyPlace& place = Place;
    const std::string_view eol = LineEndOf(Text);
    std::string out;
    out.reserve(Text.size() + Section.size() + Ident.size() + Value.size() + 8);
    if (place.KeyFound) {
        const std::string_view line(Text.data() + place.LineBegin, place.ValueEnd - place.LineBegin);
        out.append(Text, 0, place.LineBegin);
        out.append(LineTextAsUtf8(line, line.substr(0, place.ValueBegin - place.LineBegin)));
        out.append(Value).append(Text, place.ValueEnd);
    } else if (place.SectionFound) {
        out.append(Text, 0, place.InsertAt);
        if (place.InsertNeedsEol) out.append(EndOfLastLine(Text, eol));
        out.append(Ident).append("=").append(Value).append(eol).append(Text, place.InsertAt);
    } else {
        out = Text;
        if (out.size() > BomLength(out) && out.back() != '\n') out.append(EndOfLastLine(out, eol));
        out.append("[").append(Section).append("]").append(eol);
        out.append(Ident).append("=").append(Value).append(eol);
    }
    return out;
}

// ---- Files ----

// A file descriptor closed when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int Fd = -1) : FFd(Fd) {}
    ~FileHandle() { Reset(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return FFd; }
    void Reset(int Fd = -1) {
        if (FFd >= 0) close(FFd);
        FFd = Fd;
    }
    // Closes now; false with errno set when closing reports an error.
    bool Close() {
        const int fd = FFd;
        FFd = -1;
        return close(fd) == 0;
    }

private:
    int FFd;
};

enum class ReadResult { Ok, Missing, Failed };

// Reads a regular file whole; Reason tells why it failed. Never blocks on a
// pipe or device: the file is opened without waiting, then checked.
ReadResult ReadWholeFile(const std::string& Path, std::string& Text, std::string& Reason) {
    Text.clear();
    const FileHandle file(open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        Reason = std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat st {};
    if (fstat(file.Get(), &st) != 0) {
        Reason = std::strerror(errno);
        return ReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        Reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : kNotRegular;
        return ReadResult::Failed;
    }
    try {
        Text.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(file.Get(), buffer, sizeof buffer);
            if (n > 0) Text.append(buffer, static_cast<size_t>(n));
            else if (n == 0) return ReadResult::Ok;
            else if (errno != EINTR) break;
        }
        Reason = std::strerror(errno);
    } catch (const std::bad_alloc&) {
        Text = std::string();
        Reason = kOutOfMemory;
    }
    return ReadResult::Failed;
}

bool WriteAll(int Fd, std::string_view Data) {
    while (!Data.empty()) {
        const ssize_t n = write(Fd, Data.data(), Data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        Data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

std::string BaseNameOf(const std::string& Path) { return Path.substr(Path.rfind('/') + 1); }

// Creates Folder and its missing parents (private to the user, as the
// configuration folder should be). Failures show later, when writing.
void MakeFolders(const std::string& Folder) {
    for (size_t slash = Folder.find('/', 1);; slash = Folder.find('/', slash + 1)) {
        mkdir(Folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) break;
    }
}

// ---- The save lock ----

// A wait for a lock that may be given up: the thread that waits blocks in
// flock (fair to the other waiters, as polling is not) on a descriptor of
// its own; when the save has given up by the time the lock comes, that
// thread lets it go again.
struct LockWaiter {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    bool Abandoned = false;
    int Error = 0;
};

void WaitForLock(const std::shared_ptr<LockWaiter>& Waiter, int Fd) {
    int error = 0;
    while (flock(Fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            error = errno;
            break;
        }
    const std::lock_guard<std::mutex> guard(Waiter->Mutex);
    if (Waiter->Abandoned && error == 0) flock(Fd, LOCK_UN);
    close(Fd);
    Waiter->Finished = true;
    Waiter->Error = error;
    Waiter->Done.notify_all();
}

// Whether Fd (when there is one) is readable now.
bool IsReadable(int Fd) {
    pollfd entry{Fd, POLLIN, 0};
    return Fd >= 0 && poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

// How often a wait for the lock looks whether it is to be given up.
constexpr std::chrono::milliseconds kStopCheckEvery{20};

// Takes the exclusive lock of Fd within Wait: 0, ETIMEDOUT, ECANCELED (once
// StopFd is readable) or the error.
int LockWithin(int Fd, std::chrono::milliseconds Wait, int StopFd) {
    if (flock(Fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK) return errno;
    if (IsReadable(StopFd)) return ECANCELED;
    if (Wait.count() <= 0) return ETIMEDOUT;
    // The duplicate shares the lock with Fd (one open file description).
    const int shared = fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    if (shared < 0) return errno;
    std::shared_ptr<LockWaiter> waiter;
    try {
        waiter = std::make_shared<LockWaiter>();
        std::thread(WaitForLock, waiter, shared).detach();
    } catch (const std::system_error& e) {  // no thread could be started
        close(shared);
        return e.code().value();
    } catch (...) {
        close(shared);
        throw;
    }
    const auto deadline = std::chrono::steady_clock::now() + Wait;
    std::unique_lock<std::mutex> guard(waiter->Mutex);
    for (;;) {
        const auto until =
            StopFd < 0 ? deadline : std::min(deadline, std::chrono::steady_clock::now() + kStopCheckEvery);
        if (waiter->Done.wait_until(guard, until, [&] { return waiter->Finished; })) return waiter->Error;
        const bool stopped = IsReadable(StopFd);
        if (stopped || std::chrono::steady_clock::now() >= deadline) {
            waiter->Abandoned = true;
            return stopped ? ECANCELED : ETIMEDOUT;
        }
    }
}

// The lock a save holds from reading the file to replacing it. The lock file
// stays in place: removing it would let a save that is waiting on the
// removed file run beside one that made a new file.
class SaveLock {
public:
    // Takes the lock of the file at RealPath; throws the write error when it
    // cannot be had, or when StopFd becomes readable while it is waited for.
    SaveLock(const std::string& FileName, const std::string& RealPath, std::chrono::milliseconds Wait, int StopFd) {
        const std::string lockName = TIniFile::LockFileName(RealPath);
        const auto deadline = std::chrono::steady_clock::now() + Wait;
        // A lock file replaced while it was waited for is opened afresh.
        for (;;) {
            FHandle.Reset(OpenLockFile(lockName));
            if (FHandle.Get() < 0) RaiseUnableToWrite(FileName, FileFailure(kCannotOpenLock, lockName, errno));
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const int error = LockWithin(FHandle.Get(), std::max(left, std::chrono::milliseconds(0)), StopFd);
            if (error == ETIMEDOUT)
                RaiseUnableToWrite(FileName, "another save kept the lock " + lockName + " for " +
                                                 std::to_string(Wait.count()) + " ms");
            if (error == ECANCELED) RaiseUnableToWrite(FileName, kLockWaitStopped + lockName);
            if (error != 0) RaiseUnableToWrite(FileName, FileFailure(kCannotTakeLock, lockName, error));
            if (StillInPlace(lockName)) return;
            if (std::chrono::steady_clock::now() >= deadline)
                RaiseUnableToWrite(FileName, "the lock " + lockName + " was replaced again and again");
        }
    }

private:
    // The lock file, opened (made when missing); -1 with errno set when it
    // cannot be. When neither way works, the error is that of making it:
    // a lock file that is missing from a folder one may not write to is
    // refused for want of permission, not for being missing.
    static int OpenLockFile(const std::string& LockName) {
        const int fd = open(LockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EACCES) return fd;
        // Another user's lock file of a shared file: a lock needs no write access.
        const int readOnly = open(LockName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (readOnly < 0) errno = EACCES;
        return readOnly;
    }

    bool StillInPlace(const std::string& LockName) const {
        struct stat held {
        }, named{};
        return fstat(FHandle.Get(), &held) == 0 && lstat(LockName.c_str(), &named) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }

    FileHandle FHandle;
};

// ---- Replacing a file ----

// A new, uniquely named file beside Path with the given permissions from
// its creation on; removed again unless Keep() is called.
class TempFile {
public:
    TempFile(const std::string& Folder, const std::string& Base, mode_t Mode) {
        thread_local std::mt19937_64 random{std::random_device{}()};
        for (int attempt = 0; attempt < 100; ++attempt) {
            FPath = Folder + "/." + Base + "." + std::to_string(random() % 1000000000u) + ".tmp";
            // The umask may narrow the mode here, never widen it.
            FHandle.Reset(open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, Mode & 0777));
            if (FHandle.Get() >= 0 || errno != EEXIST) break;
        }
        FCreated = FHandle.Get() >= 0;
    }
    ~TempFile() {
        if (FCreated && !FKept) unlink(FPath.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    FileHandle& Handle() { return FHandle; }
    const std::string& Path() const { return FPath; }
    void Keep() { FKept = true; }

private:
    std::string FPath;
    FileHandle FHandle;
    bool FCreated = false;
    bool FKept = false;
};

void SyncFolder(const std::string& Folder) {
    const FileHandle folder(open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) fsync(folder.Get());
}

// Writes Text to a temporary file that has the old file's owner and
// permissions (a new file's: 0666 less the umask) before a byte is written,
// syncs it and renames it over Path. "" on success, else why it failed,
// naming the temporary file when that failed (and nothing changed).
std::string ReplaceFile(const std::string& Path, std::string_view Text, const struct stat* Old) {
    const std::string folder = FolderOf(Path);
    TempFile temp(folder, BaseNameOf(Path), Old ? Old->st_mode & 07777 : 0666);
    const int fd = temp.Handle().Get();
    if (fd < 0) return FileFailure(kCannotCreateTemp, temp.Path(), errno);
    if (Old) {
        if (fchown(fd, Old->st_uid, Old->st_gid) != 0) { /* kept by whoever may */
        }
        if (fchmod(fd, Old->st_mode & 07777) != 0) return FileFailure(kCannotWriteTemp, temp.Path(), errno);
    }
    if (!WriteAll(fd, Text) || fsync(fd) != 0 || !temp.Handle().Close())
        return FileFailure(kCannotWriteTemp, temp.Path(), errno);
    if (rename(temp.Path().c_str(), Path.c_str()) != 0) return std::strerror(errno);
    temp.Keep();
    SyncFolder(folder);
    return "";
}

// A symbolic link is written through to the file it points at, so that the
// link itself stays in place. False (errno set) when the link leads nowhere.
bool ResolveLink(std::string& Path) {
    struct stat st {};
    if (lstat(Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char* real = realpath(Path.c_str(), nullptr);
    if (!real) return false;
    Path = real;
    std::free(real);
    return true;
}

// Why Path cannot be replaced as an INI file: "" when it is a regular file
// or missing. Checked before the lock so no lock file is made for a folder.
std::string NotAFileReason(const std::string& Path) {
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
    if (S_ISREG(st.st_mode)) return "";
    return S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : kNotRegular;
}

}  // namespace

// Only absolute folders count: a relative one would put the user's settings
// in whatever folder a program is started from, where anyone may have
// planted a file.
std::string UserFolder(const char* XdgVariable, const char* UnderHome) {
    const char* xdg = std::getenv(XdgVariable);
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/" + UnderHome;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return std::string(pw->pw_dir) + "/" + UnderHome;
    return {};
}

std::string UserConfigFolder() { return UserFolder("XDG_CONFIG_HOME", ".config"); }

TIniFile::TIniFile(const std::string& AFileName) : FBareName(AFileName.find('/') == std::string::npos) {
    const std::string folder = FBareName ? UserConfigFolder() : std::string();
    FHasPlace = !FBareName || !folder.empty();
    FFileName = FBareName && FHasPlace ? folder + "/" + AFileName : AFileName;
}

std::string TIniFile::LockFileName(const std::string& RealPath) {
    std::string folder = FolderOf(RealPath);
    if (char* real = realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    }
    return (folder == "/" ? "" : folder) + "/." + BaseNameOf(RealPath) + ".lock";
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
    std::string text, reason;
    if (!FHasPlace || ReadWholeFile(FFileName, text, reason) != ReadResult::Ok) return Default;
    const KeyPlace place = FindKey(text, Section, Ident);
    if (!place.KeyFound) return Default;
    const std::string_view value(text.data() + place.ValueBegin, place.ValueEnd - place.ValueBegin);
    if (IsAscii(value)) return std::string(value);
    return ValueInCodePage(text, place, FFileName);
}

std::string TIniFile::ReadError() const {
    if (!FHasPlace) return kNoConfigFolder;
    std::string text, reason;
    return ReadWholeFile(FFileName, text, reason) == ReadResult::Failed ? reason : std::string();
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    const auto fail = [this](const std::string& Reason) { RaiseUnableToWrite(FFileName, Reason); };
    try {
        if (!FHasPlace) fail(kNoConfigFolder);
        if (!CanStore(Section, Ident, Value)) fail(kNotOneLine);
        if (!AllDefined(Section + Ident + Value)) fail(kNoUnicodeForm);
        std::string path = FFileName;
        if (!ResolveLink(path)) fail(std::strerror(errno));
        if (FBareName) MakeFolders(FolderOf(path));
        if (const std::string reason = NotAFileReason(path); !reason.empty()) fail(reason);

        const SaveLock lock(FFileName, path, LockWait, LockStopFd);
        // An existing file that cannot be read in full is never replaced: its
        // other lines would be lost.
        std::string text, reason;
        const ReadResult read = ReadWholeFile(path, text, reason);
        if (read == ReadResult::Failed) fail(reason);
        struct stat old {};
        const bool exists = read == ReadResult::Ok && stat(path.c_str(), &old) == 0;
        // A read-only file stays as it is.
        if (exists && access(path.c_str(), W_OK) != 0) fail(std::strerror(errno));
        const std::string updated = WithValue(text, FindKey(text, Section, Ident), CodePageToUtf8(Section),
                                              CodePageToUtf8(Ident), CodePageToUtf8(Value));
        if (const std::string failure = ReplaceFile(path, updated, exists ? &old : nullptr); !failure.empty())
            fail(failure);
    } catch (const std::bad_alloc&) {
        fail(kOutOfMemory);
    }
}

}  // namespace orb
