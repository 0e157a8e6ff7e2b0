// Splitting an echomail message's text into its AREA, kludge, text, tear and origin lines,
// and joining them again.
#include "tools/list/share_body.h"

namespace {

// The views point into text, which must outlive them. Empty lines are kept, and so is a last line
// without a line end, while a line end at the very end adds no empty line. CR LF counts as one
// end: "a", CR, LF, CR, "b" gives "a", an empty line and "b".
std::vector<std::string_view> BodyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "NAME: value" or "NAME value" after the byte 1.
std::pair<std::string, std::string> Kludge(std::string_view line) {
  // The line must not be empty; SplitEchoBody has checked that it starts with byte 1. "MSGID:
  // 2:9/1 0001abcd" is split at its first colon into "MSGID" and "2:9/1 0001abcd", so colons in
  // the value survive.
  line.remove_prefix(1);
  std::size_t end = 0;
  while (end < line.size() && line[end] != ' ' && line[end] != ':') ++end;
  std::string name(line.substr(0, end));
  std::string_view value = line.substr(end);
  if (!value.empty() && value.front() == ':') value.remove_prefix(1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return {std::move(name), std::string(value)};
}

// " * Origin: text (address)": the address is what the last brackets hold.
void ReadOrigin(std::string_view line, EchoBody& body) {
  line.remove_prefix(line.find(':') + 1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  body.hasOrigin = true;
  // Searching from the back leaves earlier brackets in the text: "My (old) board (2:9/1)" gives
  // the text "My (old) board" and the address 2:9/1. If the line does not end in a bracket, all of
  // it is text and there is no address.
  const std::size_t open = line.rfind('(');
  if (open == std::string_view::npos || line.empty() || line.back() != ')') {
    body.originText = std::string(line);
    return;
  }
  body.originAddress = ParseFtnAddress(line.substr(open + 1, line.size() - open - 2));
  std::string_view text = line.substr(0, open);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  body.originText = std::string(text);
}

}  // namespace

std::optional<std::string> KludgeValue(const EchoBody& body, std::string_view name) {
  for (const auto& [kludge, value] : body.kludges)
    if (kludge == name) return value;
  return std::nullopt;
}

EchoBody SplitEchoBody(std::string_view text) {
  EchoBody body;
  std::vector<std::string_view> lines = BodyLines(text);
  std::size_t first = 0;
  if (!lines.empty() && StartsWith(lines[0], "AREA:")) {
    body.area = std::string(lines[0].substr(5));
    first = 1;
  }
  // What the tosser and the poster put at the end: the tear line, the origin, SEEN-BY and
  // PATH, and kludges (a ^AVia, a ^APATH) after them.
  std::size_t end = lines.size();
  std::size_t origin = lines.size();
  // Walks up from the last line, past SEEN-BY and kludge lines. The first line of any other kind
  // ends the walk, origin or not, and even an empty line does.
  for (std::size_t i = lines.size(); i > first; --i) {
    const std::string_view line = lines[i - 1];
    if (StartsWith(line, "SEEN-BY:")) {
      body.hasSeenBy = true;
      continue;
    }
    if (!line.empty() && line.front() == '\x01') continue;
    if (StartsWith(line, " * Origin:")) origin = i - 1;
    break;
  }
  // end marks where the text stops. Without an origin line it stays at the last line, and a tear
  // line is then kept as text.
  if (origin < lines.size()) {
    ReadOrigin(lines[origin], body);
    end = origin;
    // A tear line counts when it stands directly above the origin and is "---" alone or followed
    // by a blank; "----" stays text. The size test goes first so that index 3 exists when it is
    // read.
    if (end > first && StartsWith(lines[end - 1], "---") &&
        (lines[end - 1].size() == 3 || lines[end - 1][3] == ' ')) {
      std::string_view tear = lines[end - 1].substr(3);
      if (!tear.empty()) tear.remove_prefix(1);
      body.tearLine = std::string(tear);
      --end;
    }
  }
  // Kludges are collected wherever they stand, after the origin too, in message order. Other lines
  // from end on, such as SEEN-BY, are not copied.
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (!line.empty() && line.front() == '\x01') {
      body.kludges.push_back(Kludge(line));
    } else if (i < end) {
      body.lines.emplace_back(line);
    }
  }
  return body;
}

// Writes the tear and origin lines even when their texts are empty, and does not look at hasOrigin
// or hasSeenBy. An empty tear line goes out as "--- ", which SplitEchoBody reads back as empty.
std::string JoinEchoBody(const EchoBody& body) {
  std::string out;
  if (!body.area.empty()) out += "AREA:" + body.area + "\r";
  for (const auto& [name, value] : body.kludges) out += "\x01" + name + ": " + value + "\r";
  for (const std::string& line : body.lines) out += line + "\r";
  out += "--- " + body.tearLine + "\r";
  out += " * Origin: " + body.originText;
  if (body.originAddress) out += " (" + FtnAddressText(*body.originAddress) + ")";
  out += "\r";
  return out;
}
