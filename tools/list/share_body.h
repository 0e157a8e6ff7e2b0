// The text of an echomail message as lines: the AREA line a packet carries, the kludge
// lines (byte 1, a name, a value), the text, the tear line, the origin line, SEEN-BY and
// PATH. Pure functions; no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/list/share_ftn.h"

struct EchoBody {
  std::string area;  // the tag of "AREA:TAG", empty in a message base
  std::vector<std::pair<std::string, std::string>> kludges;  // "MSGID", "2:9/1 0001abcd"
  std::vector<std::string> lines;  // the text, without the tear and origin lines
  std::string tearLine;            // what follows "---", empty without one
  std::string originText;          // the origin line's text before its address
  std::optional<FtnAddress> originAddress;
  bool hasOrigin = false;
  bool hasSeenBy = false;
};

// The value of the first kludge of that name, if any.
std::optional<std::string> KludgeValue(const EchoBody& body, std::string_view name);

// Lines end in CR; a LF after it (or alone, from software that writes LF) belongs to that
// line end. The origin line is the last " * Origin:" line after the text; a text line that
// merely looks like one earlier on stays a text line.
EchoBody SplitEchoBody(std::string_view text);

// The body as a poster writes it: AREA line (when given), kludges, text, tear line and origin
// line "text (address)", no SEEN-BY or PATH (the tosser adds them). Lines end in CR.
std::string JoinEchoBody(const EchoBody& body);
