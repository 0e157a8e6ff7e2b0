// Deleting an entry by its number: the caller's own, or any from SysopLevel on, after a
// confirmation. The entry is checked again under the rewrite lock, so a change made by
// another node in the meantime never deletes a different entry.
#include <cstdint>
#include <string>

#include "app/activity_log.h"
#include "app/entry_file.h"
#include "app/operations.h"
#include "app/prompt_texts.h"
#include "app/yes_no.h"
#include "base/session.h"
#include "base/settings.h"
#include "platform/machine.h"
#include "terminal/console.h"
#include "terminal/line_input.h"

namespace {

Str255 NumberText(std::int16_t number) { return Str255(std::to_string(number)); }

// Entry n as the registry holds it now, if there is one.
bool FindEntry(std::int16_t number, EntryRecord& entry) {
  EntryReader file;
  if (!file.Open()) return false;  // removed by another node since the existence check
  const bool found = number >= 1 && number <= file.Count();
  if (found) entry = file.Read(number);
  file.Close();
  return found;
}

bool OwnedByCaller(const EntryRecord& entry) {
  return UpperCase(TrimRight(entry.OwnerName)) == UpperCase(TrimRight(SessionInfo.UserName));
}

// Removes entry n if it is still the entry the caller confirmed; logs the deletion first.
bool RemoveConfirmed(std::int16_t number, const EntryRecord& confirmed) {
  EntryLock lock;
  EntryRecord now;
  if (!FindEntry(number, now) || !(now == confirmed)) return false;
  WriteLog(Str255(" Deleted Entry #") + NumberText(number) + ".");
  return RemoveEntry(lock, number);
}

}  // namespace

void DeleteEntry() {
  if (!Settings.DeletingOn()) {
    ShowPrompt("33");
    FinishMessage();
    return;
  }
  if (!EntryFileExists()) {
    ShowPrompt("31");
    FinishMessage();
    return;
  }
  WriteLog(" Entered Deletion Section.");
  ShowPrompt("28");
  const std::int16_t number = DoorReadNumber();
  if (number == 0) {
    DoorWriteLn(Str255());
    return;
  }
  EntryRecord entry;
  if (!FindEntry(number, entry)) {
    ShowPrompt("32");
    return;
  }
  if (SessionInfo.SecurityLevel < Settings.SysopLevel && !OwnedByCaller(entry)) {
    ShowPrompt("34");
    WriteLog(Str255(" Attempted To Delete Entry #") + NumberText(number) + ".");
    FinishMessage();
    return;
  }
  ShowPrompt("29");
  if (!AskYesNo(false)) {  // Enter keeps the entry
    DoorWriteLn(Str255());
    return;
  }
  ShowPrompt("30");
  if (!RemoveConfirmed(number, entry)) {
    ShowPrompt("32");
    return;
  }
  ShowPrompt("22");
}
