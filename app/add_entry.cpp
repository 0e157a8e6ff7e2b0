// Adding an entry: five answers and a phone number (or, by line 11 of the configuration, a
// net address) from the caller, a save question, then the entry at the end of the registry
// with the caller as its owner.
#include <chrono>
#include <cstdint>
#include <optional>

#include "app/activity_log.h"
#include "app/entry_file.h"
#include "app/net_address_editor.h"
#include "app/operations.h"
#include "app/prompt_texts.h"
#include "app/yes_no.h"
#include "base/session.h"
#include "base/settings.h"
#include "platform/machine.h"
#include "terminal/console.h"
#include "terminal/line_input.h"

namespace {

constexpr std::uint8_t Enter = 13;
constexpr int PhoneDigits = 10;

void Write(std::string_view text) { DoorWrite(Str255(text)); }

// Only digits, Backspace and Enter count; a dash follows the third and the sixth digit,
// and Enter is taken only once all ten digits are there.
Str255 ReadPhone() {
  Str255 phone;
  int digits = 0;
  for (;;) {
    const std::uint8_t key = DoorReadKey();
    if (key >= '0' && key <= '9') {
      if (digits == PhoneDigits) continue;
      phone += static_cast<char>(key);
      DoorWrite(Str255(static_cast<char>(key)));
      ++digits;
      if (digits == 3 || digits == 6) {
        Write("-");
        phone += '-';
      }
    } else if (IsBackspaceKey(key)) {
      if (digits == 0) continue;
      if (digits == 3 || digits == 6) {  // the digit goes together with the dash after it
        Write("\b");
        Write("\b");
        Write(" ");
        Write(" ");
        Write("\b");
        Write("\b");
        phone.Truncate(phone.Length() - 2);
      } else {
        Write("\b");
        Write(" ");
        Write("\b");
        phone.RemoveLast();
      }
      --digits;
    } else if (key == Enter && digits == PhoneDigits) {
      return phone;
    }
  }
}

// With BOTH the caller picks the kind with one key, P or N in either case, echoed like a
// menu key; every other key is dropped.
bool AsksForNetAddress() {
  switch (Settings.AddressKind) {
    case BoardAddressKind::Phone:
      return false;
    case BoardAddressKind::Net:
      return true;
    case BoardAddressKind::Both:
      break;
  }
  ShowPrompt("36");
  for (;;) {
    const std::uint8_t key = DoorReadKey();
    if (key == 'P' || key == 'p' || key == 'N' || key == 'n') {
      const bool net = key == 'N' || key == 'n';
      DoorWriteLn(net ? "N" : "P");
      return net;
    }
  }
}

void RegistryFull() {
  ShowPrompt("2");
  FinishMessage();
}

}  // namespace

void AddEntry() {
  if (SessionInfo.SecurityLevel < Settings.MinAddLevel) {
    ShowPrompt("26");
    FinishMessage();
    return;
  }
  // Refused before anything is asked, rather than after the caller typed it all.
  if (EntryCount() >= MaxEntries) {
    RegistryFull();
    return;
  }

  EntryRecord entry;
  ShowPrompt("15");
  entry.Answer1 = DoorReadLine(50);
  if (entry.Answer1.Empty()) {
    DoorWriteLn(Str255());
    return;
  }
  if (AsksForNetAddress()) {
    const std::optional<Str255> address = ReadNetAddress();
    if (!address) {  // Enter alone: nothing is kept, as after an empty name
      DoorWriteLn(Str255());
      DoorWriteLn(Str255());
      return;
    }
    entry.EntryPhone = *address;
  } else {
    ShowPrompt("16");
    entry.EntryPhone = ReadPhone();
    if (entry.EntryPhone == "000-000-0000" || entry.EntryPhone == "999-999-9999") {
      DoorWriteLn(Str255());
      DoorWriteLn(Str255());
      return;
    }
  }
  DoorWriteLn(Str255());
  ShowPrompt("17");
  entry.Answer2 = DoorReadLine(15);
  if (entry.Answer2.Empty()) {
    DoorWriteLn(Str255());
    return;
  }
  ShowPrompt("18");
  entry.Answer3 = DoorReadLine(62);
  ShowPrompt("19");
  entry.Answer4 = DoorReadLine(62);
  ShowPrompt("20");
  entry.Answer5 = DoorReadLine(62);

  ShowPrompt("25");
  if (!AskYesNo(true)) return;
  entry.OwnerName = TrimRight(SessionInfo.UserName);
  ShowPrompt("21");
  // Another node may have filled the registry while this caller was typing.
  if (!AppendEntry(entry)) {
    RegistryFull();
    return;
  }
  Delay(std::chrono::milliseconds(700));
  ShowPrompt("22");
  WriteLog(" Added Entry To Database.");
}
