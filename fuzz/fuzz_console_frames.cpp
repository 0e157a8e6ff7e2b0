// Fuzzes the console socket's frames as the door reads them, fed in pieces of any size: every
// frame taken is one the door knows, no longer than a frame may be, and re-encoded gives back
// exactly the bytes it was read from; once the stream is garbled nothing more is taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/console/frames.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the rest is cut into reads, as a socket may deliver it.
  const std::size_t piece = data[0] % 7 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  FrameReader reader;
  std::string consumed;
  bool garbled = false;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    reader.Feed(stream.substr(at, piece));
    while (auto frame = reader.Next()) {
      Check(!garbled);
      Check(frame->payload.size() <= LongestPayload);
      AppendFrame(consumed, frame->type, frame->payload);
    }
    if (reader.Garbled()) garbled = true;
    Check(reader.Garbled() == garbled);
  }
  // What the frames taken say is the stream's own beginning, byte for byte.
  Check(stream.substr(0, consumed.size()) == consumed);
  return 0;
}
