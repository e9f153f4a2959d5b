// INI files: named values in sections of a plain text file.
#pragma once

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
// A file name without a folder lives in the user's configuration folder
// ($XDG_CONFIG_HOME when it is an absolute path, else ~/.config), which is
// created when first written.
class TIniFile : public TObject {
public:
    explicit TIniFile(const std::string& AFileName);

    // The path the file is read from and written to (a bare name resolved).
    const std::string& FileName() const { return FFileName; }

    // The value of Ident in Section; Default when the file, the section or
    // the key is missing or the file cannot be read.
    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const;
    // Sets Ident in Section to Value, creating the file, section or key as
    // needed and keeping every other line as it was. The file is replaced as
    // a whole (a synced temporary file renamed over it), so it is never left
    // half written. Raises EIniFileException "Unable to write to <file>" when
    // the file cannot be written or the names and value cannot be stored as
    // one INI line; the old file is then untouched.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);

private:
    std::string FFileName;
    bool FBareName = false;
};

// The folder that holds configuration files named without a folder.
std::string UserConfigFolder();

}  // namespace orb
