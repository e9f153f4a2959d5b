// How the terminal tools read the texts they are given: a file named on the
// command line or standard input, with a UTF-8 byte order mark at its start
// dropped and its size bounded, so that no input runs the memory out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orb {

// The most an input text (a whole file, or one line of standard input) may
// hold unless --max-input says otherwise: 64 MiB.
inline constexpr size_t kDefaultMaxInput = size_t(64) << 20;

// The size written as plain bytes or with a suffix K, M or G (1024, 1024²,
// 1024³; either case): "65536", "64K", "1g". False when Text is none, zero or
// too big.
bool ReadSize(std::string_view Text, size_t& Size);
// The usage error for --max-input=<Text> that ReadSize refused.
std::string BadSizeMessage(std::string_view Text);

// The refusal of an input over the limit: "<Where> holds more than <limit>,
// the most an input may hold; --max-input=SIZE changes the limit".
std::string TooLongMessage(const std::string& Where, size_t Limit);

// A file ("-": standard input) read as it comes: pipes, terminals and
// process substitutions are read without waiting for their end. A UTF-8
// byte order mark at the start is no part of the text.
class TInputText {
public:
    // Opens Name; ETrouble "cannot read <Name>: <reason>" when it cannot be.
    TInputText(const std::string& Name, size_t Limit);
    ~TInputText();
    TInputText(const TInputText&) = delete;
    TInputText& operator=(const TInputText&) = delete;

    // Appends what comes next to Text, and stops reading once Text holds
    // more than the limit; false at the end of the input. Called with Text
    // already over the limit, it raises ETrouble (TooLongMessage).
    // A read error is ETrouble "cannot read <Where>: <reason>".
    bool ReadMore(std::string& Text);
    // The whole input; ETrouble when it holds more than the limit.
    std::string ReadAll();

private:
    size_t ReadChunk(char* Buffer, size_t Size);
    bool ReadSome(std::string& Text);

    int FFd = -1;
    std::string FWhere;
    size_t FLimit;
    bool FAtStart = true;
};

// The whole of a file ("-": standard input) as TInputText reads it.
std::string ReadInputText(const std::string& Name, size_t Limit);

}  // namespace orb
