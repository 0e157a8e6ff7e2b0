// The board list as one static page in the colours of a BBS screen: a table of the boards,
// the BBS name as its title and the time of export. It holds no script and loads nothing.
#include "tools/list/export_formats.h"

namespace {

// Every text a caller typed goes through here, in an element or an attribute.
void AppendEscaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // the start of the run not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        continue;
    }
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
std::string ReadableTime(const std::string& exported) {
  if (exported.size() < 16) return exported;
  return exported.substr(0, 10) + " " + exported.substr(11, 5) + " UTC";
}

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

void AppendAddress(std::string& out, const Board& board) {
  switch (board.kind) {
    case BoardKind::Telnet:
    case BoardKind::Ssh:
    case BoardKind::Rlogin:
      // The link is made from the parsed address, never from the typed text.
      out += "<a href=\"" + Escaped(KindName(board.kind)) + "://" + Escaped(board.host) + ":" +
             std::to_string(board.port) + "\">";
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
  out += "<tr><td class=\"no\">" + std::to_string(number) + "</td><td class=\"name\">";
  AppendEscaped(out, board.name);
  out += "</td><td class=\"address\">";
  AppendAddress(out, board);
  AppendCheckMark(out, board);
  out += "</td><td class=\"speed\">";
  AppendEscaped(out, board.speed);
  out += "</td><td class=\"about\">";
  bool first = true;
  const auto line = [&](std::string_view cssClass, std::string_view text) {
    if (!first) out += "<br>";
    first = false;
    if (!cssClass.empty()) out += "<span class=\"" + std::string(cssClass) + "\">";
    AppendEscaped(out, text);
    if (!cssClass.empty()) out += "</span>";
  };
  for (const std::string& about : board.about)
    if (!about.empty()) line("", about);
  for (const BoardExtra& extra : board.extra) line("extra", extra.key + ": " + extra.text);
  out += "</td>";
  if (withOwners) {
    out += "<td class=\"owner\">";
    AppendEscaped(out, board.owner ? *board.owner : std::string());
    out += "</td>";
  }
  out += "</tr>\n";
}

}  // namespace

std::string ExportHtml(const ExportedList& list) {
  const std::string bbs = Escaped(list.bbsName);
  const std::size_t count = list.boards.size();
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // The page runs nothing and fetches nothing, whatever its texts hold.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"skarnvik-list\">\n<title>" +
      bbs + "</title>\n<style>\n" + std::string(Style) + "</style>\n</head>\n<body>\n<main>\n";
  out += "<header><h1>" + bbs + "</h1><p>" + std::to_string(count) +
         (count == 1 ? " board" : " boards") + " &middot; exported <time datetime=\"" +
         Escaped(list.exported) + "\">" + Escaped(ReadableTime(list.exported)) +
         "</time></p></header>\n";
  out +=
      "<table>\n<thead><tr><th>#</th><th>Board</th><th>Address</th><th>Speed</th>"
      "<th>About</th>";
  if (list.withOwners) out += "<th>Added by</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < count; ++i) AppendBoard(out, list.boards[i], i + 1, list.withOwners);
  if (count == 0)
    out += "<tr><td class=\"none\" colspan=\"" + std::string(list.withOwners ? "6" : "5") +
           "\">No boards in the list yet.</td></tr>\n";
  out += "</tbody>\n</table>\n<footer>The board list of " + bbs +
         " &middot; made by skarnvik-list</footer>\n</main>\n</body>\n</html>\n";
  return out;
}
