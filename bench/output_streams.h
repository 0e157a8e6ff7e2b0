// The four output streams the output benchmarks run (ANSI, plain text, box-drawing, the
// listing) as pieces of at most 255 bytes, a caller that reads a socket as fast as it can,
// and min/median/max of a run's figures.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "base/strings.h"
#include "bench/listing_text.h"
#include "bench/socket_reader.h"

struct OutputStream {
  const char* name;
  std::vector<Str255> pieces;
  std::size_t bytes = 0;
};

namespace output_streams {

inline constexpr std::size_t StreamBytes = 8 * 1024 * 1024;

// Colours, text and line ends; every line is longer than a row, so each one wraps.
inline std::vector<Str255> Ansi() {
  std::vector<Str255> pieces;
  for (std::size_t total = 0, n = 0; total < StreamBytes; ++n) {
    pieces.emplace_back("\x1b[0;1;3" + std::to_string(n % 8) + ";40mEntry " + std::to_string(n) +
                        "\x1b[0;36;40m: The Lighthouse BBS, 555-123-4567, open all night " +
                        "for callers of every kind\x1b[0;37;40m\r\n");
    total += pieces.back().Length();
  }
  return pieces;
}

// Prose in lines of 20 to 79 characters, and now and then a blank line; no sequences.
inline std::vector<Str255> Plain() {
  static constexpr std::string_view Words =
      "the door shows a list of boards to every caller who asks and keeps what they add "
      "safe on the disk of the node until the sysop takes it out again ";
  std::vector<Str255> pieces;
  for (std::size_t total = 0, n = 0; total < StreamBytes; ++n) {
    const std::size_t length = 20 + (n * 37) % 60;
    const std::size_t from = (n * 11) % (Words.size() - length);
    std::string line(Words.substr(from, length));
    line += n % 9 == 8 ? "\r\n\r\n" : "\r\n";
    pieces.emplace_back(line);
    total += pieces.back().Length();
  }
  return pieces;
}

// Frames of code page 437 box-drawing characters with coloured text inside, full rows.
inline std::vector<Str255> Boxes() {
  std::vector<Str255> pieces;
  const std::string top = "\x1b[0;1;34;40m\xC9" + std::string(77, '\xCD') + "\xBB\r\n";
  const std::string rule = "\xC7" + std::string(77, '\xC4') + "\xB6\r\n";
  const std::string bottom = "\xC8" + std::string(77, '\xCD') + "\xBC\r\n";
  for (std::size_t total = 0, n = 0; total < StreamBytes; ++n) {
    std::string inside = "Board " + std::to_string(n) + " \xB3 555-123-4567 \xB3 33600 \xB3 ";
    inside += std::string(75 - inside.size(), '\xB0');
    for (const std::string& piece :
         {top, "\xBA \x1b[0;1;37;40m" + inside + " \x1b[0;1;34;40m\xBA\r\n", rule,
          "\xBA \x1b[0;36;40m" + inside + " \x1b[0;1;34;40m\xBA\r\n", bottom}) {
      pieces.emplace_back(piece);
      total += piece.size();
    }
  }
  return pieces;
}

}  // namespace output_streams

inline std::vector<OutputStream> OutputStreams() {
  std::vector<OutputStream> streams;
  streams.push_back({"ANSI", output_streams::Ansi()});
  streams.push_back({"plain text", output_streams::Plain()});
  streams.push_back({"box-drawing", output_streams::Boxes()});
  streams.push_back({"listing", ListingPieces(output_streams::StreamBytes)});
  for (OutputStream& stream : streams) stream.bytes = BytesOf(stream.pieces);
  return streams;
}

// One figure per run.
struct RunFigures {
  std::vector<double> values;
  double Median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  void Print(const char* stream, const char* name, const char* unit) const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    std::printf("%-12s %-22s min %8.1f  median %8.1f  max %8.1f %s  (%zu runs)\n", stream, name,
                v.front(), v[v.size() / 2], v.back(), unit, v.size());
  }
};
