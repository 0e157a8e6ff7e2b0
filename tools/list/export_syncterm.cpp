// syncterm.lst: one section per board with its connection type, address, port and comment.
#include <functional>

#include "tools/list/export_formats.h"
#include "tools/list/export_text.h"

namespace {

// A view's UTF-8 text back in the door's code page 437, blanks at its ends left out: every
// glyph the views hold came from a byte of it (control bytes are left out of the views, so
// no line end can end a value).
void AppendIniText(std::string& out, std::string_view utf8) {
  const std::size_t start = out.size();
  AppendCp437Text(out, utf8);
  while (out.size() > start && out.back() == ' ') out.pop_back();
  std::size_t first = start;
  while (first < out.size() && out[first] == ' ') ++first;
  out.erase(start, first - start);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The section names taken so far, in lower case, one after another in one text: readers
// find sections without regard to case. An open-addressed table of their places finds one.
class TakenNames {
 public:
  explicit TakenNames(std::size_t expected) {
    std::size_t size = 16;
    while (size < expected * 2) size *= 2;
    slots_.assign(size, {});
  }

  // True when the name was not taken; it is then.
  bool Take(std::string_view name) {
    lower_.assign(name);
    for (char& c : lower_) c = LowerAscii(c);
    if (names_.size() * 2 >= slots_.size()) Grow();
    const std::size_t hash = std::hash<std::string_view>{}(lower_);
    std::size_t at = hash & (slots_.size() - 1);
    for (; slots_[at].number != 0; at = (at + 1) & (slots_.size() - 1))
      if (slots_[at].hash == static_cast<std::uint32_t>(hash) &&
          NameAt(slots_[at].number) == lower_)
        return false;
    names_.emplace_back(text_.size(), lower_.size());
    text_ += lower_;
    slots_[at] = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(names_.size())};
    return true;
  }

 private:
  // A name's number from 1 (0: the slot is empty) and the low bits of its hash, which spare
  // most comparisons of names.
  struct Slot {
    std::uint32_t hash = 0, number = 0;
  };

  std::string_view NameAt(std::uint32_t number) const {
    const auto [start, length] = names_[number - 1];
    return std::string_view(text_).substr(start, length);
  }
  void Grow() {
    slots_.assign(slots_.size() * 2, {});
    for (std::uint32_t number = 1; number <= names_.size(); ++number) {
      const std::size_t hash = std::hash<std::string_view>{}(NameAt(number));
      std::size_t at = hash & (slots_.size() - 1);
      while (slots_[at].number != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = {static_cast<std::uint32_t>(hash), number};
    }
  }

  std::string text_;
  std::vector<std::pair<std::size_t, std::size_t>> names_;  // start and length in text_
  std::vector<Slot> slots_;
  std::string lower_;
};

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
std::string_view BareHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[') return host.substr(1, host.size() - 2);
  return host;
}

class SynctermWriter final : public BoardWriter {
 public:
  SynctermWriter(const ExportHeading& heading, std::string& out)
      : out_(out), taken_(heading.boards) {
    out_ += "; SyncTERM dialling directory of ";
    AppendIniText(out_, heading.bbsName);
    out_ += ", exported ";
    out_ += heading.exported;
    out_ += " by skarnvik-list\r\n";
  }

  void Add(const Board& board) override {
    ++number_;
    SectionName(board);
    out_ += "\r\n[";
    out_ += name_;
    out_ += "]\r\n";
    Line("ConnectionType", ConnectionType(board.kind));
    if (board.kind == BoardKind::Phone || board.kind == BoardKind::Other) {
      StartLine("Address");
      AppendIniText(out_, board.address);
      out_ += "\r\n";
    } else {
      Line("Address", BareHost(board.host));
      Line("Port", std::to_string(board.port));
    }
    // The about lines that are not empty, joined by one blank.
    const std::size_t before = out_.size();
    StartLine("Comment");
    const std::size_t start = out_.size();
    for (const std::string& about : board.about) {
      const std::size_t at = out_.size();
      if (at > start) out_ += ' ';
      AppendIniText(out_, about);
      if (out_.size() == at + 1 && at > start) out_.pop_back();  // an empty line joins nothing
    }
    if (out_.size() == start)
      out_.resize(before);
    else
      out_ += "\r\n";
    // Extra fields are numbers, dates and flags: ASCII, the same in either character set.
    for (const BoardExtra& extra : board.extra) Line(extra.key, extra.text);
  }

  void Finish() override {}

 private:
  void StartLine(std::string_view key) {
    out_ += key;
    out_ += '=';
  }
  void Line(std::string_view key, std::string_view value) {
    StartLine(key);
    out_ += value;
    out_ += "\r\n";
  }

  // The board's section name in name_: brackets would end the name where a reader looks for
  // its end, and a second board of the same name gets a number, so none hides another.
  void SectionName(const Board& board) {
    base_.clear();
    AppendIniText(base_, board.name);
    for (char& c : base_) {
      if (c == '[') c = '(';
      if (c == ']') c = ')';
    }
    if (base_.empty()) base_ = "Board " + std::to_string(number_);
    name_ = base_;
    for (int n = 2; !taken_.Take(name_); ++n) {
      name_ = base_;
      name_ += " (";
      name_ += std::to_string(n);
      name_ += ')';
    }
  }

  std::string& out_;
  TakenNames taken_;
  std::size_t number_ = 0;  // of the board being written, from 1
  std::string base_, name_;
};

}  // namespace

std::unique_ptr<BoardWriter> StartSyncterm(const ExportHeading& heading, std::string& out) {
  return std::make_unique<SynctermWriter>(heading, out);
}
