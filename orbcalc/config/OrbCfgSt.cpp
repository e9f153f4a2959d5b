/*
 * Maps parameter names to INI sections and keys, and routes every typed read and write through the
 * three virtual string primitives WriteValue, UpdateValue and ReadValue. Each primitive opens the
 * file named by IniFileName for its single access. Booleans and integers become text before
 * WriteValue and are parsed back after ReadValue, so a descendant that overrides the primitives
 * also changes where the typed calls store their values.
 */
#include "orbcalc/config/OrbCfgSt.h"

#include "orbcalc/platform/IniFiles.h"
#include "orbcalc/platform/SysUtils.h"

namespace orb {

namespace {

const char* const kRootSection = "Root";

// The INI section and key of a parameter name, split at its first ".".
struct IniPlace {
    std::string Section;
    std::string Key;
};

// Splits at the first dot only: "Window.Pos.X" gives section "Window" and key "Pos.X", "Width"
// gives section "Root" and key "Width", and ".X" gives an empty section.
IniPlace PlaceOf(const std::string& Param) {
    const size_t dot = Param.find('.');
    if (dot == std::string::npos) return {kRootSection, Param};
    return {Param.substr(0, dot), Param.substr(dot + 1)};
}

}  // namespace

TOrbCfgStorage::TOrbCfgStorage(TComponent* AOwner) : TComponent(AOwner) {}

TOrbCfgStorage::~TOrbCfgStorage() = default;

void TOrbCfgStorage::WriteValue(const std::string& Param, const std::string& Value) {
    if (StorageType != orbstIniFile) return;
    const IniPlace place = PlaceOf(Param);
    TIniFile ini(IniFileName);
    ini.LockStopFd = LockStopFd;
    ini.WriteString(place.Section, place.Key, Value);
}

void TOrbCfgStorage::UpdateValue(const std::string& Param, const TIniFile::TUpdate& Update) {
    if (StorageType != orbstIniFile) return;
    const IniPlace place = PlaceOf(Param);
    TIniFile ini(IniFileName);
    ini.LockStopFd = LockStopFd;
    ini.UpdateString(place.Section, place.Key, Update);
}

void TOrbCfgStorage::ReadValue(const std::string& Param, std::string& Value) {
    if (StorageType != orbstIniFile) return;
    const IniPlace place = PlaceOf(Param);
    Value = TIniFile(IniFileName).ReadString(place.Section, place.Key, "");
}

void TOrbCfgStorage::WriteBool(const std::string& Param, bool Value) { WriteValue(Param, Value ? "1" : "0"); }

bool TOrbCfgStorage::ReadBool(const std::string& Param) {
    std::string text;
    ReadValue(Param, text);
    // Any other text, including "" from a missing key, "true" or "2", reads as false.
    return text == "1";
}

void TOrbCfgStorage::WriteInteger(const std::string& Param, int32_t Value) { WriteValue(Param, IntToStr(Value)); }

int32_t TOrbCfgStorage::ReadInteger(const std::string& Param) {
    int32_t result = 0;
    try {
        std::string text;
        ReadValue(Param, text);
        // Resets explicitly, so a failed parse yields 0 whatever TryStrToInt left in result.
        if (!TryStrToInt(text, result)) result = 0;
    } catch (const std::exception&) {
        result = 0;  // a descendant's reading may raise; the caller gets 0
    }
    return result;
}

void TOrbCfgStorage::Loaded() {
    TComponent::Loaded();
    // Fires only after the base class has finished loading, so the handler sees every streamed
    // property already set.
    if (OnLoaded) OnLoaded(this);
}

}  // namespace orb
