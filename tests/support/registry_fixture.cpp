// The registry test fixture.
#include "tests/support/registry_fixture.h"

#include <filesystem>

#include "app/prompt_texts.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/stop.h"
#include "terminal/serial.h"

#ifndef SKARNVIK_BINARY_DIR
#error "tests are built with SKARNVIK_BINARY_DIR"
#endif

// Sets up a caller's session, runs registry operations with typed keys and gathers what the caller
// saw and what reached the files. The constructor readies the port, session, settings and prompt
// texts; Run then queues keys and calls an operation, and Take returns the output. Expand makes
// the expected text by really showing the prompts, and both sides lose their escape sequences
// here, so a comparison rests on the text alone.
std::string WithoutSequences(std::string_view bytes) {
  std::string kept;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      // Skips ESC and [, then runs to the final byte, which the for loop's own step passes. In ESC
      // "[1;31mHi" the scan stops on the m at index 6 and copying resumes at H. A sequence cut off
      // by the end drops the rest.
      at += 2;
      while (at < bytes.size() && !(bytes[at] >= 0x40 && bytes[at] <= 0x7E)) ++at;
      continue;
    }
    kept += bytes[at];
  }
  return kept;
}

void PrintTo(const EntryRecord& entry, std::ostream* out) {
  *out << "{" << entry.OwnerName.View() << " | " << entry.Answer1.View() << " | "
       << entry.EntryPhone.View() << " | " << entry.Answer2.View() << " | " << entry.Answer3.View()
       << " | " << entry.Answer4.View() << " | " << entry.Answer5.View() << "}";
}

EntryRecord Entry(std::string_view owner, std::string_view answer1, std::string_view phone,
                  std::string_view answer2, std::string_view answer3, std::string_view answer4,
                  std::string_view answer5) {
  return {owner, answer1, phone, answer2, answer3, answer4, answer5};
}

RegistryTest::RegistryTest() {
  Screen().SetWindow({1, 1, 80, 23});
  SessionInfo.IrqNumber = 4;
  SessionInfo.BaudRate = 38400;
  SerialOpen(1);
  SessionInfo.UserName = "Ann Smith";
  // Level 20 lies between the 10 and 100 set below: enough to add, too low for the sysop.
  SessionInfo.SecurityLevel = 20;
  Settings.MinAddLevel = 10;
  Settings.SysopLevel = 100;
  Settings.DeleteEnabled = "Y";
  fake.modules.executableDirectory = SKARNVIK_BINARY_DIR;  // the built SKARNV.OVR
  LoadPromptTexts();
}

RegistryTest::~RegistryTest() { SerialClose(); }

std::string RegistryTest::Expand(std::string_view pattern) {
  // Output already waiting is set aside, or the first Take below would mix it into the expansion.
  const std::string dialogue = TakeRaw();
  std::string expanded;
  for (std::size_t at = 0; at < pattern.size();) {
    if (pattern[at] != '{') {
      expanded += pattern[at++];
      continue;
    }
    const std::size_t close = pattern.find('}', at);
    // For "A{15}B" the brace is at 1 and its close at 4, so the name is the 2 characters from 2,
    // and reading goes on at 5.
    const std::string_view name = pattern.substr(at + 1, close - at - 1);
    if (name == "F") {
      EXPECT_FALSE(line.caller.NextArrival()) << "expand the dialogue after running it";
      line.caller.Type(FinishKey);
      FinishMessage();
    } else {
      ShowPrompt(Str255(name));
    }
    expanded += Take();
    at = close + 1;
  }
  // Put back only after the last Take, since each Take empties unread_.
  unread_ = dialogue;
  return WithoutSequences(expanded);
}

void RegistryTest::Run(void (*operation)(), std::string_view keys) {
  line.caller.Type(keys);
  try {
    operation();
  } catch (const DoorStopped& stop) {
    // Take uses up the output here, so a later Take in the test starts after the stop.
    ADD_FAILURE() << "the door stopped with exit code " << stop.exitCode << "; the caller saw:\n"
                  << Take();
  }
  // Two places can hold leftover keys: those still to arrive on the line, and those the port has
  // received but the operation never read.
  EXPECT_FALSE(line.caller.NextArrival()) << "keys left unsent";
  EXPECT_FALSE(SerialCharReady()) << "keys left unread";
}

void RegistryTest::WhenIdle(std::function<void()> action) {
  fake.clock.wait.JoinArrivals(
      [action = std::move(action),
       done = false]() mutable -> std::optional<std::chrono::milliseconds> {
        if (!done) {
          // Set before the action runs, so a wait inside the action does not start it again.
          done = true;
          action();
        }
        // The action brings no arrival of its own, so the wait is left to the other sources.
        return std::nullopt;
      });
}

std::string RegistryTest::TakeRaw() {
  fake.bus.BeforeSleep();  // the card hands over what it holds
  // Set-aside output is older than what the line holds, so it goes first.
  std::string taken = unread_ + line.caller.sent;
  unread_.clear();
  line.caller.sent.clear();
  return taken;
}

std::string RegistryTest::Take() { return WithoutSequences(TakeRaw()); }

void RegistryTest::WriteRegistry(const std::vector<EntryRecord>& entries) {
  std::string bytes;
  for (const EntryRecord& entry : entries) {
    const EntryBytes record = EncodeEntry(entry);
    bytes.append(record.begin(), record.end());
  }
  dir.Write("SKARNV.DAT", bytes);
}

std::vector<EntryRecord> RegistryTest::Registry() const {
  const std::string bytes = dir.Read("SKARNV.DAT");
  std::vector<EntryRecord> entries;
  // A record is 7 fields of 256 bytes, 1792 in all; a shorter tail is left out, so 1800 bytes give
  // one entry.
  for (std::size_t record = 0; record + 1792 <= bytes.size(); record += 1792) {
    std::string_view fields[7];
    for (std::size_t i = 0; i < 7; ++i) {
      const std::size_t at = record + i * 256;
      // The first byte of a field is its length and the text follows. The cast matters where char
      // is signed: a length of 200 would otherwise turn negative and then huge.
      fields[i] = std::string_view(bytes).substr(at + 1, static_cast<std::uint8_t>(bytes[at]));
    }
    entries.push_back(
        Entry(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]));
  }
  return entries;
}

std::vector<std::string> RegistryTest::LogLines() const {
  std::vector<std::string> lines;
  const std::string all = dir.Read("SKARNV.LOG");
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find("\r\n", at);
    // A last line without CR LF still counts: "a\r\nb" gives "a" and "b". A closing CR LF adds no
    // empty line.
    if (end == std::string::npos) end = all.size();
    lines.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}
