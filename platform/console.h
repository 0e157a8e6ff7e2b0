// The door's standard output: what DOS would write at the screen's cursor (start-up
// messages, the overlay error, run-time error reports). Never reaches a caller.
#pragma once

#include <string_view>

struct Console {
  virtual ~Console() = default;
  // Bytes of code page 437 with BEL, CR and LF as on a DOS console.
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
};
