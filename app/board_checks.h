// What the board checks (skarnvik-list verify) found, kept per board address in SKARNV.CHK
// beside the registry, so a result follows its board when entries move. The door reads it for
// the listing, the tool reads and rewrites it. Text in, text out: standard library only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view BoardChecksFileName = "SKARNV.CHK";
// The first line of the file; a later layout gets another number.
inline constexpr std::string_view BoardChecksHeader = "SKARNV.CHK 1";

// A moment as the checking machine's local time with its offset from UTC, RFC 3339:
// "2026-12-25T09:35:01+01:00".
struct CheckTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int offsetMinutes = 0;  // east of UTC

  std::int64_t SecondsSinceEpoch() const;  // the moment in UTC
  std::string Text() const;
  friend bool operator==(const CheckTime&, const CheckTime&) = default;
};
std::optional<CheckTime> ParseCheckTime(std::string_view text);
// "12/25/2026": the local date of the moment, as the activity log writes its dates.
std::string LogDate(const CheckTime& time);

struct BoardCheck {
  std::optional<CheckTime> lastTried;
  std::optional<CheckTime> lastReached;
  std::optional<CheckTime> failingSince;  // the first of the failures in a row; none while up
  std::int32_t failures = 0;              // tries in a row that failed, up to the last one
  std::string reason;                     // why the last failed try failed

  friend bool operator==(const BoardCheck&, const BoardCheck&) = default;
};

// The checks by the board's address key (BoardAddressKey of app/net_address.h).
using BoardChecks = std::map<std::string, BoardCheck, std::less<>>;

// One try's outcome added to what was known of the board.
void RecordTry(BoardCheck& check, const CheckTime& when, bool reached, std::string_view reason);

struct BoardChecksText {
  BoardChecks checks;        // every line that could be read
  std::string problem;       // empty for a whole file, else the first fault: "line 4: ..."
  std::size_t badLines = 0;  // lines left out
};
// Lines that cannot be read (a torn or edited file) are left out and counted; a file of
// another layout gives no checks at all.
BoardChecksText ParseBoardChecks(std::string_view text);
std::string FormatBoardChecks(const BoardChecks& checks);
