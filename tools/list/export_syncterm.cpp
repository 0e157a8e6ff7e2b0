// syncterm.lst: one section per board with its connection type, address, port and comment.
#include <unordered_set>

#include "platform/linux/vt/cp437.h"
#include "tools/list/export_formats.h"

namespace {

// A view's UTF-8 text back in the door's code page 437: every glyph the views hold came from
// a byte of it (control bytes are left out of the views, so no line end can end a value).
std::string IniText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    if (lead < 0x80) {
      out += utf8[i++];
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
      code = (code << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
    i += length;
    const std::optional<std::uint8_t> byte = Cp437FromUnicode(code);
    out += byte ? static_cast<char>(*byte) : '?';
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// A section name: brackets would end the name where a reader looks for its end.
std::string SectionName(std::string_view utf8) {
  std::string name = IniText(utf8);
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
    case BoardKind::Telnet:
      return "Telnet";
    case BoardKind::Ssh:
      return "SSH";
    case BoardKind::Rlogin:
      return "RLogin";
    case BoardKind::Phone:
    case BoardKind::Other:
      return "Modem";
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
  std::string out = "; SyncTERM dialling directory of " + IniText(list.bbsName) + ", exported " +
                    list.exported + " by skarnvik-list\r\n";
  out.reserve(list.boards.size() * 200);
  const auto line = [&out](std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    out += value;
    out += "\r\n";
  };
  // Readers find sections without regard to case: a second board of the same name gets a
  // number, so none hides another.
  std::unordered_set<std::string> taken;
  taken.reserve(list.boards.size());
  std::size_t number = 0;
  for (const Board& board : list.boards) {
    ++number;
    std::string base = SectionName(board.name);
    if (base.empty()) base = "Board " + std::to_string(number);
    std::string name = base;
    for (int n = 2; !taken.insert(LowerAscii(name)).second; ++n)
      name = base + " (" + std::to_string(n) + ")";
    out += "\r\n[";
    out += name;
    out += "]\r\n";
    line("ConnectionType", ConnectionType(board.kind));
    if (board.kind == BoardKind::Phone || board.kind == BoardKind::Other) {
      line("Address", IniText(board.address));
    } else {
      line("Address", BareHost(board.host));
      line("Port", std::to_string(board.port));
    }
    std::string comment;
    for (const std::string& about : board.about) {
      const std::string text = IniText(about);
      if (text.empty()) continue;
      if (!comment.empty()) comment += ' ';
      comment += text;
    }
    if (!comment.empty()) line("Comment", comment);
    // Extra fields are numbers, dates and flags: ASCII, the same in either character set.
    for (const BoardExtra& extra : board.extra) line(extra.key, extra.text);
  }
  return out;
}
