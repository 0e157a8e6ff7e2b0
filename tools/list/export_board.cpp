// Entries turned into the exporters' board views.
#include "tools/list/export_board.h"

#include <chrono>
#include <cstdio>

#include "app/net_address.h"
#include "platform/linux/vt/cp437.h"

std::string EntryText(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 2);
  std::size_t plain = 0;  // the start of the run of printable ASCII not yet appended
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(cp437[i]);
    if (byte >= 32 && byte < 127) continue;
    out.append(cp437, plain, i - plain);
    plain = i + 1;
    if (byte >= 128) AppendUtf8(out, Cp437Glyph(byte));  // a control byte is left out
  }
  out.append(cp437, plain, cp437.size() - plain);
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

Board BoardFromEntry(const EntryRecord& entry, bool withOwner) {
  Board board;
  board.name = EntryText(entry.Answer1.View());
  board.address = EntryText(entry.EntryPhone.View());
  board.speed = EntryText(entry.Answer2.View());
  board.about = {EntryText(entry.Answer3.View()), EntryText(entry.Answer4.View()),
                 EntryText(entry.Answer5.View())};
  if (withOwner) board.owner = EntryText(entry.OwnerName.View());
  if (const std::optional<NetAddress> net = ParseStoredAddress(entry.EntryPhone.View())) {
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
  } else if (const std::optional<std::string> digits = PhoneDigits(entry.EntryPhone.View())) {
    board.kind = BoardKind::Phone;
    board.phone = board.address;
    board.addressKey = "phone:" + *digits;  // as BoardAddressKey gives it
  }
  return board;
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
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock{time - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), long(clock.hours().count()),
                long(clock.minutes().count()), long(clock.seconds().count()));
  return text;
}
