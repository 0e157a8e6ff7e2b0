// The local keyboard of a door with two sources of local keys, the sysop's terminal and an
// attached console: the terminal first, and an extended key's scan code always from the
// source that gave its 0. Holds that source between the two reads.
#pragma once

#include "platform/keyboard.h"
#include "platform/linux/local/keyboard.h"

class LocalKeyboards final : public Keyboard {
 public:
  LocalKeyboards(LinuxKeyboard& terminal, LinuxKeyboard& console)
      : terminal_(terminal), console_(console) {}

  bool KeyPressed() override {
    if (scanFrom_ != nullptr) return scanFrom_->KeyPressed();
    return terminal_.KeyPressed() || console_.KeyPressed();
  }
  std::uint8_t ReadKey() override {
    LinuxKeyboard* from = scanFrom_;
    scanFrom_ = nullptr;
    if (from == nullptr) from = terminal_.KeyPressed() ? &terminal_ : &console_;
    const std::uint8_t key = from->ReadKey();
    if (key == 0 && from->KeyPressed()) scanFrom_ = from;
    lastFromConsole_ = from == &console_;
    return key;
  }
  // Whether the key read last came from the console (a shell it asks for goes there).
  bool LastFromConsole() const { return lastFromConsole_; }
  // A console attaches only once the door has started: what start-up types is the terminal's.
  bool Present() override { return terminal_.Present(); }
  bool HasKey() const { return terminal_.HasKey() || console_.HasKey(); }

 private:
  LinuxKeyboard& terminal_;
  LinuxKeyboard& console_;
  LinuxKeyboard* scanFrom_ = nullptr;
  bool lastFromConsole_ = false;
};
