#include "cli/Diagnostics.h"

#include <charconv>
#include <string_view>

namespace orb {

namespace {

constexpr std::string_view kFramePrefix = "Error: ";

// Reads the decimal number that fills Text; false when it is none.
bool ReadNumber(std::string_view Text, int& Value) {
    const char* end = Text.data() + Text.size();
    const auto [at, error] = std::from_chars(Text.data(), end, Value);
    return !Text.empty() && error == std::errc() && at == end;
}

// Splits "MESSAGE (line:column)" into its parts; false when the message
// ends in no such place.
bool SplitPlace(std::string_view Message, std::string_view& Text, int& Line, int& Column) {
    if (!Message.ends_with(")")) return false;
    const auto open = Message.rfind(" (");
    if (open == std::string_view::npos) return false;
    const std::string_view position = Message.substr(open + 2, Message.size() - open - 3);
    const auto colon = position.find(':');
    if (colon == std::string_view::npos) return false;
    if (!ReadNumber(position.substr(0, colon), Line) || !ReadNumber(position.substr(colon + 1), Column)) return false;
    Text = Message.substr(0, open);
    return true;
}

// Splits "Error: MESSAGE (line:column)" into its parts; false when the
// message has no such frame.
bool SplitFrame(std::string_view Message, std::string_view& Text, int& Line, int& Column) {
    return Message.starts_with(kFramePrefix) && SplitPlace(Message.substr(kFramePrefix.size()), Text, Line, Column);
}

// Message without the place it may end in.
std::string_view WithoutPlace(std::string_view Message) {
    std::string_view text = Message;
    int line = 0, column = 0;
    SplitPlace(Message, text, line, column);
    return text;
}

std::string GnuPrefix(const std::string& File, int Line, int Column) {
    return File + ":" + std::to_string(Line) + ":" + std::to_string(Column) + ": error: ";
}

}  // namespace

std::string WithLineBreaks(const std::string& Text) {
    std::string result;
    result.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\n' && (i == 0 || Text[i - 1] != '\r')) result += '\r';
        result += Text[i];
    }
    return result;
}

std::string GnuDiagnostic(const std::string& File, int FirstLine, const std::string& Message) {
    std::string_view text;
    int line = 0, column = 0;
    if (!SplitFrame(Message, text, line, column)) return File + ": error: " + Message;
    return GnuPrefix(File, line + FirstLine - 1, column + 1) + std::string(text);
}

const TSourcePlace* SourcePlaceOf(const std::exception& Error) {
    const auto* place = dynamic_cast<const TSourcePlace*>(&Error);
    return place && place->HasSourcePlace() ? place : nullptr;
}

std::string PlacedMessage(const TSourcePlace& Place, const std::string& Message) {
    return std::string(WithoutPlace(Message)) + " (" + std::to_string(Place.SourceLine) + ":" +
           std::to_string(Place.SourceColumn) + ")";
}

std::string GnuDiagnostic(const std::string& File, int FirstLine, const TSourcePlace& Place,
                          const std::string& Message) {
    std::string_view text = WithoutPlace(Message);
    if (text.starts_with(kFramePrefix)) text.remove_prefix(kFramePrefix.size());
    return GnuPrefix(File, Place.SourceLine + FirstLine - 1, Place.SourceColumn + 1) + std::string(text);
}

std::string GnuDiagnostic(const std::string& File, const TCodePageFault& Fault) {
    // FaultMessage without a Where begins with the place, "line L, column C: ".
    const std::string place = "line " + std::to_string(Fault.Line) + ", column " + std::to_string(Fault.Column) + ": ";
    std::string reason = FaultMessage(Fault, "", true);
    if (reason.starts_with(place)) reason.erase(0, place.size());
    return GnuPrefix(File, Fault.Line, Fault.Column) + reason;
}

}  // namespace orb
