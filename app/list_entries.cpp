// Listing the entries one at a time from entry 1, with a go-on question after each. The
// registry stays open for the whole listing, so it reads one file even while others rewrite.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "app/activity_log.h"
#include "app/board_checks_file.h"
#include "app/entry_file.h"
#include "app/net_address.h"
#include "app/operations.h"
#include "app/prompt_texts.h"
#include "app/yes_no.h"
#include "base/byte_scan.h"
#include "base/session.h"
#include "base/settings.h"
#include "platform/machine.h"
#include "terminal/console.h"

namespace {

// Answers are stored as typed by another caller: a control byte or DEL in them could clear
// this caller's screen or make their terminal answer, so it shows as "?".
bool Unprintable(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  return byte < 32 || byte == 127;
}

Str255 Printable(Str255 text) {
  std::string shown(text.View());
  for (char& c : shown)
    if (Unprintable(c)) c = '?';
  return Str255(shown);
}

// Eight bytes at a time: most answers are long runs of plain text.
bool AllPrintable(std::string_view text) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = at + text.size();
  for (; end - at >= 8; at += 8) {
    const std::uint64_t word = WordAt(at);
    if ((AnyByteBelow(word, 32) | AnyByteEqual(word, 127)) != 0) return false;
  }
  return std::none_of(at, end, [](std::uint8_t c) { return Unprintable(static_cast<char>(c)); });
}

void ShowValue(const Str255& label, const Str255& value) {
  ShowPrompt(label);
  // Most answers are plain: they go as they are, without a copy.
  if (AllPrintable(value.View()))
    DoorWriteLn(value);
  else
    DoorWriteLn(Printable(value));
}

// Under a net address, when the sysop checks the boards: the date it last answered, or the
// date it has failed since and when it last answered, or that it has not been tried yet.
void ShowCheck(const BoardCheck* check) {
  if (check == nullptr || !check->lastTried) {
    ShowPrompt("42");
    return;
  }
  if (check->failures == 0 && check->lastReached) {
    ShowPrompt("40");
    DoorWriteLn(Str255(LogDate(*check->lastReached)));
    return;
  }
  ShowPrompt("41");
  DoorWrite(
      Str255(check->failingSince ? LogDate(*check->failingSince) : LogDate(*check->lastTried)));
  if (!check->lastReached) {
    ShowPrompt("44");
    return;
  }
  ShowPrompt("43");
  DoorWriteLn(Str255(LogDate(*check->lastReached)));
}

// The numbers of the prompts every entry shows, made once for the whole listing.
struct EntryLabels {
  Str255 number{"5"}, owner{"27"}, name{"6"}, phone{"7"}, address{"39"}, speed{"8"}, about{"9"},
      more{"10"}, last{"11"}, own{"12"}, goOn{"13"};
};

const EntryLabels Labels;

// checks: SKARNV.CHK when net addresses are on and the file is there, else nothing.
void ShowEntry(std::int16_t number, const EntryRecord& entry,
               const std::optional<BoardChecks>& checks) {
  ShowValue(Labels.number, Str255(std::to_string(number)));
  ShowValue(Labels.owner, entry.OwnerName);
  ShowValue(Labels.name, entry.Answer1);
  // A board reached over the net shows its stored address, whole, under its own label.
  const bool net = ParseStoredAddress(entry.EntryPhone.View()).has_value();
  ShowValue(net ? Labels.address : Labels.phone, entry.EntryPhone);
  if (net && checks) {
    const auto found = checks->find(BoardAddressKey(entry.EntryPhone.View()));
    ShowCheck(found == checks->end() ? nullptr : &found->second);
  }
  ShowValue(Labels.speed, entry.Answer2);
  ShowValue(Labels.about, entry.Answer3);
  ShowValue(Labels.more, entry.Answer4);
  ShowValue(Labels.last, entry.Answer5);
  if (entry.OwnerName == TrimRight(SessionInfo.UserName)) ShowPrompt(Labels.own);
}

void NothingToList() {
  ShowPrompt("4");
  FinishMessage();
}

}  // namespace

void ListEntries() {
  WriteLog(" Read Entries.");
  EntryReader file;
  if (!file.Open()) {
    NothingToList();
    return;
  }
  const std::int32_t count = file.Count();
  if (count == 0) {  // a file without one whole record holds no entry
    file.Close();
    NothingToList();
    return;
  }
  // Read once for the whole listing; with phone numbers only the door never looks for it.
  std::optional<BoardChecks> checks;
  if (Settings.AddressKind != BoardAddressKind::Phone) checks = ReadBoardChecksQuietly();
  bool goOn = true;
  for (std::int32_t number = 1; number <= count; ++number) {
    // The answer to the entry before, this entry and its question reach the line together.
    OutputBatch batch;
    if (number > 1) {
      goOn = AskYesNo(true);
      if (!goOn) break;  // the batch sends the answer
      // A read of the file may fail and end the door: the answer is out before it.
      if (!file.Holds(number)) FlushGatheredOutput();
    }
    ShowEntry(static_cast<std::int16_t>(number), file.Read(number), checks);
    ShowPrompt(Labels.goOn);
  }
  if (goOn && AskYesNo(true)) {  // the last entry's question
    ShowPrompt("14");
    FinishMessage();
  }
  file.Close();
}
