// What the door and skarnvik-sysop say to each other on the console socket: frames of one
// type byte, a 16-bit little-endian length and the payload. Holds a frame being read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class FrameType : char {
  Hello = 'H',     // console: "list", or "attach ROWS COLUMNS" with " force" to take over
  Listing = 'I',   // door: node, pid, minutes left, idle seconds, directory, caller (tabs)
  Refused = 'E',   // door: why, in one line; the door then closes the connection
  Accepted = 'A',  // door: attached; screen output follows
  Screen = 'S',    // door: bytes for the console's terminal
  Notice = 'N',    // door: a last word (taken over, door ended); the door then closes
  Keys = 'K',      // console: bytes the sysop typed, as the terminal sent them
  Size = 'Z',      // console: "ROWS COLUMNS" after a resize
};

struct Frame {
  FrameType type;
  std::string payload;
};

inline constexpr std::size_t FrameHeader = 3;
inline constexpr std::size_t LongestPayload = 0xFFFF;

// Appends payload as one frame, or several of the same type when it is longer than a frame.
void AppendFrame(std::string& out, FrameType type, std::string_view payload);

class FrameReader {
 public:
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  std::optional<Frame> Next();
  // A console may send nothing but frames; anything else ends the connection.
  bool Garbled() const { return garbled_; }

 private:
  std::string buffer_;
  bool garbled_ = false;
};

// The listing's line, tab-separated, and back.
struct ListingLine {
  int node = 0;
  long pid = 0;
  int minutesLeft = 0;
  long idleSeconds = 0;
  std::string directory;
  std::string callerName;  // code page 437
};
std::string EncodeListing(const ListingLine& line);
std::optional<ListingLine> DecodeListing(std::string_view payload);
