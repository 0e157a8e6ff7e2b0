// The import readers: each file format to the boards it holds, with the line each starts on,
// and the first line of a file that is not its format. No files: the readers take bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/list/import_csv.h"
#include "tools/list/import_json.h"
#include "tools/list/import_syncterm.h"
#include "tools/list/import_text.h"

namespace {

using About = std::array<std::string, 3>;

// A board as a test expects it: line, name, stored address or the reason it has none.
struct Expected {
  // Counted from 1 at the first physical line of the input, so blank lines and line ends inside
  // quoted fields move it on.
  int line;
  // ExpectBoards sets the second string against the address when the board has one, and against
  // the problem when the address is empty.
  std::string name, phoneOrProblem;
};

// Both ASSERTs return from this helper before the loop starts, so boards[i] is not read past the
// end of a list shorter than the expected one. The error's line and message are printed when a
// reader refuses input that should pass.
void ExpectBoards(const SourceList& list, const std::vector<Expected>& expected) {
  ASSERT_FALSE(list.error) << list.error->line << ": " << list.error->message;
  ASSERT_EQ(list.boards.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const SourceBoard& board = list.boards[i];
    EXPECT_EQ(board.line, expected[i].line);
    EXPECT_EQ(board.name, expected[i].name);
    EXPECT_EQ(board.phone.empty() ? board.problem : board.phone, expected[i].phoneOrProblem);
  }
}

void ExpectError(const SourceList& list, int line, std::string_view message) {
  ASSERT_TRUE(list.error);
  EXPECT_EQ(list.error->line, line);
  EXPECT_NE(list.error->message.find(message), std::string::npos) << list.error->message;
  EXPECT_TRUE(list.boards.empty());
}

TEST(ImportText, FileTextBecomesFieldBytes) {
  struct Case {
    std::string_view name, utf8;
    // The room in the field, in bytes of the result and not of the UTF-8 that comes in.
    std::size_t limit;
    std::string bytes;
    bool cut, controls, unmapped, malformed;
  };
  // Some literals are split because a hex escape takes every hex digit that follows: "\x01b" would
  // be one escape, not a control byte and a 'b'. In the case with limit 5, the first five bytes
  // are "abcd " and the cut then drops the blank, giving "abcd". The first case is not cut, so its
  // blank at the end stays.
  const Case cases[] = {
      {"ASCII stays, blanks too", "  The Pit ", 50, "  The Pit ", false, false, false, false},
      {"a glyph of code page 437 is its byte", "Caf\xC3\xA9 \xE2\x95\x94", 50, "Caf\x82 \xC9",
       false, false, false, false},
      {"no glyph: '?'", "Euro \xE2\x82\xAC", 50, "Euro ?", false, false, true, false},
      {"C0, DEL and C1 controls are left out",
       "a\x01"
       "b\tc\x7F"
       "d\xC2\x9B"
       "e",
       50, "abcde", false, true, false, false},
      {"bytes that are not UTF-8 are one '?' each run",
       "a\xFF"
       "b\xC3"
       "c",
       50, "a?b?c", false, false, false, true},
      {"a text ending inside a sequence", "ab\xE2\x95", 50, "ab?", false, false, false, true},
      {"longer than the field: cut, no blank left at the end", "abcd efgh", 5, "abcd", true, false,
       false, false},
      {"the limit counts bytes of code page 437, not of UTF-8", "\xC3\xA9\xC3\xA9\xC3\xA9", 3,
       "\x82\x82\x82", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FieldText text = ImportFieldText(c.utf8, c.limit);
    EXPECT_EQ(text.bytes, c.bytes);
    EXPECT_EQ(text.cut, c.cut);
    EXPECT_EQ(text.controls, c.controls);
    EXPECT_EQ(text.unmapped, c.unmapped);
    EXPECT_EQ(text.malformed, c.malformed);
  }
}

// A guide-style bbslist.csv of our own making: columns in mixed case, one unknown, a quoted
// name with a comma and quotes, a line end inside a quoted field, CR LF line ends.
constexpr std::string_view GuideCsv =
    "\xEF\xBB\xBF"
    "bbsName,TelnetAddress,BBSPORT,sshPort,Sysop,Software,Location,Description\r\n"
    "Amber Halls,Amber.Example.ORG.,2323,,Ann,Mystic,\"Oslo, NO\",Files and doors\r\n"
    "\"The \"\"Cold\"\" Iron, BBS\",coldiron.example.net,23,22,Cy,Synchronet,,\"two\r\nlines\"\r\n"
    "Key Only,keys.example.net,,2222,,,,\r\n"
    "\r\n"
    "Ported,ported.example.net:8023,23,,,,,\r\n"
    "Bad Port,bad.example.net,99999,,,,,\r\n"
    "No Host,,,,,,,\r\n"
    "Short,row\r\n"
    "Six,[2001:db8::6],23,,,,,\r\n";

TEST(ImportCsv, ReadsTheGuidesColumnsWhateverTheirCase) {
  // How the address is made: with both ports given, telnet wins (23 over 22); with the SSH port
  // alone it becomes ssh (2222); a port inside the address beats the column (8023 over 23). The
  // host is put in lower case and loses a dot at its end. A row with too few fields has none of
  // them assigned, so its name is empty although its first field is "Short".
  const SourceList list = ReadCsvBoards(GuideCsv);
  ExpectBoards(list, {
                         {2, "Amber Halls", "telnet://amber.example.org:2323"},
                         {3, "The \"Cold\" Iron, BBS", "telnet://coldiron.example.net:23"},
                         {5, "Key Only", "ssh://keys.example.net:2222"},
                         {7, "Ported", "telnet://ported.example.net:8023"},
                         {8, "Bad Port", "the port \"99999\" is not 1 to 65535"},
                         {9, "No Host", "no address"},
                         {10, "", "the row has 2 fields where the header has 8"},
                         {11, "Six", "telnet://[2001:db8::6]:23"},
                     });
  // The order is description, software, location, whatever the order of the columns: here
  // Description stands last in the header and comes first. The Sysop column goes into none of the
  // three.
  EXPECT_EQ(list.boards[0].about, (About{"Files and doors", "Mystic", "Oslo, NO"}));
  // A CR LF inside quotes is kept as it is, and an empty column still holds its place as an empty
  // text.
  EXPECT_EQ(list.boards[1].about, (About{"two\r\nlines", "Synchronet", ""}));
  EXPECT_FALSE(list.boards[0].speed);  // the guide has no speed: an update keeps the entry's
}

TEST(ImportCsv, TakesTheOtherSpellingsAndThisToolsOwnColumns) {
  // Board A has an empty telnet port and so falls to SSH at 2200; board B has both and stays
  // telnet at 2300.
  ExpectBoards(ReadCsvBoards("BBSNAME,telnetaddress,TelnetPort,SSHPort\nA,a.example.net,,2200\n"
                             "B,b.example.net,2300,2200\n"),
               {{2, "A", "ssh://a.example.net:2200"}, {3, "B", "telnet://b.example.net:2300"}});
  // In these columns the address says by itself what it is: a phone number stays one, and a scheme
  // such as rlogin is kept while the host goes to lower case. The owner column changes nothing in
  // the result.
  const SourceList own = ReadCsvBoards(
      "name,address,speed,about1,about2,about3,owner\n"
      "Dial,555-123-4567,14400,x,y,z,Someone\n"
      "Net,rlogin://Net.Example.net:513,,,,,\n");
  ExpectBoards(own, {{2, "Dial", "555-123-4567"}, {3, "Net", "rlogin://net.example.net:513"}});
  EXPECT_EQ(own.boards[0].speed, "14400");
  EXPECT_EQ(own.boards[0].about, (About{"x", "y", "z"}));
}

TEST(ImportCsv, AFileThatIsNotCsvStopsAtItsLine) {
  // An open quote swallows the rest of the file, so the line reported is 3, where the quote opens,
  // and not 4, where the text ends.
  ExpectError(ReadCsvBoards("name,address\nA,a.example.net\n\"open,\nstill\n"), 3, "never closed");
  ExpectError(ReadCsvBoards("name,address\n\"A\"x,a.example.net\n"), 2, "after the closing quote");
  ExpectError(ReadCsvBoards("bbsName,Sysop\nA,B\n"), 1, "no address column");
  ExpectError(ReadCsvBoards("\n\nTelnetAddress\nx\n"), 3, "no name column");
  // The length is given because a view made from the literal alone would end at the NUL and never
  // show it to the reader. The 18 bytes take in the NUL and the 'b' after it.
  ExpectError(ReadCsvBoards(std::string_view("name,address\nA,a\0b\n", 18)), 2, "NUL");
  ExpectError(ReadCsvBoards(""), 1, "empty");
}

// A dialling directory of our own making, in the forms SyncTERM and other terminals write.
constexpr std::string_view DiallingDirectory =
    "\xEF\xBB\xBF; my dialling directory\r\n"
    "Ignored=before any section\r\n"
    "[Amber Halls]\r\n"
    "\tAddress=amber.example.org:2323\r\n"
    "\tPort=23\r\n"
    "\tConnectionType=Telnet\r\n"
    "\tComment=Files and doors\r\n"
    "# a comment in the middle\n"
    "[  cold iron  ]\n"
    "  ADDRESS = coldiron.example.net\n"
    "  port = 2200\n"
    "  connectiontype = ssh\n"
    "  Password=never read\n"
    "[No Type]\n"
    "Address=notype.example.net\n"
    "\n"
    "[Dial]\n"
    "ConnectionType=Modem\n"
    "Address=(555) 123-4567\n"
    "[Shell]\n"
    "ConnectionType=Shell\n"
    "Address=/bin/sh\n"
    "[Empty]\n";

// A section's name is trimmed, and its line is that of its '['. The port in Amber's address (2323)
// beats its Port key (23). Without a ConnectionType the board is telnet, and without a port it
// gets 23. A section with no keys at the very end of the file still counts as a board, with its
// problem.
TEST(ImportSyncterm, ReadsSectionsAndKeysInAnyCaseAndLayout) {
  const SourceList list = ReadSynctermBoards(DiallingDirectory);
  ExpectBoards(list, {{3, "Amber Halls", "telnet://amber.example.org:2323"},
                      {9, "cold iron", "ssh://coldiron.example.net:2200"},
                      {14, "No Type", "telnet://notype.example.net:23"},
                      {17, "Dial", "555-123-4567"},
                      {20, "Shell",
                       "the connection type \"Shell\" is none of Telnet, SSH, RLogin and Modem"},
                      {23, "Empty", "no address"}});
  EXPECT_EQ(list.boards[0].comment, "Files and doors");
  // A section without a Comment key leaves the comment unset, which is not the same as an empty
  // one.
  EXPECT_FALSE(list.boards[1].comment);
}

TEST(ImportSyncterm, AFileThatIsNotADiallingDirectoryStopsAtItsLine) {
  // The section A before the broken line is complete, yet it is not returned: ExpectError wants no
  // boards.
  ExpectError(ReadSynctermBoards("[A]\nAddress=a\n[B\n"), 3, "closing ']'");
  ExpectError(ReadSynctermBoards("[A]\r\nAddress=a\r\njust words\r\n"), 3, "neither");
  // An '=' alone does not make a key line; the part before it must not be empty.
  ExpectError(ReadSynctermBoards("[A]\n=value\n"), 2, "neither");
  ExpectError(ReadSynctermBoards(std::string_view("[A]\nAd\0dress=a\n", 15)), 2, "NUL");
}

TEST(ImportSyncterm, AFileThatIsNotUtf8IsCodePage437) {
  // The byte 0x82 after "Caf" cannot stand there in UTF-8, so the text is read as code page 437:
  // 0x82 becomes U+00E9, and the bytes C9 CD BB become three box glyphs of three UTF-8 bytes each.
  const SourceList list =
      ReadSynctermBoards("[Caf\x82 \xC9\xCD\xBB]\nAddress=a.example.net\nComment=\x01\xB0\n");
  ExpectBoards(
      list, {{1, "Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "telnet://a.example.net:23"}});
  EXPECT_EQ(list.boards[0].comment, "\x01\xE2\x96\x91");  // the control byte stays a control
  // The same name in valid UTF-8 comes through unchanged; read as code page 437, its two bytes C3
  // A9 would have become two other characters.
  EXPECT_EQ(ReadSynctermBoards("[Caf\xC3\xA9]\nAddress=a.example.net\n").boards[0].name,
            "Caf\xC3\xA9");
}

constexpr std::string_view OwnJson = R"({
  "version": 1,
  "bbs": "Test BBS",
  "exported": "2026-12-25T08:00:00Z",
  "boards": [
    {"name": "Amber Halls", "address": "telnet://amber.example.org:2323", "speed": "33600",
     "about": ["Files and doors", "Mystic", "Oslo"]},
    {"name": "Caf\u00e9 \ud83d\ude00", "address": "555-123-4567"},
    {"name": "No Address"},
    {"name": "Other", "address": "bbs-line", "type": "other"},
    "not an object"
  ]
})";

TEST(ImportJson, ReadsThisToolsExport) {
  const SourceList list = ReadJsonBoards(OwnJson);
  ExpectBoards(list, {{6, "Amber Halls", "telnet://amber.example.org:2323"},
                      {8, "Caf\xC3\xA9 \xF0\x9F\x98\x80", "555-123-4567"},
                      {9, "No Address", "no address"},
                      {10, "Other", "\"bbs-line\" is neither a net address nor a phone number"},
                      {11, "", "a board should be an object"}});
  EXPECT_EQ(list.boards[0].speed, "33600");
  EXPECT_EQ(list.boards[0].about, (About{"Files and doors", "Mystic", "Oslo"}));
  EXPECT_FALSE(list.boards[1].speed);
}

TEST(ImportJson, ADocumentThatIsNotTheExportStopsAtItsLine) {
  struct Case {
    std::string_view document;
    int line;
    std::string_view message;
  };
  const Case cases[] = {
      {"{\"version\": 1,\n\"boards\": [{},\n]}", 3, "not a JSON value"},
      {"{\"version\": 1, \"boards\": []}\n{}", 2, "more after the end"},
      {"{\"version\": 2,\n \"boards\": []}", 1, "version 2"},
      {"{\"version\": \"1\", \"boards\": []}", 1, "no \"version\" number"},
      {"{\"version\": 1}", 1, "no \"boards\" array"},
      {"[1]", 1, "not an object"},
      {"{\"version\": 1, \"boards\": [\n{\"name\": \"a\nb\"}]}", 2, "control character"},
      {"{\"version\": 01}", 1, "leading zero"},
      {"{\"version\": 1, \"boards\": [\"\\x\"]}", 1, "unknown escape"},
      {"{\"version\": 1, \"boards\": [\"open]}", 1, "never closed"},
      {"", 1, "ends where a value should be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    ExpectError(ReadJsonBoards(c.document), c.line, c.message);
  }
  // This text is also unfinished, but the nesting limit has to stop it first: a reader that
  // recursed once for each of 100000 brackets could run out of stack.
  std::string deep(100000, '[');
  ExpectError(ReadJsonBoards("{\"version\": 1, \"boards\": " + deep), 1, "nested too deep");
}

// The example files in tests/fixtures/list, made for these tests in the formats' layouts.
std::string Fixture(std::string_view name) {
  // Binary mode keeps CR LF as two bytes on Windows too, so the readers get the file as it is
  // stored.
  std::ifstream in(std::string(SKARNVIK_SOURCE_DIR) + "/tests/fixtures/list/" + std::string(name),
                   std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened yields an empty string, and the test then fails in ExpectBoards,
  // which expects boards from each fixture.
  bytes << in.rdbuf();
  return bytes.str();
}

// The numbers are positions in the example files: a line put into one of them moves the numbers of
// the boards below it.
TEST(ImportFixtures, TheExampleFilesReadAsTheyShould) {
  ExpectBoards(ReadCsvBoards(Fixture("bbslist.csv")),
               {{2, "Amber Halls", "telnet://amber.example.org:2323"},
                {3, "The \"Cold\" Iron", "telnet://coldiron.example.net:23"},
                {4, "Keys Only", "ssh://keys.example.net:2222"},
                {5, "Harbour Lights", "telnet://harbour.example.org:8023"},
                {6, "No Address", "no address"}});
  ExpectBoards(ReadSynctermBoards(Fixture("syncterm.lst")),
               {{2, "Amber Halls", "telnet://amber.example.org:2323"},
                {7, "The \"Cold\" Iron", "telnet://coldiron.example.net:23"},
                {11, "Harbour Lights", "telnet://harbour.example.org:8023"},
                {14, "Keys Only", "ssh://keys.example.net:2222"},
                {18, "Old Dial-up", "555-867-5309"}});
  ExpectBoards(
      ReadJsonBoards(Fixture("boards.json")),
      {{6, "Amber Halls", "telnet://amber.example.org:2323"}, {8, "Old Dial-up", "555-867-5309"}});
}

}  // namespace
