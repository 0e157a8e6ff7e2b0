// The UTF-8 rule: lead bytes C2 to F4, continuation bytes 80 to BF, the second byte's range
// narrowed where a wider one would give an overlong form, a surrogate or too large a value.
#include "platform/linux/vt/utf8_decoder.h"

Utf8Decoder::Step Utf8Decoder::Feed(std::uint8_t byte) {
  if (left_ > 0) {
    if (byte < lowest_ || byte > highest_) {
      left_ = 0;
      return Step::BrokenBefore;
    }
    lowest_ = 0x80;
    highest_ = 0xBF;
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    return --left_ == 0 ? Step::Done : Step::Pending;
  }
  lowest_ = 0x80;
  highest_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    codePoint_ = byte & 0x1F;
    left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    codePoint_ = byte & 0x0F;
    left_ = 2;
    if (byte == 0xE0) lowest_ = 0xA0;   // below U+0800: overlong
    if (byte == 0xED) highest_ = 0x9F;  // U+D800 to U+DFFF: surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    codePoint_ = byte & 0x07;
    left_ = 3;
    if (byte == 0xF0) lowest_ = 0x90;   // below U+10000: overlong
    if (byte == 0xF4) highest_ = 0x8F;  // above U+10FFFF
  } else {
    return Step::Malformed;  // ASCII, a stray continuation byte, C0, C1 or F5 to FF
  }
  return Step::Pending;
}
