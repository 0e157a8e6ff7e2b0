// The results file read whole through the door's file layer, each failure a quiet "none":
// the door shows what it can, and skarnvik-list verify reports and rebuilds a broken file.
#include "app/board_checks_file.h"

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace {

// A line per board of the registry is some 150 bytes: far more than this is no file of ours.
constexpr std::size_t MaxChecksFileSize = std::size_t{16} << 20;

}  // namespace

std::optional<BoardChecks> ReadBoardChecksQuietly() {
  Files& files = DosFiles();
  FileHandle handle = -1;
  if (files.Open(BoardChecksFileName, OpenMode::Read, handle) != DosErrors::None)
    return std::nullopt;
  std::string text;
  std::array<std::uint8_t, 16384> block{};
  bool whole = false;
  while (text.size() <= MaxChecksFileSize) {
    std::size_t got = 0;
    if (files.Read(handle, block, got) != DosErrors::None) break;
    if (got == 0) {
      whole = true;
      break;
    }
    text.append(reinterpret_cast<const char*>(block.data()), got);
  }
  (void)files.Close(handle);  // only read: nothing is lost if the close fails
  if (!whole) return std::nullopt;
  BoardChecksText read = ParseBoardChecks(text);
  if (read.checks.empty() && !read.problem.empty()) return std::nullopt;
  return std::move(read.checks);
}
