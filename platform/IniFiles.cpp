#include "orbcalc/platform/IniFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string_view>

#include "orbcalc/platform/SysUtils.h"

namespace orb {

namespace {

// The one error of the INI layer.
[[noreturn]] void RaiseUnableToWrite(const std::string& FileName) {
    throw EIniFileException("Unable to write to " + FileName);
}

// ---- Syntax of one line ----

enum class LineKind { Other, Comment, Section, Key };

struct ParsedLine {
    LineKind Kind = LineKind::Other;
    std::string_view Name;   // section name or key, blanks trimmed
    size_t ValueStart = 0;   // offset of the value within the line (keys only)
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
    size_t InsertAt = 0;      // just after the section's header or last key line
    bool InsertNeedsEol = false;  // that line is the last one and has no line end
    bool KeyFound = false;
    size_t ValueBegin = 0;    // the stored value is [ValueBegin, ValueEnd)
    size_t ValueEnd = 0;
};

KeyPlace FindKey(std::string_view Text, std::string_view Section, std::string_view Ident) {
    KeyPlace place;
    const std::string_view section = TrimView(Section);
    const std::string_view ident = TrimView(Ident);
    bool inSection = false;
    for (size_t begin = 0; begin < Text.size();) {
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
            inSection = SameText(parsed.Name, section);
            place.SectionFound = inSection;
            if (inSection) place.InsertAt = next, place.InsertNeedsEol = !hasEol;
        } else if (inSection && parsed.Kind == LineKind::Key) {
            if (SameText(parsed.Name, ident)) {
                place.KeyFound = true;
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

// The text of the file with Ident of Section set to Value.
std::string WithValue(const std::string& Text, const std::string& Section, const std::string& Ident,
                      const std::string& Value) {
    const KeyPlace place = FindKey(Text, Section, Ident);
    const std::string_view eol = LineEndOf(Text);
    std::string out;
    out.reserve(Text.size() + Section.size() + Ident.size() + Value.size() + 8);
    if (place.KeyFound) {
        out.append(Text, 0, place.ValueBegin).append(Value).append(Text, place.ValueEnd);
    } else if (place.SectionFound) {
        out.append(Text, 0, place.InsertAt);
        if (place.InsertNeedsEol) out.append(EndOfLastLine(Text, eol));
        out.append(Ident).append("=").append(Value).append(eol).append(Text, place.InsertAt);
    } else {
        out = Text;
        if (!out.empty() && out.back() != '\n') out.append(EndOfLastLine(out, eol));
        out.append("[").append(Section).append("]").append(eol);
        out.append(Ident).append("=").append(Value).append(eol);
    }
    return out;
}

// ---- Files ----

enum class ReadResult { Ok, Missing, Failed };

// Reads a regular file whole. Never blocks on a pipe or device.
ReadResult ReadWholeFile(const std::string& Path, std::string& Text) {
    Text.clear();
    const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    ReadResult result = ReadResult::Ok;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = ReadResult::Failed;
    } else {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) Text.append(buffer, static_cast<size_t>(n));
            else if (n == 0) break;
            else if (errno != EINTR) { result = ReadResult::Failed; break; }
        }
    }
    close(fd);
    return result;
}

bool WriteAll(int Fd, std::string_view Data) {
    while (!Data.empty()) {
        const ssize_t n = write(Fd, Data.data(), Data.size());
        if (n < 0 && errno == EINTR) continue;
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

// Creates Folder and its missing parents (private to the user, as the
// configuration folder should be). Failures show later, when writing.
void MakeFolders(const std::string& Folder) {
    for (size_t slash = Folder.find('/', 1);; slash = Folder.find('/', slash + 1)) {
        mkdir(Folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) break;
    }
}

// Opens a new, uniquely named file beside Path; -1 on failure.
int CreateTempBeside(const std::string& Path, std::string& TempPath) {
    static std::mt19937_64 random{std::random_device{}()};
    const std::string folder = FolderOf(Path);
    const std::string base = Path.substr(Path.rfind('/') + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        TempPath = folder + "/." + base + "." + std::to_string(random() % 1000000000u) + ".tmp";
        const int fd = open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void SyncFolder(const std::string& Path) {
    const int fd = open(FolderOf(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes Text to a temporary file, syncs it, gives it the permissions of the
// old file and renames it over Path. False (and nothing changed) on failure.
bool ReplaceFile(const std::string& Path, std::string_view Text, const struct stat* Old) {
    std::string tempPath;
    const int fd = CreateTempBeside(Path, tempPath);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, Text);
    if (ok && Old) {
        ok = fchmod(fd, Old->st_mode & 07777) == 0;
        if (fchown(fd, Old->st_uid, Old->st_gid) != 0) { /* kept by whoever may */ }
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tempPath.c_str(), Path.c_str()) == 0;
    if (!ok) {
        unlink(tempPath.c_str());
        return false;
    }
    SyncFolder(Path);
    return true;
}

// A symbolic link is written through to the file it points at, so that the
// link itself stays in place. False when the link leads nowhere.
bool ResolveLink(std::string& Path) {
    struct stat st {};
    if (lstat(Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char* real = realpath(Path.c_str(), nullptr);
    if (!real) return false;
    Path = real;
    std::free(real);
    return true;
}

}  // namespace

std::string UserConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir) + "/.config";
    return ".config";
}

TIniFile::TIniFile(const std::string& AFileName) : FBareName(AFileName.find('/') == std::string::npos) {
    FFileName = FBareName ? UserConfigFolder() + "/" + AFileName : AFileName;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
    std::string text;
    if (ReadWholeFile(FFileName, text) != ReadResult::Ok) return Default;
    const KeyPlace place = FindKey(text, Section, Ident);
    if (!place.KeyFound) return Default;
    return text.substr(place.ValueBegin, place.ValueEnd - place.ValueBegin);
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    const auto fail = [this] { RaiseUnableToWrite(FFileName); };
    if (!CanStore(Section, Ident, Value)) fail();
    std::string path = FFileName;
    if (!ResolveLink(path)) fail();
    if (FBareName) MakeFolders(FolderOf(path));

    // An existing file that cannot be read in full is never replaced: its
    // other lines would be lost.
    std::string text;
    const ReadResult read = ReadWholeFile(path, text);
    if (read == ReadResult::Failed) fail();
    struct stat old {};
    const bool exists = read == ReadResult::Ok && stat(path.c_str(), &old) == 0;
    if (exists && access(path.c_str(), W_OK) != 0) fail();  // a read-only file stays as it is
    if (!ReplaceFile(path, WithValue(text, Section, Ident, Value), exists ? &old : nullptr)) fail();
}

}  // namespace orb
