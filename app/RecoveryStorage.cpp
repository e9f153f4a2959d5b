/*
 * Keeps text that cannot go into the INI file in a new recovery file under the user's state
 * folder, and makes the configuration storage use it. TRecoveryCfgStorage reads through
 * TOrbCfgStorage, but first records the INI file's read error. Each write is refused while there
 * is no INI file name or that error is known. When a write is refused or fails and the value holds
 * text, SaveRecoveryFile keeps that text. The exception raised then names where it went.
 */
#include "app/RecoveryStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/IniFiles.h"
#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {

namespace {

// Creates Folder and its missing parents, private to the user.
void MakeFolders(const std::string& Folder) {
    // The search starts at 1 so that the leading slash of an absolute path gives no empty prefix;
    // "/a/b" makes "/a", then "/a/b" on the npos pass. mkdir's result is not checked: a folder
    // already there is the usual case.
    for (size_t slash = Folder.find('/', 1);; slash = Folder.find('/', slash + 1)) {
        mkdir(Folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) break;
    }
}

// "functions-YYYYMMDD-HHMMSS", the moment the text was kept.
std::string RecoveryBaseName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills a local struct rather than a shared one.
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("functions-") + stamp;
}

// The memo's text as a user's text file: UTF-8, LF line ends.
std::string AsTextFile(const std::string& Text) {
    std::string unix;
    unix.reserve(Text.size());
    // A CR is dropped only before an LF, so "a\r\nb" becomes "a\nb" while a lone CR stays.
    for (size_t i = 0; i < Text.size(); ++i)
        if (!(Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')) unix += Text[i];
    std::string utf8 = CodePageToUtf8(unix);
    // Empty text stays empty; anything else ends in exactly one added or existing newline.
    if (!utf8.empty() && utf8.back() != '\n') utf8 += '\n';
    return utf8;
}

const char* const kNoRecoveryFolder =
    "no folder for it is known (XDG_STATE_HOME and HOME are not set, and the user has no home folder)";

[[noreturn]] void RaiseCannotKeep(const std::string& Where, int Error) {
    throw EIniFileException("cannot write to " + Where + ": " + std::strerror(Error));
}

}  // namespace

std::string RecoveryFolder() {
    const std::string state = UserFolder("XDG_STATE_HOME", ".local/state");
    // An empty result means no folder is known; SaveRecoveryFile refuses it.
    return state.empty() ? state : state + "/orbcalc";
}

std::string SaveRecoveryFile(const std::string& Text) {
    const std::string folder = RecoveryFolder();
    if (folder.empty()) throw EIniFileException(kNoRecoveryFolder);
    MakeFolders(folder);
    const std::string data = AsTextFile(Text);
    const std::string base = folder + "/" + RecoveryBaseName();
    // A new file each time: an earlier one is never overwritten.
    for (int n = 1; n < 1000; ++n) {
        // Appended rather than "literal" + string: GCC 12 warns falsely
        // (-Wrestrict) on that form when it is inlined.
        std::string path = base;
        if (n > 1) {
            path += '-';
            path += std::to_string(n);
        }
        path += ".txt";
        // O_EXCL makes every file a new one, O_NOFOLLOW refuses a symbolic link at the path, and
        // 0600 keeps it private.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // A taken name moves on: "functions-20240101-120000.txt", then "...-2.txt", up to "-999".
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) RaiseCannotKeep(folder, errno);
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t written = write(fd, data.data() + done, data.size() - done);
            if (written < 0 && errno == EINTR) continue;
            // A zero-byte write also ends the loop; the shortfall is judged below.
            if (written <= 0) break;
            done += static_cast<size_t>(written);
        }
        // A short write reports errno, or ENOSPC when errno is 0; a full write must also survive
        // fsync.
        const int error = done < data.size() ? (errno ? errno : ENOSPC) : fsync(fd) != 0 ? errno : 0;
        // A failed close counts only when nothing failed before, and the partial file is removed.
        if (close(fd) != 0 && error == 0) {
            unlink(path.c_str());
            RaiseCannotKeep(path, errno);
        }
        if (error != 0) {
            unlink(path.c_str());
            RaiseCannotKeep(path, error);
        }
        return path;
    }
    // Reached only when all 999 names of this second exist.
    RaiseCannotKeep(folder, EEXIST);
}

std::string TRecoveryCfgStorage::IniPath() const {
    return IniFileName.empty() ? std::string() : TIniFile(IniFileName).FileName();
}

void TRecoveryCfgStorage::ReadValue(const std::string& Param, std::string& Value) {
    if (IniFileName.empty()) {
        Value.clear();
        return;
    }
    // Only the first read error of the INI file is kept, and it stays.
    if (StorageType == orbstIniFile && FReadError.empty()) FReadError = TIniFile(IniFileName).ReadError();
    TOrbCfgStorage::ReadValue(Param, Value);
}

std::string TRecoveryCfgStorage::WhyNotWritten() const {
    if (IniFileName.empty()) return std::string(NoConfigFolderText) + ", so the user-defined functions were not saved";
    if (!FReadError.empty()) return IniPath() + " could not be read (" + FReadError + "), so it was left as it was";
    return "";
}

void TRecoveryCfgStorage::WriteValue(const std::string& Param, const std::string& Value) {
    const std::string whyNot = WhyNotWritten();
    std::string problem = whyNot;
    try {
        // Returns only when the INI file was written.
        if (whyNot.empty()) return TOrbCfgStorage::WriteValue(Param, Value);
    } catch (const EIniFileException& e) {
        problem = e.what();
    } catch (const std::bad_alloc&) {
        problem = "Out of memory while saving to " + IniPath();
    }
    const std::string text = DecodeText(Value);
    // Nothing typed, nothing to lose: why the INI file is not written was
    // told of at the start already.
    if (text.empty() && !whyNot.empty()) return;
    // Nothing to keep, so the plain write error is raised.
    if (text.empty()) throw EIniFileException(problem);
    try {
        // The exception is raised either way, so the window reports the failure and where the text
        // went.
        problem += ".\nYour text was saved to " + SaveRecoveryFile(text) + ".";
    } catch (const std::exception& e) {
        problem += ".\nIt could not be saved elsewhere either (" + std::string(e.what()) + "): your text is lost.";
    }
    throw EIniFileException(problem);
}

}  // namespace orb
