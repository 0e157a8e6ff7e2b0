// One text drop file being read line by line: the kinds of line the readers know, with the
// first failure remembered so that every later read gives an empty text or 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/strings.h"
#include "door/text_file.h"

// How one drop file is named and what its messages say; the leads of the not-found and
// opening messages are the same for every file.
struct DropFileText {
  std::string_view existenceName;
  std::string_view openName;
  std::string_view notFoundTail;
  std::string_view openingTail;
  std::string_view readingLead;
  std::string_view readingTail;
};

// The low 16 bits of a 32-bit number, as a 16-bit field receives it.
inline std::int16_t Low16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

class DropLines {
 public:
  // Tests and opens the file in DropFilePath; a missing file or a failed open stops the door
  // with its message.
  explicit DropLines(const DropFileText& file);

  Str255 Text();
  // A number that does not convert is a failure; it gives 0.
  std::int32_t Number();
  std::int16_t Number16() { return Low16(Number()); }
  // The run a number line holds, for readers with rules of their own; empty once failed.
  std::string NumberText();
  // Whole and case-sensitive: "GR " is not "GR".
  bool Flag(std::string_view word) { return Text() == word; }
  // The fourth character of the line as a digit (the n of COMn); anything else gives 0.
  std::int16_t PortDigit();
  void Skip(int lines = 1);
  void Fail() { failed_ = true; }
  bool Failed() const { return failed_; }
  // After the last line: a failed read or close stops the door with the reading message.
  void Finish();

 private:
  const DropFileText& file_;
  TextFile text_;
  bool failed_ = false;
};
