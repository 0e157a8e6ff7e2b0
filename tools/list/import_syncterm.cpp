// The dialling directory reader: an INI file read line by line (CR LF or LF), blanks and
// tabs before keys and around '=', ';' and '#' comment lines, keys before the first section
// ignored. A line that is none of these is not a dialling directory.
#include "tools/list/import_syncterm.h"

#include <optional>

#include "tools/list/import_text.h"

namespace {

struct Section {
  int line = 0;
  std::string name;
  std::optional<std::string> address, port, type, comment;
};

// What a ConnectionType says about the board's address.
struct Connection {
  bool phone = false;
  NetScheme scheme = NetScheme::Telnet;
};

std::optional<Connection> ConnectionOf(std::string_view type) {
  const std::string name = LowerAscii(TrimBlanks(type));
  if (name.empty() || name == "telnet") return Connection{};  // missing means telnet
  if (name == "ssh" || name == "sshna") return Connection{false, NetScheme::Ssh};
  if (name == "rlogin") return Connection{false, NetScheme::Rlogin};
  if (name == "modem") return Connection{true};
  return std::nullopt;
}

SourceBoard BoardOfSection(const Section& section) {
  SourceBoard board;
  board.line = section.line;
  board.name = section.name;
  board.comment = section.comment;
  const std::string type = section.type.value_or("");
  const std::optional<Connection> connection = ConnectionOf(type);
  if (!connection) {
    board.problem = "the connection type \"" + ShownFileText(TrimBlanks(type)) +
                    "\" is none of Telnet, SSH, RLogin and Modem";
  } else if (connection->phone) {
    SetPhoneAddress(board, section.address.value_or(""));
  } else {
    SetNetAddress(board, connection->scheme, section.address.value_or(""),
                  section.port.value_or(""));
  }
  return board;
}

// The key's value goes to the section's field of that name.
void TakeKey(Section& section, std::string_view key, std::string_view value, bool cp437) {
  const std::string name = LowerAscii(key);
  std::optional<std::string>* field = nullptr;
  if (name == "address") field = &section.address;
  if (name == "port") field = &section.port;
  if (name == "connectiontype") field = &section.type;
  if (name == "comment") field = &section.comment;
  // A repeated key: the last one counts.
  if (field != nullptr) *field = cp437 ? Cp437ToUtf8(value) : std::string(value);
}

}  // namespace

SourceList ReadSynctermBoards(std::string_view bytes) {
  SourceList list;
  bytes = WithoutByteOrderMark(bytes);
  const bool cp437 = !IsUtf8(bytes);
  std::optional<Section> section;
  int line = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    ++line;
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view text = bytes.substr(at, end - at);
    at = end + 1;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.find('\0') != std::string_view::npos) {
      list = {{}, SourceError{line, "a NUL byte: this is not a text file"}};
      return list;
    }
    text = TrimBlanks(text);
    if (text.empty() || text.front() == ';' || text.front() == '#') continue;
    if (text.front() == '[') {
      if (text.back() != ']') {
        list = {{}, SourceError{line, "a section name without its closing ']'"}};
        return list;
      }
      if (section) list.boards.push_back(BoardOfSection(*section));
      section.emplace();
      section->line = line;
      const std::string_view name = TrimBlanks(text.substr(1, text.size() - 2));
      section->name = cp437 ? Cp437ToUtf8(name) : std::string(name);
      continue;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      list = {{}, SourceError{line, "neither a [section], a key=value line nor a comment"}};
      return list;
    }
    if (section)
      TakeKey(*section, TrimBlanks(text.substr(0, equals)), TrimBlanks(text.substr(equals + 1)),
              cp437);
  }
  if (section) list.boards.push_back(BoardOfSection(*section));
  return list;
}
