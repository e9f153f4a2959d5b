// Reads and rewrites a fuzzed INI file in a temporary folder. The first line
// of the input is "section<TAB>key<TAB>value" (missing parts take defaults),
// the rest is the file. A write either raises "Unable to write to <file>: <reason>"
// and leaves the file byte for byte as it was, or stores a value that reads
// back as written while another key keeps its value.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "orbcalc/platform/IniFiles.h"
#include "orbcalc/platform/SysUtils.h"

namespace {

// The folder of the file, removed with it when the fuzzer exits.
struct TempFolder {
    std::string Path;
    ~TempFolder() {
        unlink((Path + "/fuzz.ini").c_str());
        unlink((Path + "/.fuzz.ini.lock").c_str());
        rmdir(Path.c_str());
    }
};

std::string Folder() {
    static const TempFolder folder{[] {
        // A memory file system when there is one: every write syncs the file.
        std::string pattern =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/orbcalc-fuzz-ini-XXXXXX" : "/tmp/orbcalc-fuzz-ini-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }()};
    return folder.Path;
}

std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Field(const std::string& Line, size_t& From, const char* Default) {
    if (From > Line.size()) return Default;
    const size_t tab = Line.find('\t', From);
    const size_t end = tab == std::string::npos ? Line.size() : tab;
    std::string field = Line.substr(From, end - From);
    From = end + 1;
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string input(reinterpret_cast<const char*>(Data), Size);
    const size_t eol = input.find('\n');
    const std::string head = input.substr(0, eol);
    const std::string content = eol == std::string::npos ? "" : input.substr(eol + 1);
    size_t from = 0;
    const std::string section = Field(head, from, "Root");
    const std::string key = Field(head, from, "UDFList");
    const std::string value = Field(head, from, "\"a{^CR}{^LN}b\"");

    const std::string path = Folder() + "/fuzz.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    orb::TIniFile ini(path);
    // A value the code page cannot hold is refused, not read.
    const auto read = [&ini](const std::string& Section, const std::string& Key) {
        try {
            return ini.ReadString(Section, Key, "<none>");
        } catch (const orb::ECodePageError&) {
            return std::string("<refused>");
        }
    };
    const std::string probeSection = orb::SameText(orb::Trim(section), "Probe") ? "Other" : "Probe";
    const std::string probeBefore = read(probeSection, "k");
    (void)read(section, key);
    try {
        ini.WriteString(section, key, value);
    } catch (const orb::EIniFileException& e) {
        if (!std::string(e.what()).starts_with("Unable to write to " + path + ": ")) std::abort();
        if (ReadFile(path) != content) std::abort();
        return 0;
    }
    if (ini.ReadString(section, key, "<none>") != value) std::abort();
    if (read(probeSection, "k") != probeBefore) std::abort();
    return 0;
}
