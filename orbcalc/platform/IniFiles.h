// INI files: named values in sections of a plain text file.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "orbcalc/platform/Classes.h"

namespace orb {

// One INI file, opened afresh for every access so the file on disk is always
// current. Syntax as read:
//   - lines end with LF or CR LF; the CR of a CR LF is not part of the line,
//     nor is a CR that ends the file;
//   - "[name]" starts a section (blanks around it and around the name ignored,
//     text after the closing bracket ignored);
//   - "key=value" inside a section: blanks around the key are ignored, the
//     value is everything after the first "=" exactly as stored, so a value
//     reads back character for character as it was written;
//   - lines starting with ";" or "#" are comments; anything else is ignored.
// Sections and keys are found ignoring case; the first of duplicates wins.
// Lines are written in UTF-8. A line read is taken as UTF-8 when it is valid
// UTF-8, else as the legacy code page of older files (LegacyFileCodePage);
// names and values come back in the active code page, and a value holding a
// character it lacks raises ECodePageError (file, line and column).
// A UTF-8 byte order mark at the start of the file is no part of the first
// line; it is kept when the file is rewritten.
// Only regular files are read and written: a FIFO or device is refused, and
// never waited on.
// A file name without a folder lives in the user's configuration folder
// (UserConfigFolder()), which is created when first written. While no such
// folder is known the file has no place (HasPlace() is false): reads give
// the default, ReadError() says why, and WriteString raises
// "Unable to write to <name>: no configuration folder is known (...)".
class TIniFile : public TObject {
public:
    explicit TIniFile(const std::string& AFileName);

    // The path the file is read from and written to (a bare name resolved;
    // left bare when it has no place).
    const std::string& FileName() const { return FFileName; }
    // False for a bare name while no configuration folder is known.
    bool HasPlace() const { return FHasPlace; }

    // The value of Ident in Section; Default when the file, the section or
    // the key is missing or the file cannot be read.
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
    // Why the file cannot be read: "" when it can, or when it does not exist;
    // else the system's reason ("Permission denied", "Is a directory"),
    // "Not a regular file", "Out of memory", or, when it has no place,
    // "no configuration folder is known (...)".
    std::string ReadError() const;
    // Sets Ident in Section to Value, creating the file, section or key as
    // needed and keeping every other line as it was. The file is replaced as
    // a whole (a synced temporary file, made with the old file's permissions
    // before anything is written to it, renamed over it), so readers never
    // see it half written. Saves of several threads or programs follow each
    // other: each holds an advisory lock on the file LockFileName() while it
    // reads, changes and replaces the file, so no save loses another's keys.
    // Raises EIniFileException "Unable to write to <file>: <reason>" when the
    // file cannot be written, the names and value cannot be stored as one INI
    // line, or the lock is not had within LockWait (or before LockStopFd is
    // readable); the old file is then untouched. A reason about the lock file
    // or the temporary file names that file.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    // Sets Ident in Section to what Update makes of the value stored there
    // now, with no other save between the read and the write: Update runs
    // while the lock of WriteString is held, and may merge. Update is given
    // the stored value in UTF-8 ("" when the file, the section or the key is
    // missing) and gives the new value in UTF-8. Fails as WriteString does;
    // an exception of Update leaves the file untouched and reaches the caller.
    using TUpdate = std::function<std::string(const std::string& StoredUtf8)>;
    void UpdateString(const std::string& Section, const std::string& Ident, const TUpdate& Update);

    // How long a save waits for another save's lock.
    static constexpr std::chrono::milliseconds kDefaultLockWait{5000};
    std::chrono::milliseconds LockWait = kDefaultLockWait;
    // A descriptor that, once readable, ends a save's wait for another save's
    // lock at once (a program that is asked to stop); -1 for none. It is only
    // polled, never read.
    int LockStopFd = -1;

    // The lock of a file: ".<name>.lock" beside the file that is really
    // written (symbolic links followed), so every spelling of a path shares it.
    static std::string LockFileName(const std::string& RealPath);

private:
    // The locked read, update and replace of WriteString and UpdateString;
    // Section and Ident in the active code page, checked already.
    void Replace(const std::string& Section, const std::string& Ident, const TUpdate& Update);
    std::string FFileName;
    bool FBareName = false;
    bool FHasPlace = true;
};

// A folder of the user's: the one the XDG variable names when it is an
// absolute path, else UnderHome in $HOME when HOME is one, else UnderHome in
// the user's home folder of the passwd database. Empty when none of them is
// known: never a relative path, so nothing is ever looked for or kept in the
// folder a program was started from.
std::string UserFolder(const char* XdgVariable, const char* UnderHome);

// The folder that holds configuration files named without a folder:
// UserFolder("XDG_CONFIG_HOME", ".config").
std::string UserConfigFolder();

}  // namespace orb
