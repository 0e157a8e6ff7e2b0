// The board checks' results in every export: the fields of a board that answered, of one that
// keeps failing, and none for a board never tried or a phone number; the json still valid
// by its schema, read by a real validator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/board_checks.h"
#include "tests/support/registry_fixture.h"
#include "tools/list/board_list.h"
#include "tools/list/export_command.h"

namespace {

// The fixture stores a list and hand-made check results, and each export is then compared with the
// exact text expected. The results reach an export only through SKARNV.CHK, matched to entries by
// address, so nothing is dialled. The four entries cover a board that answered, one that failed
// after once answering, one without results and a phone number. The schema test passes the same
// json to Python, and needs python3 with the jsonschema package.
constexpr std::string_view Config =
    "DOORSYS\r\nC:\\BBS\r\nThe Rusty Anchor\r\nSam "
    "Sysop\r\n0\r\n\r\n10\r\n100\r\nY\r\nN\r\nNET\r\n";

class VerifyExportTest : public RegistryTest {
 protected:
  // Results are written for two of the four addresses only, so "New" and "Phone" show what an
  // export does when there is nothing to tell.
  VerifyExportTest() {
    dir.Write("SKARNV.CFG", std::string(Config));
    WriteRegistry({Entry("Sam Sysop", "Up", "telnet://up.example:23", "Telnet"),
                   Entry("Sam Sysop", "Down", "ssh://down.example:22", "SSH"),
                   Entry("Sam Sysop", "New", "telnet://new.example:23", "Telnet"),
                   Entry("Carl Caller", "Phone", "555-123-4567", "2400")});
    BoardChecks checks;
    // The success comes first, since tries are recorded in order of time: the two failures after
    // it leave last_reached at 20 December and bring the count to 2.
    RecordTry(checks["ssh://down.example:22"], *ParseCheckTime("2026-12-20T04:00:00+01:00"), true,
              "");
    for (const char* when : {"2026-12-23T04:00:00+01:00", "2026-12-24T04:00:00+01:00"})
      RecordTry(checks["ssh://down.example:22"], *ParseCheckTime(when), false,
                "connection refused");
    // The five seconds set this time apart from that of the failing board, so a mix-up between the
    // two would show in the text.
    RecordTry(checks["telnet://up.example:23"], *ParseCheckTime("2026-12-24T04:00:05+01:00"), true,
              "");
    dir.Write("SKARNV.CHK", FormatBoardChecks(checks));
  }

  // The status check does not end the test, so the output still comes back to be compared. Stderr
  // is not captured, which leaves an error message visible in the test's log.
  std::string Export(std::string_view format) {
    const std::vector<std::string> arguments = {std::string(format)};
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunReportingFailures([&] { return RunExport(arguments); }), 0);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(VerifyExportTest, EveryFormatCarriesTheResults) {
  const std::string json = Export("json");
  // Times are exported in UTC: 04:00:05 at +01:00 becomes 03:00:05Z. The closing brace in the text
  // makes the count the board's last field.
  EXPECT_NE(
      json.find(
          "\"name\":\"Up\",\"address\":\"telnet://up.example:23\",\"type\":\"telnet\","
          "\"host\":\"up.example\",\"port\":23,\"speed\":\"Telnet\",\"about\":[\"\",\"\",\"\"],"
          "\"last_tried\":\"2026-12-24T03:00:05Z\",\"last_reached\":\"2026-12-24T03:00:05Z\","
          "\"failures\":0}"),
      std::string::npos)
      << json;
  EXPECT_NE(
      json.find("\"last_tried\":\"2026-12-24T03:00:00Z\",\"last_reached\":\"2026-12-20T03:00:00Z\","
                "\"failures\":2}"),
      std::string::npos)
      << json;
  // The brace right after the about list is the point: a board never tried has no result fields at
  // all, not empty ones or a count of 0.
  EXPECT_NE(
      json.find(
          "\"name\":\"New\",\"address\":\"telnet://new.example:23\",\"type\":\"telnet\","
          "\"host\":\"new.example\",\"port\":23,\"speed\":\"Telnet\",\"about\":[\"\",\"\",\"\"]}"),
      std::string::npos)
      << json;

  const std::string csv = Export("csv");
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "name,address,speed,about1,about2,about3,last_tried,last_reached,failures");
  EXPECT_NE(csv.find(",2026-12-24T03:00:00Z,2026-12-20T03:00:00Z,2\r\n"), std::string::npos) << csv;
  // Six commas follow the speed: three empty about columns and three empty result columns. The row
  // keeps its nine columns, where json leaves the fields out.
  EXPECT_NE(csv.find("2400,,,,,,\r\n"), std::string::npos) << csv;  // a phone board has none

  const std::string ini = Export("syncterm");
  EXPECT_NE(ini.find("[Down]\r\nConnectionType=SSH\r\nAddress=down.example\r\nPort=22\r\n"
                     "last_tried=2026-12-24T03:00:00Z\r\nlast_reached=2026-12-20T03:00:00Z\r\n"
                     "failures=2\r\n"),
            std::string::npos)
      << ini;

  const std::string html = Export("html");
  const std::size_t up = html.find("&#9650; up"), down = html.find("&#9660; down");
  ASSERT_NE(up, std::string::npos) << html;
  ASSERT_NE(down, std::string::npos) << html;
  // The four positions must rise in the order name, mark, name, mark, which ties each mark to its
  // own board. A missing name gives npos, the largest value, and fails one of these comparisons.
  EXPECT_LT(html.find(">Up<"), up);
  EXPECT_LT(up, html.find(">Down<"));
  EXPECT_LT(html.find(">Down<"), down);
  EXPECT_NE(html.find("title=\"failed its last 2 checks\""), std::string::npos);
  // Searching from just past the first mark finds any second one.
  EXPECT_EQ(html.find("&#9650;", up + 1), std::string::npos);  // none for New or Phone
  EXPECT_EQ(html.find("&#9660;", down + 1), std::string::npos);
}

TEST_F(VerifyExportTest, TheJsonWithResultsIsValidByItsSchema) {
  const std::string file = (dir.Path() / "list.json").string();
  // The unnamed stream is closed at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(file) << Export("json");
  const std::string schema = std::string(SKARNVIK_SOURCE_DIR) + "/docs/board-list.schema.json";
  // The single quotes keep the Python program one shell word; the schema and the list follow as
  // its arguments 1 and 2. Formats such as date-time are checked only because a format checker is
  // passed in.
  const std::string command =
      "python3 -c 'import json, sys, jsonschema; "
      "jsonschema.Draft202012Validator(json.load(open(sys.argv[1])), "
      "format_checker=jsonschema.FormatChecker()).validate(json.load(open(sys.argv[2])))' " +
      schema + " " + file;
  // A failed validation raises an exception, which makes Python exit with a status other than 0.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;

  // A board with results but no count breaks the schema: the validator does check them.
  std::ofstream(file)
      << "{\"version\":1,\"bbs\":\"x\",\"exported\":\"2026-12-25T08:30:00Z\",\"boards\":["
         "{\"name\":\"a\",\"address\":\"telnet://a.example:23\",\"type\":\"telnet\","
         "\"host\":\"a.example\",\"port\":23,\"speed\":\"\",\"about\":[\"\",\"\",\"\"],"
         "\"last_tried\":\"2026-12-24T03:00:00Z\"}]}";
  // The earlier success of the same command shows that Python and the package work, so a failure
  // here comes from the list. The redirection hides the expected traceback.
  EXPECT_NE(std::system((command + " 2>/dev/null").c_str()), 0);
}

}  // namespace
