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

// Splits a message into its text and the place it shows at its end, or
// before the function that held the fault: "Operand expected (1:7) in g"
// gives "Operand expected in g", 1 and 7. A name has no bracket or blank,
// so the last ") in " that only a name follows marks the function. False,
// with Text the whole message, when it shows no place.
bool SplitShownPlace(std::string_view Message, std::string& Text, int& Line, int& Column) {
    std::string_view placed = Message, function;
    const auto in = Message.rfind(") in ");
    if (in != std::string_view::npos && Message.find_first_of(") ", in + 5) == std::string_view::npos) {
        function = Message.substr(in + 1);
        placed = Message.substr(0, in + 1);
    }
    std::string_view kept;
    const bool split = SplitPlace(placed, kept, Line, Column);
    Text = split ? std::string(kept) + std::string(function) : std::string(Message);
    return split;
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
    std::string text;
    int line = 0, column = 0;
    if (!Message.starts_with(kFramePrefix) ||
        !SplitShownPlace(std::string_view(Message).substr(kFramePrefix.size()), text, line, column))
        return File + ": error: " + Message;
    return GnuPrefix(File, line + FirstLine - 1, column + 1) + text;
}

const TSourcePlace* SourcePlaceOf(const std::exception& Error) {
    const auto* place = dynamic_cast<const TSourcePlace*>(&Error);
    return place && place->HasSourcePlace() ? place : nullptr;
}

std::string GnuDiagnostic(const std::string& File, int FirstLine, const TSourcePlace& Place,
                          const std::string& Message) {
    std::string_view framed = Message;
    if (framed.starts_with(kFramePrefix)) framed.remove_prefix(kFramePrefix.size());
    std::string text;
    int line = 0, column = 0;
    SplitShownPlace(framed, text, line, column);
    return GnuPrefix(File, Place.SourceLine + FirstLine - 1, Place.SourceColumn + 1) + text;
}

std::string GnuDiagnostic(const std::string& File, const TCodePageFault& Fault) {
    // FaultMessage without a Where begins with the place, "line L, column C: ".
    const std::string place = "line " + std::to_string(Fault.Line) + ", column " + std::to_string(Fault.Column) + ": ";
    std::string reason = FaultMessage(Fault, "", true);
    if (reason.starts_with(place)) reason.erase(0, place.size());
    return GnuPrefix(File, Fault.Line, Fault.Column) + reason;
}

}  // namespace orb
