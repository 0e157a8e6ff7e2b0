// A caller at the registry without the rest of the door: the fake machine with a caller on
// COM1, the built SKARNV.OVR loaded, and the registry's files in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry_file.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_machine.h"

// The key the prompt module's FinishMessage waits for.
inline constexpr std::string_view FinishKey = " ";

// The bytes without their ESC [ parameters final-byte sequences.
std::string WithoutSequences(std::string_view bytes);

// Shown by the test framework when two entries differ.
void PrintTo(const EntryRecord& entry, std::ostream* out);

EntryRecord Entry(std::string_view owner, std::string_view answer1,
                  std::string_view phone = "555-123-4567", std::string_view answer2 = "33600",
                  std::string_view answer3 = "", std::string_view answer4 = "",
                  std::string_view answer5 = "");

class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest();
  ~RegistryTest() override;

  // "{15}" in a pattern stands for what ShowPrompt "15" shows on its own, "{F}" for
  // FinishMessage; everything else is taken as it stands.
  std::string Expand(std::string_view pattern);
  // Runs one operation with the caller's keys queued; fails the test if the door stopped or
  // left keys unread.
  void Run(void (*operation)(), std::string_view keys);
  // Runs the action at the door's first wait for a key that is not there yet: another node
  // at work while this caller thinks. Keys typed with Later() arrive after it.
  void WhenIdle(std::function<void()> action);
  void Later(std::string_view keys) { line.caller.TypeAt(fake.clock.now + 1s, keys); }
  // What the caller received since the last call, colour and cursor sequences left out:
  // their parameters follow the colours the prompt texts chose, not the dialogue.
  std::string Take();
  // The same, as sent.
  std::string TakeRaw();

  void WriteRegistry(const std::vector<EntryRecord>& entries);
  std::vector<EntryRecord> Registry() const;  // SKARNV.DAT read back by its bytes
  std::vector<std::string> LogLines() const;
  bool Has(const std::string& name) const { return dir.Has(name); }

  TemporaryDirectory dir;
  FakeMachine fake;
  FakeLine line{fake};

 private:
  std::string unread_;  // what the caller got before an Expand, given back by the next Take
};
