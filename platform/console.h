// The door's standard output: what DOS would write at the screen's cursor (start-up
// messages, the overlay error, run-time error reports). Never reaches a caller.
#pragma once

#include <string_view>

struct Console {
  virtual ~Console() = default;
  // Bytes of code page 437 with BEL, CR and LF as on a DOS console.
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  // A start-up error while nothing has said where the caller is: a host may have put the
  // caller on standard input and output, so a machine may write it elsewhere or plainly.
  virtual void WriteStartupError(std::string_view bytes) { WriteStandardOutput(bytes); }
};
