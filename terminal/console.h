// Console output to both screens and the single point where the door waits for a key.
// Colour and cursor moves are ANSI sequences that drive the caller and the local screen alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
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

// Bytes appended in place. The storage only grows and keeps room for one colour sequence
// past what is used, so that a colour goes in as one copy of a fixed size.
struct GatheredBytes {
  static constexpr std::size_t Slack = 16;  // the longest colour sequence fits
  std::vector<char> storage;
  std::size_t size = 0;

  bool empty() const { return size == 0; }
  std::string_view View() const { return {storage.data(), size}; }
  // Where n more bytes go, with the slack after them.
  char* Room(std::size_t n) {
    if (size + n + Slack > storage.size()) Grow(n);
    return storage.data() + size;
  }
  void Grow(std::size_t n);
  void Append(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
    size += bytes.size();
  }
};

// Output for both screens gathered while an OutputBatch is open in a remote session, so
// that what a text, a line end and their colours send reaches the line in one hand-over.
// Each write is kept as the unit it was (a text is drawn whole before it is sent, a run of
// characters character by character), and a wait of the line draws the local screen up to
// the unit being sent: both screens see what the writes one by one would have given them.
struct GatheredOutput {
  int depth = 0;        // batches open
  GatheredBytes bytes;  // gathered, neither drawn nor sent
  struct Whole {
    std::size_t start, end;
  };
  std::vector<Whole> texts;  // the texts drawn whole; every other byte is a write of its own
  struct Colour {
    std::size_t start, end;
    std::uint8_t attr;
  };
  std::vector<Colour> colours;  // colour sequences, drawn whole by setting their attribute
  std::size_t drawn = 0;        // how many bytes the local screen has already drawn
  // CurrentAttr once everything gathered is drawn, while that is known without drawing:
  // nothing but colour sequences and text without ESC since the interpreter was idle.
  bool attrKnown = false;
  std::uint8_t attr = 0;
  std::uint64_t handedOn = 0;  // how many times what was gathered went out
};

inline GatheredOutput Gathered;

// Gathered output kept to be gathered again: what some writes gathered (their bytes, whole
// texts and colours, from position 0) and whether ESC stood anywhere outside the colours.
struct GatheredPiece {
  std::string bytes;
  std::vector<GatheredOutput::Whole> texts;
  std::vector<GatheredOutput::Colour> colours;
  bool escape = false;
};

// Where gathering stands, so that what the writes after it gather can be taken as a piece.
struct GatheredMark {
  std::uint64_t handedOn;
  std::size_t bytes, texts, colours;
};
GatheredMark MarkGathered();
// What was gathered since the mark; false unless everything written since joined the batch.
bool TakeGatheredSince(const GatheredMark& mark, GatheredPiece& piece);
// Gathers the piece as the writes that gathered it would, in an open batch of a remote session.
void GatherPiece(const GatheredPiece& piece);

// Draws and sends what the outermost batch gathered; forgets it when the door is stopping.
void EndOutermostBatch(int unwinding);

// While one lives, console output to both screens is gathered; the outermost hands it on.
// Everything that waits, reads the screen or writes one side alone hands it on first.
class OutputBatch {
 public:
  // Only the outermost batch notes how many exceptions are in flight: asking costs.
  OutputBatch() : unwinding_(Gathered.depth++ == 0 ? std::uncaught_exceptions() : -1) {}
  // It may throw: the door can stop in a wait for the line while the batch goes out.
  ~OutputBatch() noexcept(false) {
    if (--Gathered.depth == 0) EndOutermostBatch(unwinding_);
  }
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

 private:
  int unwinding_;
};

// Draws and sends what is gathered.
void FlushGatheredOutput();
