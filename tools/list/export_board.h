// A board as the exporters see it: the entry's texts in UTF-8 and its address taken apart.
// Every format is written from these views, so a field a board gains (a check's results) is
// added once, in BoardsForExport, as an extra field every format carries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry_file.h"
#include "tools/list/board_list.h"

enum class BoardKind : std::uint8_t { Telnet, Ssh, Rlogin, Phone, Other };

// A further named value of a board, written by every format after the entry's own fields:
// a csv column, a json property, an ini key, a line on the page.
struct BoardExtra {
  std::string key;   // lower case with underscores, as the json property is named
  std::string text;  // UTF-8; a number or true/false when isNumber
  bool isNumber = false;
};

struct Board {
  std::string name;     // Answer1
  std::string address;  // the phone field as stored: "telnet://host:port" or a phone number
  BoardKind kind = BoardKind::Other;
  std::string host;                  // net boards: lower case, an IPv6 address in brackets
  std::uint16_t port = 0;            // net boards
  std::string phone;                 // phone boards: the number as stored
  std::string speed;                 // Answer2
  std::array<std::string, 3> about;  // Answer3 to Answer5
  std::optional<std::string> owner;  // only when owners are exported
  std::string addressKey;  // BoardAddressKey of the stored field, for matching other lists
  std::vector<BoardExtra> extra;
};

struct ExportedList {
  std::string bbsName;   // UTF-8
  std::string exported;  // the time of export, UTC, as 2026-12-25T08:30:00Z
  bool withOwners = false;
  std::vector<Board> boards;
};

// The door's code page 437 bytes as UTF-8 text. Control bytes (0 to 31 and 127) are no text
// anyone typed: they are left out.
std::string EntryText(std::string_view cp437);
// "telnet", "ssh", "rlogin", "phone", "other".
std::string_view KindName(BoardKind kind);

Board BoardFromEntry(const EntryRecord& entry, bool withOwner);
// The same from an entry's texts into a board that held another: its texts keep their room,
// so a whole registry is viewed one entry at a time without allocating for each.
void FillBoard(Board& board, const EntryTexts& entry, bool withOwner);
// The list's own fields, and the boards of the entries given (more may be added after).
ExportedList ListForExport(const std::vector<EntryRecord>& entries, std::string_view bbsName,
                           std::string exported, bool withOwners);
// Seconds since 1970 as 2026-12-25T08:30:00Z.
std::string UtcTimeText(std::int64_t secondsSinceEpoch);
