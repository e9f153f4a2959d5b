// Configuration storage: named parameters kept in an INI file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "orbcalc/platform/Classes.h"
#include "orbcalc/platform/IniFiles.h"

namespace orb {

// Kind of backing store of a TOrbCfgStorage.
enum TOrbCfgStorageType { orbstIniFile };

// Keeps named parameters in an INI file. A parameter "section.key" is the key
// after the first "." in the section before it; a name without "." is a key
// of the section "Root". Nothing is cached: every operation opens the file,
// does its one access and closes it again.
class TOrbCfgStorage : public TComponent {
public:
    explicit TOrbCfgStorage(TComponent* AOwner);
    ~TOrbCfgStorage() override;

    // Declared parameter names, one a line; the operations do not consult it.
    TStringList Params;
    // Passed unchanged to the INI layer (a bare name lives in the user's
    // configuration folder).
    std::string IniFileName;
    TOrbCfgStorageType StorageType = orbstIniFile;
    // Passed to the INI layer: a descriptor that, once readable, ends a
    // write's wait for another save's lock at once; -1 for none.
    int LockStopFd = -1;
    // Fired with the storage as sender once it is loaded from its form.
    std::function<void(TObject* Sender)> OnLoaded;

    // Stores Value as it is; raises EIniFileException when the file cannot
    // be written.
    virtual void WriteValue(const std::string& Param, const std::string& Value);
    // Stores what Update makes of the text stored now, with no other save
    // between the read and the write (the INI layer's UpdateString, under
    // its save lock), so that a save may merge with what others saved.
    // Update's text, in and out, is UTF-8, the file's own encoding, so that
    // a stored text the code page cannot hold reaches it too. Raises as
    // WriteValue; an exception of Update leaves the file untouched.
    virtual void UpdateValue(const std::string& Param, const TIniFile::TUpdate& Update);
    // Puts the stored text into Value, whole; "" when the file, section or
    // key is missing. Value is left alone for another storage type.
    virtual void ReadValue(const std::string& Param, std::string& Value);
    // Stores "1" or "0" through WriteValue.
    virtual void WriteBool(const std::string& Param, bool Value);
    // True exactly when the stored text is "1".
    virtual bool ReadBool(const std::string& Param);
    // Stores the decimal text through WriteValue.
    virtual void WriteInteger(const std::string& Param, int32_t Value);
    // The stored text as an integer; 0 when absent, not a number, or any
    // error is raised while reading.
    virtual int32_t ReadInteger(const std::string& Param);

    // Finishes loading, then fires OnLoaded.
    void Loaded() override;
};

}  // namespace orb
