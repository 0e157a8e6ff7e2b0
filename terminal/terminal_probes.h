// Questions to the caller's terminal, both by the cursor position request ESC [6n: whether
// it takes ANSI at all (for chat's layout), and, for a line set to ask (",auto"), whether it
// takes UTF-8, by the cursor it reports before and after one two-byte character.
#pragma once

#include <chrono>
#include <cstdint>

// How long the terminal has to give both UTF-8 reports; one that says nothing stays code
// page 437.
inline constexpr std::chrono::milliseconds Utf8ProbeTime{3000};

// True when the caller's terminal answers a cursor position request, or in a local session.
bool DetectAnsi();

// At the start of a remote session with ANSI on: asks, erases what the question put on the
// caller's screen, and gives the line the answer. Without ANSI the line stays code page 437;
// any other line is left alone.
void DetectUtf8();

// The caller's next byte, or -1 once the seconds have passed; ends the door on carrier loss.
std::int16_t WaitRemoteChar(std::int16_t seconds);
