// Frames on the console socket and the listing line inside one.
#include "platform/linux/console/frames.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

// Holds the value of each FrameType; a type added there but not here would mark the connection
// garbled.
constexpr std::string_view Types = "HIEASNKZ";

template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
  // The whole text must be the number: "12x", an empty field and a value too large for the type
  // all fail.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

void AppendFrame(std::string& out, FrameType type, std::string_view payload) {
  // The body runs before the test, so an empty payload still gives one frame, of length 0. 70000
  // bytes become frames of 65535 and 4465.
  do {
    const std::size_t length = std::min(payload.size(), LongestPayload);
    out.push_back(static_cast<char>(type));
    out.push_back(static_cast<char>(length & 0xFF));
    out.push_back(static_cast<char>(length >> 8));
    out.append(payload.substr(0, length));
    payload.remove_prefix(length);
  } while (!payload.empty());
}

std::optional<Frame> FrameReader::Next() {
  // Garbled is final: once the stream has lost its frame boundaries, no later byte can be trusted
  // to start one.
  if (garbled_ || buffer_.size() < FrameHeader) return std::nullopt;
  if (Types.find(buffer_[0]) == std::string_view::npos) {
    garbled_ = true;
    return std::nullopt;
  }
  // The casts keep bytes from 0x80 up from being sign-extended where char is signed. Bytes 2C 01
  // give 300.
  const std::size_t length = static_cast<std::uint8_t>(buffer_[1]) |
                             static_cast<std::size_t>(static_cast<std::uint8_t>(buffer_[2])) << 8;
  // An unfinished frame stays in the buffer until Feed brings the rest.
  if (buffer_.size() < FrameHeader + length) return std::nullopt;
  Frame frame{static_cast<FrameType>(buffer_[0]), buffer_.substr(FrameHeader, length)};
  buffer_.erase(0, FrameHeader + length);
  return frame;
}

std::string EncodeListing(const ListingLine& line) {
  std::string name = line.callerName, directory = line.directory;
  // A tab inside the directory would shift the fields after it, so tabs become spaces and do not
  // come back in decoding.
  std::replace(name.begin(), name.end(), '\t', ' ');
  std::replace(directory.begin(), directory.end(), '\t', ' ');
  return std::to_string(line.node) + '\t' + std::to_string(line.pid) + '\t' +
         std::to_string(line.minutesLeft) + '\t' + std::to_string(line.idleSeconds) + '\t' +
         directory + '\t' + name;
}

std::optional<ListingLine> DecodeListing(std::string_view payload) {
  std::vector<std::string_view> fields;
  // Five tabs end five fields; what is left, possibly empty, is the caller's name.
  for (int i = 0; i < 5; ++i) {
    const std::size_t tab = payload.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    fields.push_back(payload.substr(0, tab));
    payload.remove_prefix(tab + 1);
  }
  ListingLine line;
  if (!ParseNumber(fields[0], line.node) || !ParseNumber(fields[1], line.pid) ||
      !ParseNumber(fields[2], line.minutesLeft) || !ParseNumber(fields[3], line.idleSeconds))
    return std::nullopt;
  line.directory = std::string(fields[4]);
  line.callerName = std::string(payload);
  return line;
}
