/*
 * Reads a named file or standard input into a string, drops a leading UTF-8 byte order mark, and
 * refuses input beyond a byte limit; it also parses and prints the --max-input size. TInputText
 * opens the descriptor on construction. ReadMore treats the first bytes specially, then leaves
 * further reads to ReadSome. ReadSome lets Text grow to at most Limit + 1 bytes, so the next
 * ReadMore call throws. ReadAll and ReadInputText call ReadMore until it reports the end.
 */
#include "cli/InputText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/Diagnostics.h"

namespace orb {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The size suffixes and their factors.
struct SizeUnit {
    char Suffix;
    size_t Factor;
    const char* Name;
};
constexpr SizeUnit kSizeUnits[] = {{'G', size_t(1) << 30, "GiB"}, {'M', size_t(1) << 20, "MiB"}, {'K', 1024, "KiB"}};
// Above this a size is refused: Limit + 1 and the text must stay countable.
constexpr size_t kLargestSize = SIZE_MAX / 4;

// The size in the largest unit that divides it: "64 MiB", else "1000 bytes".
std::string SizeText(size_t Size) {
    // Units are tried from the largest, so 65536 gives "64 KiB" and 1000 gives "1000 bytes".
    for (const SizeUnit& unit : kSizeUnits)
        if (Size % unit.Factor == 0) return std::to_string(Size / unit.Factor) + " " + unit.Name;
    return std::to_string(Size) + (Size == 1 ? " byte" : " bytes");
}

}  // namespace

bool ReadSize(std::string_view Text, size_t& Size) {
    size_t factor = 1;
    if (!Text.empty()) {
        // Clearing bit 0x20 maps 'k', 'm' and 'g' onto the suffixes; digits never match one.
        const char last = static_cast<char>(Text.back() & ~0x20);  // upper case of a letter
        for (const SizeUnit& unit : kSizeUnits)
            if (last == unit.Suffix) factor = unit.Factor;
        if (factor != 1) Text.remove_suffix(1);
    }
    if (Text.empty() || Text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    size_t value = 0;
    for (const char digit : Text) {
        value = value * 10 + static_cast<size_t>(digit - '0');
        if (value > kLargestSize) return false;
    }
    // "64M" gives value 64 and factor 1 << 20, so Size is 67108864; a zero value is refused.
    if (value == 0 || value > kLargestSize / factor) return false;
    Size = value * factor;
    return true;
}

std::string BadSizeMessage(std::string_view Text) {
    return "--max-input=" + std::string(Text) +
           ": the size must be a whole number of bytes above 0, with K, M or G for KiB, MiB or GiB";
}

std::string TooLongMessage(const std::string& Where, size_t Limit) {
    return Where + " holds more than " + SizeText(Limit) +
           ", the most an input may hold; --max-input=SIZE changes the limit";
}

TInputText::TInputText(const std::string& Name, size_t Limit)
    : FWhere(Name == "-" ? "standard input" : Name), FLimit(Limit) {
    FFd = Name == "-" ? STDIN_FILENO : open(Name.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) throw ETrouble("cannot read " + Name + ": " + std::strerror(errno));
}

TInputText::~TInputText() {
    // Standard input was not opened here, so it is left open.
    if (FFd != STDIN_FILENO) close(FFd);
}

size_t TInputText::ReadChunk(char* Buffer, size_t Size) {
    for (;;) {
        const ssize_t n = read(FFd, Buffer, Size);
        if (n >= 0) return static_cast<size_t>(n);
        // An interrupted read is retried; any other failure ends the reading.
        if (errno != EINTR) throw ETrouble("cannot read " + FWhere + ": " + std::strerror(errno));
    }
}

bool TInputText::ReadMore(std::string& Text) {
    if (Text.size() > FLimit) throw ETrouble(TooLongMessage(FWhere, FLimit));
    if (!FAtStart) return ReadSome(Text);
    // The first bytes, read for as long as they may begin a byte order mark
    // (and no longer, so that a line piped in is taken at once).
    FAtStart = false;
    char head[kByteOrderMark.size()];
    size_t got = 0;
    // Reading stops as soon as the bytes can no longer begin the mark. A first byte 'a' ends the
    // loop after one read.
    while (got < sizeof head && kByteOrderMark.starts_with(std::string_view(head, got))) {
        const size_t n = ReadChunk(head + got, sizeof head - got);
        if (n == 0) break;
        got += n;
    }
    const std::string_view start(head, got);
    // Only a complete mark is dropped; other bytes are kept as text.
    if (start != kByteOrderMark) Text.append(start);
    // Returns true even when the bytes were the mark, so the caller reads on.
    return got > 0;
}

bool TInputText::ReadSome(std::string& Text) {
    char buffer[65536];
    // Text.size() is at most FLimit here, so the count is at least 1. With a limit of 100 and 90
    // bytes held, at most 11 are read.
    const size_t n = ReadChunk(buffer, std::min(sizeof buffer, FLimit + 1 - Text.size()));
    Text.append(buffer, n);
    return n > 0;
}

std::string TInputText::ReadAll() {
    std::string text;
    while (ReadMore(text)) {}
    return text;
}

std::string ReadInputText(const std::string& Name, size_t Limit) { return TInputText(Name, Limit).ReadAll(); }

}  // namespace orb
