// One rule for UTF-8 coming in, from the sysop's terminal and from the caller's line alike:
// the well-formed sequences of RFC 3629 (no overlong forms, no surrogates, nothing above
// U+10FFFF), checked byte by byte, so a malformed sequence ends at the first byte that
// cannot continue it and that byte is read afresh. Holds the sequence read so far.
#pragma once

#include <cstdint>

class Utf8Decoder {
 public:
  enum class Step {
    Pending,      // the sequence goes on
    Done,         // CodePoint() is complete
    Malformed,    // the byte starts no sequence
    BrokenBefore  // the held sequence was malformed; the byte must be read afresh
  };
  // Bytes from 80h up, and every byte while Pending().
  Step Feed(std::uint8_t byte);
  bool Pending() const { return left_ > 0; }
  char32_t CodePoint() const { return codePoint_; }
  void Reset() { left_ = 0; }

 private:
  char32_t codePoint_ = 0;
  int left_ = 0;  // continuation bytes still to come
  // The range the next continuation byte must lie in; narrower after E0, ED, F0 and F4.
  std::uint8_t lowest_ = 0x80, highest_ = 0xBF;
};
