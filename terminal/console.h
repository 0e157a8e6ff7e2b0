// Console output to both screens and the single point where the door waits for a key.
// Colour and cursor moves are ANSI sequences that drive the caller and the local screen alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"

Str255 AnsiColorCode(std::uint16_t attr);
void LocalWrite(const Str255& text);
void RemoteWrite(const Str255& text);
void LocalSetColor(std::int16_t foreground, std::int16_t background);
void DoorWrite(const Str255& text);
// As DoorWrite of each character in turn: the run goes out whole where the line takes it,
// and where a character has to wait for the line the local screen shows up to it.
void DoorWriteChars(std::string_view characters);
void DoorWriteLn(const Str255& text);
void DoorSetColor(std::int16_t foreground, std::int16_t background);
std::int16_t CurrentForeground();
std::int16_t CurrentBackground();
// The bytes that clear both screens: ESC [2J ESC [H with ANSI on, else a form feed.
Str255 ClearScreenCode();
void DoorClearScreen();
void DoorGotoXY(std::int16_t column, std::int16_t row);
void DoorBeep();
std::uint8_t DoorReadKey();

// Output for both screens gathered while an OutputBatch is open in a remote session, so
// that what a text, a line end and their colours send reaches the line in one hand-over.
// Each write is kept as the unit it was (a text is drawn whole before it is sent, a run of
// characters character by character), and a wait of the line draws the local screen up to
// the unit being sent: both screens see what the writes one by one would have given them.
struct GatheredOutput {
  int depth = 0;      // batches open
  std::string bytes;  // gathered, neither drawn nor sent
  struct Whole {
    std::size_t start, end;
    int colour = -1;  // the attribute, when the text is its colour sequence
  };
  std::vector<Whole> wholes;  // the texts drawn whole; every other byte is a write of its own
  std::size_t drawn = 0;      // how many of them the local screen has already drawn
  // CurrentAttr once everything gathered is drawn, while that is known without drawing:
  // nothing but colour sequences and text without ESC since the interpreter was idle.
  bool attrKnown = false;
  std::uint8_t attr = 0;
};

inline GatheredOutput Gathered;

// While one lives, console output to both screens is gathered; the outermost hands it on.
// Everything that waits, reads the screen or writes one side alone hands it on first.
class OutputBatch {
 public:
  OutputBatch();
  ~OutputBatch() noexcept(false);
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

 private:
  int unwinding_;
};

// Draws and sends what is gathered.
void FlushGatheredOutput();
