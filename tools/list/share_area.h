// The folders the tosser shares with the board echo: a *.MSG area read in message order, the
// next N.msg written into it, and a packet written into a toss folder. Each file is put in
// place whole (written beside it, on disk, then linked under its name, never over another).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct AreaFile {
  std::uint32_t number = 0;
  std::string name;   // as it is on disk
  std::string bytes;  // empty when error is set
  std::string error;  // why it could not be read
};

// The area's N.msg files (any letter case) in number order, without 1.msg, the tosser's
// high-water mark. A file over the size limit is listed with its error. Throws
// AreaError when the folder cannot be read.
std::vector<AreaFile> ReadMsgArea(const std::string& folder);

// Writes the bytes as N.msg, N one more than the highest message there (at least 2);
// returns the name.
std::string WriteNextMsg(const std::string& folder, std::string_view bytes);
// Writes the bytes as XXXXXXXX.pkt, the hex of serial or the next free one; returns the name.
std::string WritePacketFile(const std::string& folder, std::string_view bytes,
                            std::uint32_t serial);

struct AreaError {
  std::string message;  // names the file and the reason
};

inline constexpr std::size_t AreaFileLimit = std::size_t{1} << 20;
