// SKARNV.CHK as a torn, edited or foreign file may hold it: reading never fails, what is read
// writes back as a file that reads whole as the same, and one more try on every board keeps
// the file whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/board_checks.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckMoment(const std::optional<CheckTime>& moment) {
  if (moment) Check(ParseCheckTime(moment->Text()) == moment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  BoardChecksText read = ParseBoardChecks(text);
  Check(read.problem.empty() == (read.badLines == 0) || read.checks.empty());
  for (const auto& [key, check] : read.checks) {
    CheckMoment(check.lastTried);
    CheckMoment(check.lastReached);
    CheckMoment(check.failingSince);
  }
  const BoardChecksText again = ParseBoardChecks(FormatBoardChecks(read.checks));
  Check(again.problem.empty() && again.checks == read.checks);

  const CheckTime now{2026, 12, 25, 9, 0, 0, 60};
  bool reached = false;
  for (auto& [key, check] : read.checks)
    RecordTry(check, now, reached = !reached, text.substr(0, 300));
  const BoardChecksText tried = ParseBoardChecks(FormatBoardChecks(read.checks));
  Check(tried.problem.empty() && tried.checks.size() == read.checks.size());
  return 0;
}
