// String helpers shared by every component, and the script string list.
#pragma once

#include <string>
#include <string_view>

#include "orbcalc/platform/Classes.h"

namespace orb {

// The text as one line in double quotes, CR written as {^CR}, LF as {^LN}.
// A text that holds {^CR} or {^LN} itself is written in the escaped form:
// "{^}" before the quotes, and the brace of every "{^" written as {^LB}.
std::string EncodeText(const std::string& Text);
// The inverse of EncodeText: outer quotes dropped, markers back to CR and LF
// (and, in the escaped form, {^LB} back to a brace). A line of the plain
// form, without the "{^}" in front, reads as it always has: every {^CR} and
// {^LN} in it is a line end.
std::string DecodeText(const std::string& Text);
// Line (from 1) of a 1-based position; only CR ends a line, unless
// LineFeeds: then an LF ends one too and a CR LF pair counts once.
int LineOfPos(const std::string& Text, int Position, bool LineFeeds = false);
// Column (from 0) of a 1-based position; CR and LF both end a column count.
// Under UTF-8 it counts characters, not bytes.
int ColumnOfPos(const std::string& Text, int Position);
// Every occurrence of Pattern replaced, left to right, never rescanning a
// replacement; IgnoreCase compares as SameText does (under UTF-8 a match
// may differ in length from Pattern). Linear in the text.
std::string ReplaceAll(const std::string& Text, const std::string& Pattern, const std::string& Replacement,
                       bool IgnoreCase);
// Some character is not a space (code 32).
bool HasNonSpace(std::string_view Text);
// Empty or spaces only.
bool IsBlank(std::string_view Text);
// Some character is neither a space, a CR nor an LF.
bool HasContent(std::string_view Text);
// A word as a message shows it: whole up to 100 characters, else its first
// 100 followed by the active code page's ellipsis ("…"), so that a huge
// word cannot make a huge message. Under UTF-8 it counts characters and
// never cuts inside one.
std::string MessageWord(std::string_view Word);

// A string list read as scripts: runs of lines divided by Separator lines.
class TOrbStringList : public TStringList {
public:
    TOrbStringList() = default;
    // The text of a separator line (compared trimmed and ignoring case).
    std::string Separator;
    // Number of runs that hold content.
    virtual int ScriptCount() const;
    // Script Index (from 0), lines joined by CR LF; -1 gives the whole text.
    // Any other index out of range raises Exception "Script index out of range (i)".
    virtual std::string GetScript(int Index) const;

private:
    bool IsSeparatorLine(const std::string& Line, const std::string& FoldedSeparator) const;
};

}  // namespace orb
