// What a listing of the registry writes to a caller, for the output benchmarks: each entry's
// block of labelled, coloured answers, as pieces of at most 255 bytes.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "base/strings.h"

// Entries 1 to 32766 (a full registry), or as many as make up atMostBytes.
inline std::vector<Str255> ListingPieces(
    std::size_t atMostBytes = std::numeric_limits<std::size_t>::max()) {
  std::vector<Str255> pieces;
  std::size_t total = 0;
  for (int n = 1; n <= 32766 && total < atMostBytes; ++n) {
    const std::string number = std::to_string(n);
    for (const std::string& piece :
         {"\x1b[0;1;36;40mEntry number  : \x1b[0;1;37;40m" + number + "\r\n",
          "\x1b[0;36;40mOwner         : \x1b[0;1;33;40mCaller " + number + "\r\n",
          "\x1b[0;36;40mBBS name      : \x1b[0;37;40mBoard number " + number + "\r\n",
          std::string("\x1b[0;36;40mPhone         : \x1b[0;37;40m555-123-4567\r\n"),
          "\x1b[0;36;40mSpeed         : \x1b[0;37;40m33600\r\n" + std::string(62, 'x') + "\r\n" +
              std::string(40, 'y') + "\r\nopen nights\r\n"}) {
      pieces.emplace_back(piece);
      total += pieces.back().Length();
    }
  }
  return pieces;
}

inline std::size_t BytesOf(const std::vector<Str255>& pieces) {
  std::size_t total = 0;
  for (const Str255& piece : pieces) total += piece.Length();
  return total;
}
