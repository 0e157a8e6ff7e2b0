// SKARNV.CHK: its header line, then one line per board, fields separated by tabs:
//   address key, last tried, last reached, failing since, failures, reason
// with an empty field for a moment that never was. Lines end in LF.
#include "app/board_checks.h"

#include <charconv>
#include <vector>

#include "app/net_address.h"

namespace {

// Turns the text of the check results into a map by address key and back, and adds the outcome of
// one try to a board's record. When reading, ParseBoardChecks walks the lines, ReadLine judges one
// line's fields and names its first fault, and ParseCheckTime takes the moments apart.
// FormatBoardChecks writes the same layout through MomentText and FieldText. No state is kept
// between calls, and faults in the text come back as words in the result.
constexpr std::size_t FieldCount = 6;
// A reason is one line of a few words: more than this is no file the tool wrote.
constexpr std::size_t MaxReasonLength = 200;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // The year is counted from March, so a leap day falls at its end and needs no special case:
  // 1970-01-01 belongs to year 1969.
  const int y = year - (month <= 2 ? 1 : 0);
  // Division truncates toward zero, so a negative y is shifted first: January of year 0 gives y =
  // -1, era -1 and year 399 of that era.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  // Day of the March-based year: March 1 gives 0, January 1 gives (153 * 10 + 2) / 5 = 306.
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01 this is 4 * 146097 + 135080 - 719468 = 0.
  return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

// The month must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int year, int month) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : Days[month - 1];
}

std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Drops the sign, which Text() writes itself for the offset; a number wider than the width is not
// cut.
std::string Padded(int value, int width) {
  std::string text = std::to_string(value < 0 ? -value : value);
  while (static_cast<int>(text.size()) < width) text.insert(text.begin(), '0');
  return text;
}

// Empty fields are kept, so a line ending in a tab has an empty last field. The views point into
// the line and live no longer than its text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// A field that is a moment, or empty for none; false when it is neither.
bool ReadMoment(std::string_view field, std::optional<CheckTime>& moment) {
  if (field.empty()) {
    moment.reset();
    return true;
  }
  moment = ParseCheckTime(field);
  return moment.has_value();
}

std::string MomentText(const std::optional<CheckTime>& moment) {
  return moment ? moment->Text() : std::string();
}

// A reason as one field: no tabs, line ends or other control bytes.
std::string FieldText(std::string_view text) {
  // Cut to the length ReadLine accepts, so a long reason cannot make its own line unreadable
  // later.
  std::string out(text.substr(0, MaxReasonLength));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  return out;
}

// The line's fault, or empty when it was read into key and check.
std::string ReadLine(std::string_view line, std::string& key, BoardCheck& check) {
  const std::vector<std::string_view> fields = SplitTabs(line);
  if (fields.size() != FieldCount) return "not " + std::to_string(FieldCount) + " fields";
  key = std::string(fields[0]);
  // Only a key that BoardAddressKey leaves unchanged is taken.
  if (key.empty() || BoardAddressKey(key) != key) return "no board address";
  if (!ReadMoment(fields[1], check.lastTried)) return "a bad time of the last try";
  if (!ReadMoment(fields[2], check.lastReached)) return "a bad time of the last answer";
  if (!ReadMoment(fields[3], check.failingSince)) return "a bad time of the first failure";
  const std::string_view failures = fields[4];
  // from_chars stops at the first character that is no digit, so the end must be compared too:
  // "12x" would otherwise pass as 12. It also takes a minus sign, hence the test for a negative
  // count.
  const auto [end, error] =
      std::from_chars(failures.data(), failures.data() + failures.size(), check.failures);
  if (failures.empty() || error != std::errc() || end != failures.data() + failures.size() ||
      check.failures < 0)
    return "a bad count of failures";
  if (fields[5].size() > MaxReasonLength) return "a reason too long";
  // RecordTry sets and clears these two together, so a line with only one of them is refused.
  if ((check.failures > 0) != check.failingSince.has_value())
    return "failures that do not match the time of the first";
  check.reason = FieldText(fields[5]);  // an edited file's control bytes are no reason's
  return {};
}

}  // namespace

std::int64_t CheckTime::SecondsSinceEpoch() const {
  // Local time minus its offset is UTC: 09:35:01+01:00 counts as 08:35:01.
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
         offsetMinutes * 60;
}

std::string CheckTime::Text() const {
  std::string text = Padded(year, 4) + "-" + Padded(month, 2) + "-" + Padded(day, 2) + "T" +
                     Padded(hour, 2) + ":" + Padded(minute, 2) + ":" + Padded(second, 2);
  text += offsetMinutes < 0 ? '-' : '+';
  // The sign is already written, so hours and minutes come from the absolute value: -90 becomes
  // "-01:30".
  const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  return text + Padded(offset / 60, 2) + ":" + Padded(offset % 60, 2);
}

std::optional<CheckTime> ParseCheckTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS, then Z or +HH:MM or -HH:MM.
  if (text.size() != 20 && text.size() != 25) return std::nullopt;
  // The length test above makes these fixed positions valid.
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // The month is tested before DaysInMonth uses it as an index; the order of these tests matters.
  if (*month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59)
    return std::nullopt;
  CheckTime time{*year, *month, *day, *hour, *minute, *second, 0};
  // A time in Z gets offset 0, so Text() writes it back with "+00:00".
  if (text.size() == 20) {
    if (text[19] != 'Z') return std::nullopt;
    return time;
  }
  if ((text[19] != '+' && text[19] != '-') || text[22] != ':') return std::nullopt;
  const auto offsetHours = Digits(text, 20, 2), offsetMinutes = Digits(text, 23, 2);
  if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
    return std::nullopt;
  time.offsetMinutes = (*offsetHours * 60 + *offsetMinutes) * (text[19] == '-' ? -1 : 1);
  return time;
}

std::string LogDate(const CheckTime& time) {
  return Padded(time.month, 2) + "/" + Padded(time.day, 2) + "/" + std::to_string(time.year);
}

// Two failed tries at 10:00 and 11:00 leave failures at 2 and failingSince at 10:00; a successful
// try then resets both.
void RecordTry(BoardCheck& check, const CheckTime& when, bool reached, std::string_view reason) {
  check.lastTried = when;
  if (reached) {
    check.lastReached = when;
    check.failures = 0;
    check.failingSince.reset();
    return;  // the reason of the last failure stays, for whoever looks back
  }
  // Must come before the count goes up, since a count of 0 is what marks the first failure in a
  // row.
  if (check.failures == 0) check.failingSince = when;
  // The count stays at its maximum instead of overflowing.
  if (check.failures < INT32_MAX) ++check.failures;
  check.reason = FieldText(reason);
}

BoardChecksText ParseBoardChecks(std::string_view text) {
  BoardChecksText read;
  const std::size_t firstEnd = text.find('\n');
  std::string_view header = text.substr(0, firstEnd);
  if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  if (header != BoardChecksHeader) {
    read.problem = "line 1: not a " + std::string(BoardChecksHeader) + " file";
    return read;
  }
  std::size_t number = 1;
  // With a header and no line end, start is the text's size and the loop never runs.
  std::size_t start = firstEnd == std::string_view::npos ? text.size() : firstEnd + 1;
  while (start < text.size()) {
    // Counted before empty lines are skipped, so a reported number is the line's real place in the
    // file.
    ++number;
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::string key;
    BoardCheck check;
    std::string fault = ReadLine(line, key, check);
    // The first line for a key wins; a later one counts as a bad line.
    if (fault.empty() && read.checks.contains(key)) fault = "a second line for " + key;
    if (!fault.empty()) {
      if (read.problem.empty()) read.problem = "line " + std::to_string(number) + ": " + fault;
      ++read.badLines;
      continue;
    }
    read.checks.emplace(std::move(key), std::move(check));
  }
  return read;
}

// The map keeps its keys sorted, so equal checks give the same text whatever order they were added
// in.
std::string FormatBoardChecks(const BoardChecks& checks) {
  std::string text(BoardChecksHeader);
  text += '\n';
  for (const auto& [key, check] : checks) {
    text += key;
    text += '\t' + MomentText(check.lastTried);
    text += '\t' + MomentText(check.lastReached);
    text += '\t' + MomentText(check.failingSince);
    text += '\t' + std::to_string(check.failures);
    text += '\t' + FieldText(check.reason);
    text += '\n';
  }
  return text;
}
