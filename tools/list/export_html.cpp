// The board list as one static page in the colours of a BBS screen: a table of the boards,
// the BBS name as its title and the time of export. It holds no script and loads nothing.
#include <array>
#include <cstdint>
#include <initializer_list>

#include "tools/list/export_formats.h"

namespace {

// The entity of each byte that has one; the rest stand for themselves.
constexpr std::array<std::string_view, 256> Entities = [] {
  std::array<std::string_view, 256> entities{};
  entities['&'] = "&amp;";
  entities['<'] = "&lt;";
  entities['>'] = "&gt;";
  entities['"'] = "&quot;";
  entities['\''] = "&#39;";
  return entities;
}();

// Every text a caller typed goes through here, in an element or an attribute.
void AppendEscaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // the start of the run not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: a UTF-8 byte of 128 or more would otherwise become a
    // huge index past the table.
    const std::string_view entity = Entities[static_cast<std::uint8_t>(text[i])];
    if (entity.empty()) continue;
    // For A&B the ampersand at 1 sends out A and then its entity, and moves plain to 2; the append
    // after the loop adds B.
    out.append(text, plain, i - plain);
    out += entity;
    plain = i + 1;
  }
  out.append(text, plain, text.size() - plain);
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

// 2026-12-25T08:30:00Z as people read it: 2026-12-25 08:30 UTC.
std::string ReadableTime(std::string_view exported) {
  // The minutes end at the 16th character, so a shorter text is returned as it is; cutting it
  // would garble it, or make substr throw when it has fewer than 11.
  if (exported.size() < 16) return std::string(exported);
  return std::string(exported.substr(0, 10)) + " " + std::string(exported.substr(11, 5)) + " UTC";
}

// The class names pair with those the functions below write, so rename them together. The text
// goes into the page unescaped and must not hold a closing style tag.
constexpr std::string_view Style =
    "body{margin:0;padding:1.5em;background:#000;color:#aaa;"
    "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,\"Courier New\",monospace}\n"
    "main{max-width:76em;margin:0 auto}\n"
    "header{border:4px double #5ff;padding:.6em 1em;text-align:center}\n"
    "h1{margin:0;color:#ff5;font-size:1.7em;letter-spacing:.12em}\n"
    "header p{margin:.4em 0 0;color:#5ff}\n"
    "table{width:100%;margin-top:1.2em;border-collapse:collapse}\n"
    "th{padding:.25em .6em;background:#00a;color:#fff;text-align:left}\n"
    "td{padding:.35em .6em;vertical-align:top;border-bottom:1px dashed #555}\n"
    "tbody tr:nth-child(even) td{background:#0b0b0b}\n"
    ".no{color:#a0a;text-align:right}\n"
    ".name{color:#ff5;font-weight:bold}\n"
    "a{color:#5ff}\n"
    ".phone{color:#5ff}\n"
    ".speed{color:#5f5}\n"
    ".owner{color:#f5f}\n"
    ".extra{color:#777}\n"
    ".up{color:#5f5}\n"
    ".down{color:#f55}\n"
    ".none{color:#a50;text-align:center}\n"
    "footer{margin-top:1.2em;color:#555;text-align:center}\n";

// The kinds with a host and port become links that show the address as their text; the others get
// a plain span. The switch has no default, so a new kind needs its own case or its cell stays
// without an address.
void AppendAddress(std::string& out, const Board& board) {
  switch (board.kind) {
    case BoardKind::Telnet:
    case BoardKind::Ssh:
    case BoardKind::Rlogin:
      // The link is made from the parsed address, never from the typed text.
      out += "<a href=\"";
      AppendEscaped(out, KindName(board.kind));
      out += "://";
      AppendEscaped(out, board.host);
      out += ':';
      out += std::to_string(board.port);
      out += "\">";
      AppendEscaped(out, board.address);
      out += "</a>";
      return;
    case BoardKind::Phone:
    case BoardKind::Other:
      out += "<span class=\"phone\">";
      AppendEscaped(out, board.address);
      out += "</span>";
      return;
  }
}

// A board the checks have tried: up when it answered the last try, down when it did not.
void AppendCheckMark(std::string& out, const Board& board) {
  // A board without a failures field gets no mark. Text 0 gives up, 1 gives "failed its last
  // check" and 3 gives "failed its last 3 checks"; any other text also counts as down, and is
  // escaped because it lands in the title attribute.
  for (const BoardExtra& extra : board.extra) {
    if (extra.key != "failures") continue;
    if (extra.text == "0") {
      out += " <span class=\"up\" title=\"answered its last check\">&#9650; up</span>";
    } else {
      out += " <span class=\"down\" title=\"failed its last " +
             (extra.text == "1" ? std::string("check") : Escaped(extra.text) + " checks") +
             "\">&#9660; down</span>";
    }
  }
}

void AppendBoard(std::string& out, const Board& board, std::size_t number, bool withOwners) {
  out += "<tr><td class=\"no\">";
  out += std::to_string(number);
  out += "</td><td class=\"name\">";
  AppendEscaped(out, board.name);
  out += "</td><td class=\"address\">";
  AppendAddress(out, board);
  AppendCheckMark(out, board);
  out += "</td><td class=\"speed\">";
  AppendEscaped(out, board.speed);
  out += "</td><td class=\"about\">";
  bool first = true;
  // Writes one line of the about cell with a break before each but the first, so two about lines
  // and one extra field get two breaks. The class goes in unescaped, so pass only fixed names; the
  // text parts are escaped one by one.
  const auto line = [&](std::string_view cssClass, std::initializer_list<std::string_view> text) {
    if (!first) out += "<br>";
    first = false;
    if (!cssClass.empty()) {
      out += "<span class=\"";
      out += cssClass;
      out += "\">";
    }
    for (const std::string_view part : text) AppendEscaped(out, part);
    if (!cssClass.empty()) out += "</span>";
  };
  for (const std::string& about : board.about)
    if (!about.empty()) line("", {about});
  for (const BoardExtra& extra : board.extra) line("extra", {extra.key, ": ", extra.text});
  out += "</td>";
  if (withOwners) {
    // The cell is written even for a board without an owner, to keep the row as wide as the
    // header.
    out += "<td class=\"owner\">";
    if (board.owner) AppendEscaped(out, *board.owner);
    out += "</td>";
  }
  out += "</tr>\n";
}

// The constructor writes the page up to the open tbody, Add writes the rows and Finish closes what
// is open, so Finish must be called once, after the last Add. The BBS name is kept as an escaped
// copy because the footer needs it again, when the heading may be gone.
class HtmlWriter final : public BoardWriter {
 public:
  HtmlWriter(const ExportHeading& heading, std::string& out)
      : out_(out), bbs_(Escaped(heading.bbsName)), withOwners_(heading.withOwners) {
    // Taken from the heading because the total stands above the rows and is written before any
    // Add; number_ counts the rows themselves, and the two agree only if the caller adds as many
    // boards as it announced.
    const std::size_t count = heading.boards;
    out_ +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        // The page runs nothing and fetches nothing, whatever its texts hold.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"skarnvik-list\">\n<title>" +
        bbs_ + "</title>\n<style>\n" + std::string(Style) + "</style>\n</head>\n<body>\n<main>\n";
    out_ += "<header><h1>" + bbs_ + "</h1><p>" + std::to_string(count) +
            (count == 1 ? " board" : " boards") + " &middot; exported <time datetime=\"" +
            Escaped(heading.exported) + "\">" + Escaped(ReadableTime(heading.exported)) +
            "</time></p></header>\n";
    out_ +=
        "<table>\n<thead><tr><th>#</th><th>Board</th><th>Address</th><th>Speed</th>"
        "<th>About</th>";
    if (withOwners_) out_ += "<th>Added by</th>";
    out_ += "</tr></thead>\n<tbody>\n";
  }

  void Add(const Board& board) override { AppendBoard(out_, board, ++number_, withOwners_); }

  void Finish() override {
    // The colspan has to equal the header's cells, five, or six with owners, so a new column
    // changes it too.
    if (number_ == 0)
      out_ += "<tr><td class=\"none\" colspan=\"" + std::string(withOwners_ ? "6" : "5") +
              "\">No boards in the list yet.</td></tr>\n";
    out_ += "</tbody>\n</table>\n<footer>The board list of " + bbs_ +
            " &middot; made by skarnvik-list</footer>\n</main>\n</body>\n</html>\n";
  }

 private:
  std::string& out_;
  const std::string bbs_;  // escaped
  const bool withOwners_;
  std::size_t number_ = 0;  // boards written
};

}  // namespace

std::unique_ptr<BoardWriter> StartHtml(const ExportHeading& heading, std::string& out) {
  return std::make_unique<HtmlWriter>(heading, out);
}
