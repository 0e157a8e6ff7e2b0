// syncterm.lst: one section per board with its connection type, address, port and comment.
#include <set>

#include "tools/list/export_formats.h"

namespace {

// The bytes as they are, without control bytes: a line end in a value would end it early.
std::string IniText(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 32 && byte != 127) out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

// A section name: brackets would end the name where a reader looks for its end.
std::string SectionName(std::string_view cp437) {
  std::string name = IniText(cp437);
  for (char& c : name) {
    if (c == '[') c = '(';
    if (c == ']') c = ')';
  }
  return name;
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string_view ConnectionType(BoardKind kind) {
  switch (kind) {
    case BoardKind::Telnet: return "Telnet";
    case BoardKind::Ssh: return "SSH";
    case BoardKind::Rlogin: return "RLogin";
    case BoardKind::Phone:
    case BoardKind::Other: return "Modem";
  }
  return "Modem";
}

// SyncTERM takes a host name or address as it is, without an IPv6 address's brackets.
std::string BareHost(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[') return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

std::string ExportSyncterm(const ExportedList& list) {
  std::string out = "; SyncTERM dialling directory of " + IniText(list.bbsBytes) +
                    ", exported " + list.exported + " by skarnvik-list\r\n";
  // Readers find sections without regard to case: a second board of the same name gets a
  // number, so none hides another.
  std::set<std::string> taken;
  std::size_t number = 0;
  for (const Board& board : list.boards) {
    ++number;
    const EntryRecord& entry = *board.entry;
    std::string base = SectionName(entry.Answer1.View());
    if (base.empty()) base = "Board " + std::to_string(number);
    std::string name = base;
    for (int n = 2; !taken.insert(LowerAscii(name)).second; ++n)
      name = base + " (" + std::to_string(n) + ")";
    out += "\r\n[" + name + "]\r\n";
    out += "ConnectionType=" + std::string(ConnectionType(board.kind)) + "\r\n";
    if (board.kind == BoardKind::Phone || board.kind == BoardKind::Other) {
      out += "Address=" + IniText(entry.EntryPhone.View()) + "\r\n";
    } else {
      out += "Address=" + BareHost(board.host) + "\r\n";
      out += "Port=" + std::to_string(board.port) + "\r\n";
    }
    std::string comment;
    for (const Str255* line : {&entry.Answer3, &entry.Answer4, &entry.Answer5}) {
      const std::string text = IniText(line->View());
      if (text.empty()) continue;
      if (!comment.empty()) comment += ' ';
      comment += text;
    }
    if (!comment.empty()) out += "Comment=" + comment + "\r\n";
    // Extra fields are numbers, dates and flags: ASCII, the same in either character set.
    for (const BoardExtra& extra : board.extra) out += extra.key + "=" + extra.text + "\r\n";
  }
  return out;
}
