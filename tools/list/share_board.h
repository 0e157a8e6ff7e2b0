// A board entry as the text of a message in the board echo: "Key: value" lines (see
// docs/board-echo.md), and the UTC times they carry. Pure functions; no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view BoardFormatName = "skarnvik-board 1";

// What one message says about one board. Texts are code page 437 bytes.
struct BoardMessage {
  std::string id;            // the entry's stable id, "2:9/1#17"
  std::int64_t updated = 0;  // seconds since 1970 (UTC)
  bool deleted = false;
  std::string name, address, speed;  // address: "telnet://host:port" or the phone number
  std::string about[3];

  friend bool operator==(const BoardMessage&, const BoardMessage&) = default;
};

// "2026-12-25T08:40:00Z", the form UtcTimeText writes, back to seconds since 1970.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

// The message's text lines, without line ends.
std::vector<std::string> BoardLines(const BoardMessage& board);

struct BoardRead {
  std::optional<BoardMessage> board;
  std::string error;               // why there is none
  std::vector<std::string> notes;  // what was changed to store it: cuts, control bytes
};
// Keys in any letter case, blanks around the value ignored, unknown keys and lines without
// a key ignored. A key given twice, a missing Id or Updated, or (unless Deleted) a missing
// Name or an address that is neither a net address nor a phone number, is an error. Control
// bytes are dropped and values longer than the entry's fields are cut, each with a note. The
// address is stored in its normal form. utf8: the text is UTF-8 (a CHRS kludge said so), made
// code page 437 as an import makes it; otherwise it is code page 437 already.
BoardRead ReadBoardLines(const std::vector<std::string>& lines, bool utf8 = false);
