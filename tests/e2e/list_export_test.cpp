// skarnvik-list's exports read by the programs they are made for: the page in headless
// Chromium (its DOM read back, crafted entries shown as text and nothing run), the json by
// Debian's JSON Schema validator against the published schema, the csv by Python's csv module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/entry_file.h"
#include "tests/support/door_run.h"
#include "tests/support/fake_machine.h"
#include "tests/support/registry_fixture.h"

namespace {

namespace fs = std::filesystem;

// SKARNVIK_BINARY_DIR and SKARNVIK_SOURCE_DIR come from the build as string literals, so the tests
// run the freshly built skarnvik-list against the checker and schema in the source tree, whatever
// directory they start in.
const fs::path ListProgram = fs::path(SKARNVIK_BINARY_DIR) / "skarnvik-list";
const fs::path Checks = fs::path(SKARNVIK_SOURCE_DIR) / "tests" / "e2e" / "board_list_check.py";
const fs::path Schema = fs::path(SKARNVIK_SOURCE_DIR) / "docs" / "board-list.schema.json";
// Debian's own: the python3-jsonschema package belongs to it, not to another python on PATH.
const fs::path Python = "/usr/bin/python3";
const fs::path Chromium = "/usr/bin/chromium";

// A status of -1 with both texts empty means the program never started, so a check against 0 or 1
// fails for it too.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Runs the program to its end in the given directory, where relative names such as page.html and
// SKARNV.CFG are looked up.
ProgramRun RunProgram(const fs::path& program, std::vector<std::string> arguments,
                      const fs::path& directory) {
  DoorRun run;
  run.patience = std::chrono::seconds(60);  // a browser's first start on a loaded machine
  if (!run.Start({.program = program.string(),
                  .arguments = std::move(arguments),
                  .directory = directory,
                  .sysopTerminal = false}))
    return {};
  const int status = run.WaitForExit();
  return {status, run.StandardOutput(), run.StandardError()};
}

// Escapes quotes and backslashes and copies every other byte, so UTF-8 passes through whole. The
// text must hold no control characters, which JSON does not allow raw in a string.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& texts) {
  std::string out = "[";
  // Anything past the opening bracket means an item came before, so a comma is due. Even an empty
  // text adds its two quotes, so {"", "a"} gives ["","a"].
  for (const std::string& text : texts) out += (out.size() > 1 ? "," : "") + JsonString(text);
  return out + "]";
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next program opens it.
void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ListExportTest : public ::testing::Test {
 protected:
  ListExportTest() {
    // The board's name carries <, > and &, so the page's own title needs escaping just as the
    // callers' entries do.
    dir.Write("SKARNV.CFG", "DOORSYS\r\nC:\\BBS\r\nThe Rusty <Anchor> & Co\r\nSam Sysop\r\n0\r\n");
  }
  // The registry is the encoded records end to end, with no header, in the order given; the
  // exports are expected to keep that order.
  void WriteRegistry(const std::vector<EntryRecord>& entries) {
    std::string bytes;
    for (const EntryRecord& entry : entries) {
      const EntryBytes record = EncodeEntry(entry);
      bytes.append(record.begin(), record.end());
    }
    dir.Write("SKARNV.DAT", bytes);
  }
  // Returns what the program printed. With --out the page goes to a file in dir instead, and
  // callers ignore the result. A failed run is recorded with EXPECT, since gtest's ASSERT macros
  // cannot be used in a function that returns a value.
  std::string Export(const std::string& format, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"export", format};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const ProgramRun run = RunProgram(ListProgram, arguments, dir.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
  // The checker's verdict on two files: 0 when all holds, its faults in the failure.
  int Check(const std::string& what, const fs::path& first, const fs::path& second) {
    // The order of the two files depends on the check: dom and csv take the export and then the
    // expected JSON, schema takes the schema and then the document.
    const ProgramRun run =
        RunProgram(Python, {Checks.string(), what, first.string(), second.string()}, dir.Path());
    if (run.status != 0) ADD_FAILURE() << what << " check:\n" << run.out << run.err;
    return run.status;
  }
  // Chromium as a test harness runs it: headless, nothing of its own fetched or kept.
  ProgramRun Browse(std::vector<std::string> what, const fs::path& page) {
    // Each launch gets an unused profile directory, so no state or profile lock from an earlier
    // one carries over. The directory goes away with dir.
    const fs::path profile = dir.Path() / ("profile-" + std::to_string(profiles_++));
    fs::create_directory(profile);
    std::vector<std::string> arguments = {"--headless",
                                          "--disable-gpu",
                                          "--disable-quic",
                                          "--no-first-run",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "--user-data-dir=" + profile.string()};
    if (::geteuid() == 0) arguments.push_back("--no-sandbox");  // Chromium refuses root otherwise
    arguments.insert(arguments.end(), what.begin(), what.end());
    arguments.push_back("file://" + page.string());
    return RunProgram(Chromium, arguments, dir.Path());
  }

  TemporaryDirectory dir;

 private:
  int profiles_ = 0;
};

// What callers might type to break out of the markup, beside ordinary boards.
const std::vector<EntryRecord> Crafted = {
    Entry("Sam Sysop", "The Rusty Anchor", "telnet://anchor.example.org:23", "Telnet",
          "Home of Skarnvik", "\xC9\xCD\xCD BOX \xCD\xBB", "\xB0\xB1\xB2 shades"),
    Entry("Mallory", "<script>document.title='PWNED'</script>", "telnet://evil.example:2323",
          "<b>fast</b>", "\"><img src=x onerror=document.body.setAttribute('data-pwned','1')>",
          "Tom &amp; Jerry", "'; alert(1); '"),
    Entry("Carl Caller", "Carl's, \"the\" Corner", "555-123-4567", "2400", "", "line 2", ""),
    Entry("Sam Sysop", "Six Rings", "ssh://[2001:db8::1]:2222", "SSH"),
};

// The crafted entries would set the title or a data-pwned attribute if they ran. The DOM is dumped
// after Chromium has parsed the page, so such a change would show in it.
TEST_F(ListExportTest, ChromiumShowsEveryBoardAndCraftedEntriesAsTheirTextRunningNothing) {
  WriteRegistry(Crafted);
  Export("html", {"--out", "page.html"});
  const ProgramRun dom = Browse({"--dump-dom"}, dir.Path() / "page.html");
  ASSERT_EQ(dom.status, 0) << dom.err;
  ASSERT_NE(dom.out.find("</html>"), std::string::npos) << dom.out << dom.err;
  WriteFile(dir.Path() / "page.dom", dom.out);
  // The texts as a reader sees them, after entities are decoded. The registry's code page 437
  // bytes come out as Unicode, C9 CD CD as U+2554 U+2550 U+2550, while "Tom &amp; Jerry" must keep
  // its typed &amp; and not turn into a bare ampersand.
  const std::vector<std::string> texts = {
      "The Rusty Anchor",
      "telnet://anchor.example.org:23",
      "Home of Skarnvik",
      "\u2554\u2550\u2550 BOX \u2550\u2557",
      "\u2591\u2592\u2593 shades",
      "<script>document.title='PWNED'</script>",
      "<b>fast</b>",
      "\"><img src=x onerror=document.body.setAttribute('data-pwned','1')>",
      "Tom &amp; Jerry",
      "'; alert(1); '",
      "Carl's, \"the\" Corner",
      "555-123-4567",
      "2400",
      "line 2",
      "Six Rings",
      "ssh://[2001:db8::1]:2222",
      "The Rusty <Anchor> & Co",
      "4 boards"};
  // Only the telnet and ssh addresses are listed as links; the phone number 555-123-4567 is
  // expected as text alone.
  WriteFile(dir.Path() / "expected.json",
            "{\"title\":" + JsonString("The Rusty <Anchor> & Co") +
                ",\"texts\":" + JsonList(texts) + ",\"links\":" +
                JsonList({"telnet://anchor.example.org:23", "telnet://evil.example:2323",
                          "ssh://[2001:db8::1]:2222"}) +
                "}");
  EXPECT_EQ(Check("dom", dir.Path() / "page.dom", dir.Path() / "expected.json"), 0);
  // Owners are callers' names: on the page only when asked for.
  EXPECT_EQ(dom.out.find("Mallory"), std::string::npos);
}

// The picture of the page for the README: a few boards as a sysop's list would hold them.
TEST_F(ListExportTest, ChromiumDrawsThePage) {
  WriteRegistry({
      Entry("Sam Sysop", "The Rusty Anchor", "telnet://anchor.example.org:23", "Telnet",
            "Home of the Skarnvik door", "FidoNet 2:203/0, Amiga and PC files", ""),
      Entry("Sam Sysop", "Nightowl's Nest", "telnet://nest.example.net:2323", "Telnet/SSH",
            "Open all night \xCD ANSI art, doors, LORD", "", ""),
      Entry("Astrid", "Tidewater BBS", "telnet://tidewater.example.se:23", "33600",
            "G\x94teborg since 1991", "Message bases in English and Swedish", "\xB0\xB1\xB2"),
      Entry("Sam Sysop", "Six Rings", "ssh://[2001:db8::1]:2222", "SSH", "IPv6 only, key logins",
            "", ""),
      Entry("Carl Caller", "Carl's Corner", "555-123-4567", "2400", "Still on a real modem",
            "Call after 22:00", ""),
      Entry("Sam Sysop", "Fjordcat Online", "telnet://fjordcat.example.no:23", "Telnet",
            "Door games, QWK networking", "", ""),
  });
  Export("html", {"--out", "page.html"});
  const fs::path picture = fs::path(SKARNVIK_BINARY_DIR) / "board-list.png";
  // The picture lies in the build directory and outlives the test, so an old one is removed first;
  // otherwise the exists check below could pass on an earlier run's file.
  fs::remove(picture);
  const ProgramRun shot =
      Browse({"--screenshot=" + picture.string(), "--window-size=1100,520", "--hide-scrollbars"},
             dir.Path() / "page.html");
  EXPECT_EQ(shot.status, 0) << shot.err;
  ASSERT_TRUE(fs::exists(picture)) << shot.err;
  // Size is the only check on the drawing: how the page looks is not compared.
  EXPECT_GT(fs::file_size(picture), 10000u);
}

TEST_F(ListExportTest, TheJsonExportValidatesAgainstThePublishedSchema) {
  WriteRegistry(Crafted);
  WriteFile(dir.Path() / "list.json", Export("json"));
  EXPECT_EQ(Check("schema", Schema, dir.Path() / "list.json"), 0);
  WriteFile(dir.Path() / "owners.json", Export("json", {"--with-owners"}));
  EXPECT_EQ(Check("schema", Schema, dir.Path() / "owners.json"), 0);
  // With no registry file at all the export must still succeed and give a valid document.
  fs::remove(dir.Path() / "SKARNV.DAT");
  WriteFile(dir.Path() / "empty.json", Export("json"));
  EXPECT_EQ(Check("schema", Schema, dir.Path() / "empty.json"), 0);

  // The validator does validate: a board without its about lines, or a phone with a port, fails.
  WriteRegistry(Crafted);
  const std::string good = Export("json");
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {",\"about\":[\"\",\"line 2\",\"\"]", ""},
           {"\"phone\":\"555-123-4567\"", "\"phone\":\"555-123-4567\",\"port\":23"},
           {"\"version\":1", "\"version\":2"}}) {
    SCOPED_TRACE(from);
    // Each case starts from a fresh copy, so exactly one fault is in the document when it is
    // validated.
    std::string document = good;
    const std::size_t at = document.find(from);
    // The patterns match the export's exact spacing and key order. If that output changes, the
    // test stops here, before replace would throw on npos.
    ASSERT_NE(at, std::string::npos);
    document.replace(at, from.size(), to);
    WriteFile(dir.Path() / "broken.json", document);
    // Run directly and not through Check, which would record the expected rejection as a test
    // failure.
    const ProgramRun run = RunProgram(
        Python, {Checks.string(), "schema", Schema.string(), (dir.Path() / "broken.json").string()},
        dir.Path());
    // Exactly 1, not just nonzero: a checker that never started reports -1 and must not count as a
    // rejection.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
  }
}

TEST_F(ListExportTest, PythonsCsvModuleReadsTheSameRows) {
  WriteRegistry(Crafted);
  WriteFile(dir.Path() / "list.csv", Export("csv", {"--with-owners"}));
  // The header and then one row per entry in registry order. The owner, first in Entry, is the
  // last column here. The name with a comma and quotes only comes back whole if the export quotes
  // it properly.
  const std::vector<std::vector<std::string>> rows = {
      {"name", "address", "speed", "about1", "about2", "about3", "owner"},
      {"The Rusty Anchor", "telnet://anchor.example.org:23", "Telnet", "Home of Skarnvik",
       "\u2554\u2550\u2550 BOX \u2550\u2557", "\u2591\u2592\u2593 shades", "Sam Sysop"},
      {"<script>document.title='PWNED'</script>", "telnet://evil.example:2323", "<b>fast</b>",
       "\"><img src=x onerror=document.body.setAttribute('data-pwned','1')>", "Tom &amp; Jerry",
       "'; alert(1); '", "Mallory"},
      {"Carl's, \"the\" Corner", "555-123-4567", "2400", "", "line 2", "", "Carl Caller"},
      {"Six Rings", "ssh://[2001:db8::1]:2222", "SSH", "", "", "", "Sam Sysop"},
  };
  std::string expected = "[";
  // Builds an array of arrays, with the same comma rule as JsonList; the closing bracket is added
  // when the file is written.
  for (const auto& row : rows) expected += (expected.size() > 1 ? "," : "") + JsonList(row);
  WriteFile(dir.Path() / "expected.json", expected + "]");
  EXPECT_EQ(Check("csv", dir.Path() / "list.csv", dir.Path() / "expected.json"), 0);
}

}  // namespace
