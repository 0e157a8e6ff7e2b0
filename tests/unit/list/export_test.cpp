// The export formats from board views, and the export command on a data directory.
#include <gtest/gtest.h>

#include "tests/support/registry_fixture.h"
#include "tools/list/board_list.h"
#include "tools/list/export_board.h"
#include "tools/list/export_command.h"
#include "tools/list/export_formats.h"

namespace {

// Bytes above 127 are code page 437 box characters, as an entry stores them. The UTF-8 exports
// must show them as Unicode, and the SyncTERM export must give back these same bytes.
const EntryRecord Telnet = Entry("Sam Sysop", "The Rusty Anchor", "telnet://anchor.example.org:23",
                                 "Telnet", "Home of Skarnvik", "\xC9\xCD ANSI \xCD\xBB", "");
// The comma and the quotes in the name force CSV quoting and JSON escapes. The first about line is
// empty and the second is not, so an export that closed up the gap would be noticed.
const EntryRecord Phone =
    Entry("Carl Caller", "Carl's, \"the\" Corner", "555-123-4567", "2400", "", "line 2", "");
// The name differs from the first entry's only in letter case, and the IPv6 address has colons of
// its own beside the one before the port.
const EntryRecord Ssh = Entry("Sam Sysop", "the rusty anchor", "ssh://[2001:db8::1]:2222", "SSH");
// Brackets would break a section header, the control byte must vanish, and the address is neither
// a URL nor a number.
const EntryRecord Odd = Entry("Sam Sysop", "[Odd] \x01One", "not an address", "?");

// The BBS name and the time are fixed so that whole exports can be compared as text. Byte B0 in
// the name checks that it is converted too.
ExportedList List(const std::vector<EntryRecord>& entries, bool withOwners = false) {
  return ListForExport(entries, "The \xB0 BBS", "2026-12-25T08:30:00Z", withOwners);
}

TEST(BoardViewTest, EntriesBecomeUtf8TextsAndTheirAddressesAreTakenApart) {
  const std::vector<EntryRecord> entries = {Telnet, Phone, Ssh, Odd};
  const ExportedList list = List(entries);
  EXPECT_EQ(list.bbsName, "The \u2591 BBS");
  // An ASSERT, because the lines below index the list and must not run on a shorter one.
  ASSERT_EQ(list.boards.size(), 4u);
  const Board& telnet = list.boards[0];
  EXPECT_EQ(telnet.kind, BoardKind::Telnet);
  EXPECT_EQ(telnet.host, "anchor.example.org");
  EXPECT_EQ(telnet.port, 23);
  EXPECT_EQ(telnet.about[1], "\u2554\u2550 ANSI \u2550\u2557");
  // The owner is left out unless asked for, so exporting names of callers takes a deliberate
  // choice.
  EXPECT_FALSE(telnet.owner);
  EXPECT_EQ(list.boards[1].kind, BoardKind::Phone);
  EXPECT_EQ(list.boards[1].phone, "555-123-4567");
  EXPECT_EQ(list.boards[2].kind, BoardKind::Ssh);
  // The brackets stay part of the host here; the SyncTERM export takes them off.
  EXPECT_EQ(list.boards[2].host, "[2001:db8::1]");
  EXPECT_EQ(list.boards[3].kind, BoardKind::Other);
  EXPECT_EQ(list.boards[3].name, "[Odd] One");  // a control byte is no text
  EXPECT_EQ(List(entries, true).boards[1].owner, "Carl Caller");
  EXPECT_EQ(UtcTimeText(0), "1970-01-01T00:00:00Z");
  // 1798187400 is 20812 days of 86400 seconds plus 30600 seconds, which is 08:30.
  EXPECT_EQ(UtcTimeText(1798187400), "2026-12-25T08:30:00Z");
}

TEST(ExportSynctermTest, OneSectionPerBoardWithUniqueNamesInCodePage437) {
  // The fifth name is only blanks, so its section is called after its place, "Board 5". In the
  // expected text the about lines are joined by a blank with empty ones left out, square brackets
  // in a name become round, and an address that cannot be parsed is written as Modem, like a phone
  // number, without a port.
  const std::vector<EntryRecord> entries = {Telnet, Phone, Ssh, Odd,
                                            Entry("x", "  ", "555-000-0000")};
  EXPECT_EQ(
      ExportSyncterm(List(entries)),
      "; SyncTERM dialling directory of The \xB0 BBS, exported 2026-12-25T08:30:00Z by "
      "skarnvik-list\r\n"
      "\r\n[The Rusty Anchor]\r\nConnectionType=Telnet\r\nAddress=anchor.example.org\r\n"
      "Port=23\r\nComment=Home of Skarnvik \xC9\xCD ANSI \xCD\xBB\r\n"
      "\r\n[Carl's, \"the\" Corner]\r\nConnectionType=Modem\r\nAddress=555-123-4567\r\n"
      "Comment=line 2\r\n"
      // The same name in other letters is the same section to a reader.
      "\r\n[the rusty anchor (2)]\r\nConnectionType=SSH\r\nAddress=2001:db8::1\r\nPort=2222\r\n"
      "\r\n[(Odd) One]\r\nConnectionType=Modem\r\nAddress=not an address\r\n"
      "\r\n[Board 5]\r\nConnectionType=Modem\r\nAddress=555-000-0000\r\n");
}

TEST(ExportCsvTest, AHeaderRowThenOneQuotedWhereNeededRowPerBoard) {
  const std::vector<EntryRecord> entries = {Telnet, Phone};
  EXPECT_EQ(ExportCsv(List(entries)),
            "name,address,speed,about1,about2,about3\r\n"
            "The Rusty Anchor,telnet://anchor.example.org:23,Telnet,Home of Skarnvik,"
            "\u2554\u2550 ANSI \u2550\u2557,\r\n"
            "\"Carl's, \"\"the\"\" Corner\",555-123-4567,2400,,line 2,\r\n");
  ExportedList owners = List(entries, true);
  // Only the second board has the extra value, yet the column stands in every row: the first row
  // ends in an empty cell, so the columns still line up.
  owners.boards[1].extra = {{"failures", "2", true}};
  EXPECT_EQ(ExportCsv(owners),
            "name,address,speed,about1,about2,about3,owner,failures\r\n"
            "The Rusty Anchor,telnet://anchor.example.org:23,Telnet,Home of Skarnvik,"
            "\u2554\u2550 ANSI \u2550\u2557,,Sam Sysop,\r\n"
            "\"Carl's, \"\"the\"\" Corner\",555-123-4567,2400,,line 2,,Carl Caller,2\r\n");
}

TEST(ExportJsonTest, OneObjectWithTheMembersOfEachKindOfBoard) {
  const std::vector<EntryRecord> entries = {Telnet, Phone, Odd};
  // The members depend on the kind: host and port for telnet, phone for a number, and neither for
  // an address that was not understood. The about array always has three texts, empty ones
  // included.
  EXPECT_EQ(
      ExportJson(List(entries)),
      "{\"version\":1,\"bbs\":\"The \u2591 "
      "BBS\",\"exported\":\"2026-12-25T08:30:00Z\",\"boards\":[\n"
      "{\"name\":\"The Rusty Anchor\",\"address\":\"telnet://anchor.example.org:23\",\"type\":"
      "\"telnet\",\"host\":\"anchor.example.org\",\"port\":23,\"speed\":\"Telnet\",\"about\":["
      "\"Home of Skarnvik\",\"\u2554\u2550 ANSI \u2550\u2557\",\"\"]},\n"
      "{\"name\":\"Carl's, \\\"the\\\" Corner\",\"address\":\"555-123-4567\",\"type\":\"phone\","
      "\"phone\":\"555-123-4567\",\"speed\":\"2400\",\"about\":[\"\",\"line 2\",\"\"]},\n"
      "{\"name\":\"[Odd] One\",\"address\":\"not an address\",\"type\":\"other\",\"speed\":\"?\","
      "\"about\":[\"\",\"\",\"\"]}\n]}\n");
  ExportedList owners = List({Phone}, true);
  // Set after the conversion, so the backslash reaches ExportJson as it is and only that
  // function's escaping is tested.
  owners.boards[0].name = "back\\slash";
  // The last value of each extra decides how JSON shows it: with false it is a quoted string, with
  // true a bare number. An extra value marked true must therefore be valid JSON as it stands.
  owners.boards[0].extra = {{"last_reached", "2026-12-24T10:00:00Z", false},
                            {"failures", "0", true}};
  EXPECT_EQ(ExportJson(owners),
            "{\"version\":1,\"bbs\":\"The \u2591 BBS\",\"exported\":\"2026-12-25T08:30:00Z\","
            "\"boards\":[\n{\"name\":\"back\\\\slash\",\"address\":\"555-123-4567\",\"type\":"
            "\"phone\",\"phone\":\"555-123-4567\",\"speed\":\"2400\",\"about\":[\"\",\"line 2\","
            "\"\"],\"owner\":\"Carl Caller\",\"last_reached\":\"2026-12-24T10:00:00Z\","
            "\"failures\":0}\n]}\n");
  // An empty list closes its array at once, without the line breaks that otherwise surround the
  // boards.
  EXPECT_EQ(ExportJson(List({})),
            "{\"version\":1,\"bbs\":\"The \u2591 BBS\",\"exported\":\"2026-12-25T08:30:00Z\","
            "\"boards\":[]}\n");
}

TEST(ExportHtmlTest, EveryTypedTextIsEscapedAndLinksAreMadeFromTheParsedAddress) {
  // Each field tries another way out of its place: a tag, a quote that would end an attribute, and
  // a text that already looks escaped. The last must come out as "&amp;amp;", so that the page
  // shows just what was typed.
  const EntryRecord crafted =
      Entry("<b>owner</b>", "<script>document.title='X'</script>", "telnet://Host.Example:2323",
            "\"><img src=x onerror=alert(1)>", "Tom &amp; Jerry");
  const std::string page =
      ExportHtml(ListForExport({crafted, Phone}, "A & B's <BBS>", "2026-12-25T08:30:00Z", true));
  // The link's target is built from the parsed parts, with the host in lower case, while the
  // visible text keeps the typed letters.
  for (std::string_view part : {
           "<title>A &amp; B&#39;s &lt;BBS&gt;</title>",
           "<td class=\"name\">&lt;script&gt;document.title=&#39;X&#39;&lt;/script&gt;</td>",
           "<a href=\"telnet://host.example:2323\">telnet://Host.Example:2323</a>",
           "<td class=\"speed\">&quot;&gt;&lt;img src=x onerror=alert(1)&gt;</td>",
           "<td class=\"about\">Tom &amp;amp; Jerry</td>",
           "<td class=\"owner\">&lt;b&gt;owner&lt;/b&gt;</td>",
           "<span class=\"phone\">555-123-4567</span>",
           "2 boards &middot; exported <time datetime=\"2026-12-25T08:30:00Z\">2026-12-25 08:30 "
           "UTC</time>",
       })
    EXPECT_NE(page.find(part), std::string::npos) << part;
  // The escaped name contains "&lt;script", which this search does not match, so a hit would mean
  // a real tag.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  // Nothing from elsewhere: no source, no link to a style or a font.
  EXPECT_EQ(page.find("src="), page.find("src=x"));
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);

  const std::string empty = ExportHtml(List({}));
  EXPECT_NE(empty.find("0 boards"), std::string::npos);
  EXPECT_NE(empty.find("No boards in the list yet."), std::string::npos);
  EXPECT_EQ(empty.find("Added by"), std::string::npos);
}

class ExportCommandTest : public RegistryTest {
 protected:
  ExportCommandTest() {
    BoardList = {};
    dir.Write("SKARNV.CFG", "DOORSYS\r\nC:\\\r\nThe Rusty Anchor\r\nSam Sysop\r\n0\r\n");
  }
  int Export(std::initializer_list<std::string_view> words) {
    const std::vector<std::string> arguments(words.begin(), words.end());
    return RunExport(arguments);
  }
  // Bad usage leaves RunExport as a ListError, so the status is taken from the exception; a run
  // that succeeds gives its own.
  int Status(std::initializer_list<std::string_view> words) {
    try {
      return Export(words);
    } catch (const ListError& error) {
      return error.status;
    }
  }
};

TEST_F(ExportCommandTest, WritesTheFormatToStandardOutputOrIntoANewFile) {
  WriteRegistry({Telnet, Phone});
  testing::internal::CaptureStdout();
  EXPECT_EQ(Export({"csv"}), 0);
  // List uses another BBS name and a fixed time, yet the texts can be equal because CSV carries
  // neither. The same comparison would fail for the other formats.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ExportCsv(List({Telnet, Phone})));

  std::filesystem::create_directory(dir.Path() / "data");
  // With both files moved away, the export can succeed only if --dir is followed, and --out must
  // still be taken from the starting directory.
  std::filesystem::rename(dir.Path() / "SKARNV.DAT", dir.Path() / "data" / "SKARNV.DAT");
  std::filesystem::rename(dir.Path() / "SKARNV.CFG", dir.Path() / "data" / "SKARNV.CFG");
  EXPECT_EQ(Export({"html", "--dir", "data", "--out", "list.html", "--with-owners"}), 0);
  const std::string page = dir.Read("list.html");  // beside where the tool was started
  EXPECT_NE(page.find("<title>The Rusty Anchor</title>"), std::string::npos);
  EXPECT_NE(page.find("Carl Caller"), std::string::npos);
}

TEST_F(ExportCommandTest, BadUsageIsRefusedBeforeAnythingIsRead) {
  // The first element spells out its type because the loop deduces the list's type from it. It
  // also stands for a call without any word.
  for (auto words : {std::initializer_list<std::string_view>{},
                     {"pdf"},
                     {"csv", "json"},
                     {"csv", "--out"},
                     {"csv", "--out", ""},
                     {"csv", "--apply"}}) {
    EXPECT_EQ(Status(words), 2);
  }
  // The usage is now right, so the failure has to come from the missing file and has status 1
  // instead of 2.
  std::filesystem::remove(dir.Path() / "SKARNV.CFG");
  EXPECT_EQ(Status({"csv"}), 1);  // no configuration to take the BBS name from
}

}  // namespace
