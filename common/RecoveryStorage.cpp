#include "common/RecoveryStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "common/FunctionMerge.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/IniFiles.h"
#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {

namespace {

// Creates Folder and its missing parents, private to the user.
void MakeFolders(const std::string& Folder) {
    for (size_t slash = Folder.find('/', 1);; slash = Folder.find('/', slash + 1)) {
        mkdir(Folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) break;
    }
}

// "functions-YYYYMMDD-HHMMSS", the moment the text was kept.
std::string RecoveryBaseName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("functions-") + stamp;
}

// A UTF-8 text as a user's text file: LF line ends, one after the last line.
std::string AsTextFile(const std::string& Utf8) {
    std::string unix;
    unix.reserve(Utf8.size() + 1);
    for (size_t i = 0; i < Utf8.size(); ++i)
        if (!(Utf8[i] == '\r' && i + 1 < Utf8.size() && Utf8[i + 1] == '\n')) unix += Utf8[i];
    if (!unix.empty() && unix.back() != '\n') unix += '\n';
    return unix;
}

// The lines of a stored text (UTF-8, as EncodeText keeps it) in the code page;
// ECodePageError placed in the lines after Where when it cannot hold them.
std::vector<std::string> StoredLines(const std::string& Utf8, const std::string& Where) {
    return SplitLines(Utf8ToCodePage(DecodeText(Utf8), Where));
}

const char* const kNoRecoveryFolder =
    "no folder for it is known (XDG_STATE_HOME and HOME are not set, and the user has no home folder)";

[[noreturn]] void RaiseCannotKeep(const std::string& Where, int Error) {
    throw EIniFileException("cannot write to " + Where + ": " + std::strerror(Error));
}

}  // namespace

std::string RecoveryFolder() {
    const std::string state = UserFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? state : state + "/orbcalc";
}

std::string SaveRecoveryFile(const std::string& Text) { return SaveUtf8RecoveryFile(CodePageToUtf8(Text)); }

std::string SaveUtf8RecoveryFile(const std::string& Utf8Text) {
    const std::string folder = RecoveryFolder();
    if (folder.empty()) throw EIniFileException(kNoRecoveryFolder);
    MakeFolders(folder);
    const std::string data = AsTextFile(Utf8Text);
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
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) RaiseCannotKeep(folder, errno);
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t written = write(fd, data.data() + done, data.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            done += static_cast<size_t>(written);
        }
        const int error = done < data.size() ? (errno ? errno : ENOSPC) : fsync(fd) != 0 ? errno : 0;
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
    RaiseCannotKeep(folder, EEXIST);
}

std::string TRecoveryCfgStorage::IniPath() const {
    return IniFileName.empty() ? std::string() : TIniFile(IniFileName).FileName();
}

std::string KeptInRecoveryFile(const std::string& Problem, const std::string& Utf8Text) {
    const std::string told = Problem.ends_with('.') ? Problem : Problem + ".";
    try {
        return told + "\nYour text was saved to " + SaveUtf8RecoveryFile(Utf8Text) + ".";
    } catch (const std::exception& e) {
        return told + "\nIt could not be saved elsewhere either (" + std::string(e.what()) + "): your text is lost.";
    }
}

void TRecoveryCfgStorage::ReadValue(const std::string& Param, std::string& Value) {
    if (IniFileName.empty()) {
        Value.clear();
        return;
    }
    if (StorageType == orbstIniFile && FReadError.empty()) FReadError = TIniFile(IniFileName).ReadError();
    try {
        TOrbCfgStorage::ReadValue(Param, Value);
    } catch (const ECodePageError& e) {
        FKnown[Param] = e.Utf8Text;  // the value as it is stored, shown as it is
        throw;
    }
    FKnown[Param] = CodePageToUtf8(Value);
}

std::string TRecoveryCfgStorage::WhyNotWritten() const {
    if (IniFileName.empty()) return std::string(NoConfigFolderText) + ", so the user-defined functions were not saved";
    if (!FReadError.empty()) return IniPath() + " could not be read (" + FReadError + "), so it was left as it was";
    return "";
}

std::string TRecoveryCfgStorage::OthersSavedMeanwhile() const {
    return "Another program saved other lines for the same user-defined functions to " + IniPath() + " meanwhile";
}

// Only what this save changed since the value was read is written: a line
// nobody here touched is taken as stored now. When the stored text is still
// the one read, or this save changed nothing, no merge is needed. Their
// lines that lose are kept before anything is written.
std::string TRecoveryCfgStorage::WriteMerged(const std::string& Param, const std::string& Value) {
    const std::string known = FKnown[Param];
    const std::string mine = CodePageToUtf8(Value);
    std::string written, kept;
    UpdateValue(Param, [&](const std::string& Stored) {
        if (Stored == known || mine == known || Stored == mine) {
            written = mine == known ? Stored : mine;
            return written;
        }
        std::vector<std::string> loaded;
        try {
            loaded = StoredLines(known, "");
        } catch (const ECodePageError&) {}  // never held as read: nothing of it is known
        const std::string theirs = "In the user-defined functions that another program saved to " + IniPath();
        const TFunctionMerge merge =
            MergeFunctionLines(loaded, SplitLines(DecodeText(Value)), StoredLines(Stored, theirs));
        try {
            if (!merge.Conflicts.empty()) kept = SaveRecoveryFile(JoinLines(merge.Conflicts));
        } catch (const EIniFileException& e) {
            throw EIniFileException(OthersSavedMeanwhile() + ", and they could not be kept (" + e.what() + "), so " +
                                    IniPath() + " was left as it was");
        }
        written = CodePageToUtf8(EncodeText(JoinLines(merge.Lines)));
        return written;
    });
    FKnown[Param] = written;
    return kept;
}

std::string TRecoveryCfgStorage::TryWriteMerged(const std::string& Param, const std::string& Value, std::string& Kept) {
    try {
        Kept = WriteMerged(Param, Value);
        return "";
    } catch (const EIniFileException& e) {
        return e.what();
    } catch (const ECodePageError& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return "Out of memory while saving to " + IniPath();
    }
}

void TRecoveryCfgStorage::WriteValue(const std::string& Param, const std::string& Value) {
    const std::string whyNot = WhyNotWritten();
    std::string kept;
    const std::string problem = whyNot.empty() ? TryWriteMerged(Param, Value, kept) : whyNot;
    if (problem.empty() && kept.empty()) return;
    if (problem.empty()) {
        throw EIniFileException(OthersSavedMeanwhile() + ". " + OwnLines +
                                " were saved; the other program's lines were saved to " + kept + ".");
    }
    const std::string text = DecodeText(Value);
    // Nothing typed, nothing to lose: why the INI file is not written was
    // told of at the start already.
    if (text.empty() && !whyNot.empty()) return;
    if (text.empty()) throw EIniFileException(problem);
    throw EIniFileException(KeptInRecoveryFile(problem, CodePageToUtf8(text)));
}

}  // namespace orb
