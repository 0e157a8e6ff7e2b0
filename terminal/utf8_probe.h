// Finding out whether the caller's terminal takes UTF-8, for a line set to ask (",auto"):
// the terminal reports its cursor before and after one two-byte character.
#pragma once

#include <chrono>

// How long the terminal has to give both reports; one that says nothing stays code page 437.
inline constexpr std::chrono::milliseconds Utf8ProbeTime{3000};

// At the start of a remote session with ANSI on: asks, erases what the question put on the
// caller's screen, and gives the line the answer. Without ANSI the line stays code page 437;
// any other line is left alone.
void DetectUtf8();
