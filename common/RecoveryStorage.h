// The programs' storage of the user-defined functions, which loses nothing
// the user typed: what it cannot save goes to a recovery file, and a file it
// could not read is never overwritten. The window and orbcalc-cli save alike.
#pragma once

#include <map>
#include <string>

#include "orbcalc/config/OrbCfgSt.h"

namespace orb {

// Where texts that could not be saved are kept: $XDG_STATE_HOME/orbcalc,
// else ~/.local/state/orbcalc of $HOME or of the user's passwd entry. Empty
// when no absolute folder is known: never one of the current folder.
std::string RecoveryFolder();

// Why a window has no INI file then.
inline constexpr const char* NoConfigFolderText =
    "No configuration folder is known (XDG_CONFIG_HOME and HOME are not set, and the user has no home folder)";

// Writes Text (single-byte, lines ended by CR LF) as UTF-8 with LF line ends
// to a new file, private to the user, in RecoveryFolder() (made as needed).
// Gives the file's path, or raises EIniFileException with the reason.
std::string SaveRecoveryFile(const std::string& Text);
// The same for a text in UTF-8 (lines ended by LF or CR LF).
std::string SaveUtf8RecoveryFile(const std::string& Utf8Text);
// Problem, told with where Utf8Text was kept instead: it is saved to a
// recovery file, and ".\nYour text was saved to <path>." follows; when that
// fails too, that it is lost and why.
std::string KeptInRecoveryFile(const std::string& Problem, const std::string& Utf8Text);

// A TOrbCfgStorage that keeps every value it cannot store. When an INI file
// that exists cannot be read, it remembers why (ReadError) and from then on
// writes nothing to that file: the file may hold values that were never
// seen, and writing would lose them. A value that is not written to the INI
// file, for that reason or because the write failed, is decoded (as the
// control connections encode texts) and saved in a recovery file, and the
// error raised says where it went, or that it is lost. An empty IniFileName
// means that there is no INI file: nothing is read, and every value goes to
// a recovery file.
//
// A save never drops what another program saved since this storage read the
// value: WriteValue applies the changes made to the value's lines since it
// was read to the lines stored now (MergeFunctionLines, by function name),
// under the INI file's save lock. Where both changed one function
// differently, this save's line wins; the other line goes to a recovery file,
// and the error raised after the save names it.
class TRecoveryCfgStorage : public TOrbCfgStorage {
public:
    using TOrbCfgStorage::TOrbCfgStorage;

    // Who saved, as the message after a merge with another program's lines
    // names the lines that won.
    std::string OwnLines = "This window's lines";

    void WriteValue(const std::string& Param, const std::string& Value) override;
    void ReadValue(const std::string& Param, std::string& Value) override;

    // Param's stored text (UTF-8) as last read or written here; "" when none.
    std::string Known(const std::string& Param) const {
        const auto found = FKnown.find(Param);
        return found == FKnown.end() ? std::string() : found->second;
    }
    // Why the INI file could not be read; "" when it could, or it is missing.
    const std::string& ReadError() const { return FReadError; }
    // The path of the INI file as the INI layer resolves IniFileName; "" when
    // there is no INI file.
    std::string IniPath() const;

private:
    // Why values are not written to the INI file; "" when they are.
    std::string WhyNotWritten() const;
    // Writes Value merged with what others saved; gives the recovery file of
    // their lines that lost to Value's, "" when none did.
    std::string WriteMerged(const std::string& Param, const std::string& Value);
    // What a save tells first when another program changed the functions it
    // changed.
    std::string OthersSavedMeanwhile() const;
    // WriteMerged, giving why it failed ("" when it did not).
    std::string TryWriteMerged(const std::string& Param, const std::string& Value, std::string& Kept);
    std::string FReadError;
    // Each parameter's stored text (UTF-8) as last read or written here.
    std::map<std::string, std::string> FKnown;
};

}  // namespace orb
