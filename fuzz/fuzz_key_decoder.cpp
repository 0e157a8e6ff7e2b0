// Fuzzes the local key decoder with what a terminal or an attached console may send, with a
// timeout after any byte: every extended key is a 0 followed by a scan code, a held sequence
// never outlives a timeout, and nothing is taken that was not there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/vt/key_decoder.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  bool scanCodeNext = false;
  std::size_t keys = 0;
  const auto takeAll = [&] {
    while (decoder.HasKey()) {
      const std::uint8_t key = decoder.TakeKey();
      ++keys;
      if (scanCodeNext) {
        Check(key != 0);  // a scan code, never the start of another extended key
        scanCodeNext = false;
      } else if (key == 0) {
        scanCodeNext = true;
      }
    }
  };
  for (std::size_t i = 0; i < size; ++i) {
    // A byte with the top bit of its neighbour set marks a pause after it.
    decoder.Feed(data[i]);
    takeAll();
    if (i + 1 < size && data[i + 1] == 0xFF) {
      decoder.Timeout();
      Check(!decoder.Pending() || decoder.HasKey());
      takeAll();
      ++i;
    }
  }
  decoder.Timeout();
  takeAll();
  Check(!decoder.Pending());
  Check(!scanCodeNext);  // an extended key is never cut in half
  Check(keys <= size * 2 + 2);
  return 0;
}
