// The sysop's keys: bytes read from the terminal when they have arrived, decoded into PC
// keys. A held ESC becomes the Escape key once the terminal has said nothing for a moment.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/linux/vt/key_decoder.h"

// Long enough for the rest of a sequence over a slow link, short enough to feel immediate.
inline constexpr std::chrono::milliseconds EscapeGap{40};

class LinuxKeyboard final : public Keyboard {
 public:
  // fd -1: no keyboard (headless). onHangup runs once when the terminal's input is gone.
  LinuxKeyboard(int fd, std::function<std::chrono::milliseconds()> monotonic,
                std::function<void()> onHangup);

  bool KeyPressed() override;
  std::uint8_t ReadKey() override;  // 0 when no key is waiting
  bool Present() override { return fd_ >= 0; }
  // The terminal turned out to be the caller's: no longer read, the machine keeps it.
  void Detach() { fd_ = -1; }

  // Takes what the terminal has sent so far, without waiting.
  void ReadAvailable();
  // The wait's poll found bytes on the terminal: read without asking it again.
  void ReadReady();
  // The wait's poll has just looked at the terminal (ReadReady follows when it found bytes):
  // until the door sleeps again, the door's several asks for a key cost no look of their own.
  void Looked() { looked_ = true; }
  // The door sleeps or pauses: what that poll found no longer stands.
  void Sleeps() { looked_ = false; }
  // Bytes the terminal sent that arrived another way (a sysop console's socket).
  void Feed(std::string_view bytes);
  // Turns a held ESC into the Escape key when its gap has passed.
  void CheckEscapeGap();
  // When the held ESC is decided, if one is held.
  std::optional<Deadline> EscapeDeadline() const;
  bool HasKey() const { return decoder_.HasKey(); }
  std::size_t KeysWaiting() const { return decoder_.KeysWaiting(); }
  int Fd() const { return fd_; }

 private:
  void HungUp();
  // One read of what is known to be there; false when it filled the buffer (more may wait).
  bool ReadOnce();

  int fd_;
  std::function<std::chrono::milliseconds()> monotonic_;
  std::function<void()> onHangup_;
  KeyDecoder decoder_;
  std::chrono::milliseconds lastByte_{0};
  bool looked_ = false;  // this wake's poll looked at the terminal and all it had is read
};
