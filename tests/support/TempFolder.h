// A fresh temporary folder for one test, removed with everything in it, and
// helpers to read and write whole files there.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orbtest {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orbcalc-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        Path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(Path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(Path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& Name) const { return (Path / Name).string(); }

    std::filesystem::path Path;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* Name, const std::string& Value) : FName(Name) {
        if (const char* old = std::getenv(Name)) FOld = old, FHadOld = true;
        setenv(Name, Value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (FHadOld) setenv(FName, FOld.c_str(), 1);
        else unsetenv(FName);
    }

private:
    const char* FName;
    std::string FOld;
    bool FHadOld = false;
};

inline void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary) << Text;
}

inline std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Message with the random part of each temporary file's name, ".<digits>.tmp",
// read as ".N.tmp".
inline std::string WithoutTemporaryNumbers(const std::string& Message) {
    std::string out;
    for (std::size_t i = 0; i < Message.size(); ++i) {
        std::size_t end = i + 1;
        while (Message[i] == '.' && end < Message.size() && std::isdigit(static_cast<unsigned char>(Message[end])))
            ++end;
        if (end > i + 1 && Message.compare(end, 4, ".tmp") == 0) {
            out += ".N";
            i = end - 1;
        } else {
            out += Message[i];
        }
    }
    return out;
}

}  // namespace orbtest
