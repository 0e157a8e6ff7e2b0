// Reading the lock-out list and turning a listed caller away.
#include "app/lock_out.h"

#include "app/activity_log.h"
#include "app/prompt_texts.h"
#include "base/session.h"
#include "base/stop.h"
#include "door/text_file.h"
#include "platform/machine.h"
#include "terminal/runtime_error.h"

namespace {
constexpr std::string_view LockOutName = "SKARNV.TWT";
}

bool LockOutLineMatches(const Str255& line, const Str255& userName, const Str255& userAlias) {
  if (line.Empty() || line[0] == ';') return false;  // comments and empty lines never match
  // The line's own blanks count; the caller's trailing blanks never prevent a match.
  const Str255 wanted = UpperCase(line);
  return wanted == TrimRight(UpperCase(userName)) || wanted == TrimRight(UpperCase(userAlias));
}

void CheckLockOut() {
  if (!DosFiles().Exists(LockOutName)) return;
  TextFile list;
  CheckFile(list.Open(LockOutName), "cannot read", LockOutName);
  while (!list.AtEnd()) {
    if (!LockOutLineMatches(list.ReadLine(), SessionInfo.UserName, SessionInfo.UserAlias)) continue;
    WriteLog(" User Is Locked Out Of Skarnvik.");
    ShowPrompt("1");
    FinishMessage();
    LogExited();
    StopDoor(0, "the caller is locked out");
  }
  CheckFile(list.Close(), "cannot read", LockOutName);
}
