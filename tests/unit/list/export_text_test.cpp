// The exports' table conversions against the code page's own glyph functions, every byte at
// every place of a text (runs are scanned eight bytes at a time), and one page row whole.
#include "tools/list/export_text.h"

#include <gtest/gtest.h>

#include "platform/linux/vt/cp437.h"
#include "tests/support/registry_fixture.h"
#include "tools/list/export_formats.h"

namespace {

std::string Utf8Of(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 32 && byte != 127) AppendUtf8(out, Cp437Glyph(byte));
  }
  return out;
}

TEST(ExportTextTest, EveryByteAtEveryPlaceConvertsAsItsGlyph) {
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text = "abcdefghijklmnopqrst";
      text[at] = static_cast<char>(byte);
      std::string out = "kept ";
      AppendEntryText(out, text);
      ASSERT_EQ(out, "kept " + Utf8Of(text)) << "byte " << byte << " at " << at;
      if (byte < 32 || byte == 127) continue;
      std::string back;
      AppendCp437Text(back, out.substr(5));
      ASSERT_EQ(back, text) << "byte " << byte << " at " << at;
    }
  }
}

TEST(ExportTextTest, WhatTheCodePageCannotShowBecomesAQuestionMark) {
  struct Case {
    std::string_view utf8, cp437;
  };
  const Case cases[] = {
      {"plain ASCII, longer than eight", "plain ASCII, longer than eight"},
      {"\u20ac uro", "? uro"},  // no glyph of the code page
      {"\u00df", "\xE1"},
      {"\xC3", "?"},                          // a sequence cut at the end
      {"\xC1\x81x", "?x"},                    // an overlong A is no glyph
      {"\xE2\x95", "?"},                      // the start of a box character, cut
      {"\xF0\x9F\x98\x80 smile", "? smile"},  // beyond the first plane
  };
  for (const Case& c : cases) {
    std::string out;
    AppendCp437Text(out, c.utf8);
    EXPECT_EQ(out, c.cp437) << c.utf8;
  }
}

TEST(ExportHtmlTest, ABoardsRowWhole) {
  ExportedList list = ListForExport(
      {Entry("Sam & Co", "A <b>", "telnet://Bbs.Example:2323", "33600", "one", "", "\xB0three")},
      "BBS", "2026-12-25T08:30:00Z", true);
  list.boards[0].extra = {{"last_tried", "2026-12-24T10:00:00Z"}, {"failures", "2", true}};
  const std::string page = ExportHtml(list);
  EXPECT_NE(page.find("<tbody>\n<tr><td class=\"no\">1</td><td class=\"name\">A &lt;b&gt;</td>"
                      "<td class=\"address\"><a href=\"telnet://bbs.example:2323\">"
                      "telnet://Bbs.Example:2323</a> <span class=\"down\" title=\"failed its "
                      "last 2 checks\">&#9660; down</span></td><td class=\"speed\">33600</td>"
                      "<td class=\"about\">one<br>\u2591three<br><span class=\"extra\">"
                      "last_tried: 2026-12-24T10:00:00Z</span><br><span class=\"extra\">"
                      "failures: 2</span></td><td class=\"owner\">Sam &amp; Co</td></tr>\n"
                      "</tbody>"),
            std::string::npos)
      << page;
}

}  // namespace
