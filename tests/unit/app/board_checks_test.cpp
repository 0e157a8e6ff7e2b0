// SKARNV.CHK: the moments it holds, a try's outcome added to a board's record, the file
// written and read back, and what becomes of lines that cannot be read.
#include "app/board_checks.h"

#include <gtest/gtest.h>

namespace {

CheckTime At(std::string_view text) {
  const std::optional<CheckTime> time = ParseCheckTime(text);
  EXPECT_TRUE(time) << text;
  return time.value_or(CheckTime{});
}

TEST(BoardChecks, MomentsAreLocalTimesWithTheirOffset) {
  const CheckTime winter = At("2026-12-25T09:35:01+01:00");
  EXPECT_EQ(winter.Text(), "2026-12-25T09:35:01+01:00");
  EXPECT_EQ(winter.SecondsSinceEpoch(), At("2026-12-25T08:35:01Z").SecondsSinceEpoch());
  EXPECT_EQ(At("1970-01-01T00:00:00Z").SecondsSinceEpoch(), 0);
  EXPECT_EQ(At("2000-03-01T00:00:00-05:30").SecondsSinceEpoch(), 951868800 + 5 * 3600 + 1800);
  EXPECT_EQ(At("2024-02-29T23:59:59Z").Text(), "2024-02-29T23:59:59+00:00");
  // The listing shows the date where the board was checked, as the activity log writes it.
  EXPECT_EQ(LogDate(At("2027-01-01T00:30:00+02:00")), "01/01/2027");

  for (std::string_view bad :
       {"", "2026-12-25", "2026-12-25 09:35:01Z", "2026-13-01T00:00:00Z", "2025-02-29T00:00:00Z",
        "2026-12-25T24:00:00Z", "2026-12-25T09:35:01+1:00", "2026-12-25T09:35:01+01:60",
        "2026-12-25T09:35:01", "2026-12-25T09:35:0xZ"}) {
    EXPECT_FALSE(ParseCheckTime(bad)) << bad;
  }
}

TEST(BoardChecks, ATryIsAddedToWhatWasKnown) {
  BoardCheck check;
  const CheckTime first = At("2026-12-20T03:00:00Z"), second = At("2026-12-21T03:00:00Z"),
                  third = At("2026-12-22T03:00:00Z");
  RecordTry(check, first, false, "connection refused");
  RecordTry(check, second, false, "timed out\tconnecting\r\n");
  EXPECT_EQ(check.failures, 2);
  EXPECT_EQ(check.failingSince, first);  // the first of the failures in a row
  EXPECT_EQ(check.lastTried, second);
  EXPECT_FALSE(check.lastReached);
  EXPECT_EQ(check.reason, "timed out connecting  ");  // one field of one line

  RecordTry(check, third, true, "");
  EXPECT_EQ(check.failures, 0);
  EXPECT_FALSE(check.failingSince);
  EXPECT_EQ(check.lastReached, third);
  EXPECT_EQ(check.reason, "timed out connecting  ");  // the last failure's reason stays

  RecordTry(check, At("2026-12-23T03:00:00Z"), false, "connection refused");
  EXPECT_EQ(check.failures, 1);
  EXPECT_EQ(check.failingSince, At("2026-12-23T03:00:00Z"));
  EXPECT_EQ(check.lastReached, third);
}

TEST(BoardChecks, TheFileReadsBackAsWritten) {
  BoardChecks checks;
  RecordTry(checks["telnet://bbs.example:23"], At("2026-12-24T03:00:00+01:00"), true, "");
  RecordTry(checks["ssh://[::1]:2222"], At("2026-12-24T03:00:01+01:00"), false,
            "connection refused");
  checks["rlogin://old.example:513"] = {};  // listed, never tried
  const std::string text = FormatBoardChecks(checks);
  EXPECT_EQ(
      text,
      "SKARNV.CHK 1\n"
      "rlogin://old.example:513\t\t\t\t0\t\n"
      "ssh://[::1]:2222\t2026-12-24T03:00:01+01:00\t\t2026-12-24T03:00:01+01:00\t1\t"
      "connection refused\n"
      "telnet://bbs.example:23\t2026-12-24T03:00:00+01:00\t2026-12-24T03:00:00+01:00\t\t0\t\n");
  const BoardChecksText read = ParseBoardChecks(text);
  EXPECT_EQ(read.problem, "");
  EXPECT_EQ(read.checks, checks);
  // A file carried to Windows and back still reads.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(ParseBoardChecks(crlf).checks, checks);
  // An edited file's control bytes in a reason read as blanks, as a reason is written.
  const BoardChecksText edited = ParseBoardChecks(
      std::string("SKARNV.CHK 1\ntelnet://a.example:23\t\t\t\t0\tgone\0away\x7f\n", 51));
  EXPECT_EQ(edited.checks.at("telnet://a.example:23").reason, "gone away ");
}

TEST(BoardChecks, LinesThatCannotBeReadAreLeftOutAndReported) {
  const std::string good =
      "telnet://bbs.example:23\t2026-12-24T03:00:00Z\t\t2026-12-24T03:00:00Z\t1\tx";
  struct Case {
    std::string_view name, line, problem;
  };
  const Case cases[] = {
      {"too few fields", "telnet://a.example:23\t\t\t\t0", "line 2: not 6 fields"},
      {"no address", "bbs.example\t\t\t\t0\t", "line 2: no board address"},
      {"an address not in its stored form", "TELNET://A.example:23\t\t\t\t0\t",
       "line 2: no board address"},
      {"a bad time", "telnet://a.example:23\tyesterday\t\t\t0\t",
       "line 2: a bad time of the last try"},
      {"a bad count", "telnet://a.example:23\t\t\t\t-1\t", "line 2: a bad count of failures"},
      {"a count too large", "telnet://a.example:23\t\t\t\t99999999999\t",
       "line 2: a bad count of failures"},
      {"failures without their start", "telnet://a.example:23\t\t\t\t2\t",
       "line 2: failures that do not match the time of the first"},
      {"the same board twice", good, "line 3: a second line for telnet://bbs.example:23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BoardChecksText read =
        ParseBoardChecks("SKARNV.CHK 1\n" + std::string(c.line) + "\n" + good + "\n");
    EXPECT_EQ(read.problem, c.problem);
    EXPECT_EQ(read.badLines, 1u);
    ASSERT_EQ(read.checks.size(), 1u);  // the good line is kept
    EXPECT_EQ(read.checks.begin()->second.failures, 1);
  }
  // Another file altogether, or a torn one, gives nothing at all.
  for (std::string_view text : {std::string_view(""), std::string_view("SKARNV.CHK 2\n"),
                                std::string_view("\0\0\0\0", 4)}) {
    const BoardChecksText read = ParseBoardChecks(text);
    EXPECT_TRUE(read.checks.empty());
    EXPECT_EQ(read.problem, "line 1: not a SKARNV.CHK 1 file");
  }
}

}  // namespace
