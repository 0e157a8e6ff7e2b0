// Entries turned into the exporters' board views.
#include "tools/list/export_board.h"

#include <chrono>
#include <cstdio>

#include "app/net_address.h"
#include "tools/list/export_text.h"

// Turns stored code page 437 texts into UTF-8 board views and sorts each phone field into a
// network address, a phone number or neither. FillBoard does the work: BoardFromEntry hands it a
// new board, ListForExport goes through that for each entry, and a caller walking the registry can
// pass the same board again and again. Addresses are parsed from the stored bytes, not from the
// converted copy.
std::string EntryText(std::string_view cp437) {
  std::string out;
  AppendEntryText(out, cp437);
  return out;
}

std::string_view KindName(BoardKind kind) {
  switch (kind) {
    case BoardKind::Telnet:
      return "telnet";
    case BoardKind::Ssh:
      return "ssh";
    case BoardKind::Rlogin:
      return "rlogin";
    case BoardKind::Phone:
      return "phone";
    case BoardKind::Other:
      return "other";
  }
  return "other";
}

namespace {

void Assign(std::string& text, std::string_view cp437) {
  text.clear();
  AppendEntryText(text, cp437);
}

}  // namespace

Board BoardFromEntry(const EntryRecord& entry, bool withOwner) {
  Board board;
  FillBoard(board, TextsOf(entry), withOwner);
  return board;
}

// Every field must be set or cleared here, since the board may still hold the previous entry's
// values.
void FillBoard(Board& board, const EntryTexts& entry, bool withOwner) {
  Assign(board.name, entry.name);
  Assign(board.address, entry.phone);
  Assign(board.speed, entry.speed);
  for (std::size_t i = 0; i < board.about.size(); ++i) Assign(board.about[i], entry.about[i]);
  if (withOwner) {
    if (!board.owner) board.owner.emplace();
    Assign(*board.owner, entry.owner);
  } else {
    board.owner.reset();
  }
  board.kind = BoardKind::Other;
  board.host.clear();
  board.port = 0;
  board.phone.clear();
  board.addressKey.clear();
  board.extra.clear();
  // Tried before the phone test, so a network address is not taken for a number. A field that is
  // neither stays Other with an empty addressKey.
  if (const std::optional<NetAddress> net = ParseStoredAddress(entry.phone)) {
    switch (net->scheme) {
      case NetScheme::Telnet:
        board.kind = BoardKind::Telnet;
        break;
      case NetScheme::Ssh:
        board.kind = BoardKind::Ssh;
        break;
      case NetScheme::Rlogin:
        board.kind = BoardKind::Rlogin;
        break;
    }
    board.host = net->host;
    board.port = net->port;
    board.addressKey = StoredAddress(*net);
  } else if (PhoneDigits(entry.phone)) {
    board.kind = BoardKind::Phone;
    board.phone = board.address;
    board.addressKey = BoardAddressKey(entry.phone);
  }
}

ExportedList ListForExport(const std::vector<EntryRecord>& entries, std::string_view bbsName,
                           std::string exported, bool withOwners) {
  ExportedList list;
  list.bbsName = EntryText(bbsName);
  list.exported = std::move(exported);
  list.withOwners = withOwners;
  list.boards.reserve(entries.size());
  for (const EntryRecord& entry : entries) list.boards.push_back(BoardFromEntry(entry, withOwners));
  return list;
}

std::string UtcTimeText(std::int64_t secondsSinceEpoch) {
  using namespace std::chrono;
  const sys_seconds time{seconds{secondsSinceEpoch}};
  // floor rounds towards the earlier day, so the clock part is not negative before 1970: -1 gives
  // 1969-12-31T23:59:59Z, and 90061 gives 1970-01-02T01:01:01Z.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock{time - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), long(clock.hours().count()),
                long(clock.minutes().count()), long(clock.seconds().count()));
  return text;
}
