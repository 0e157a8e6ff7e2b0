// The sysop's terminal: which one the door may use, raw mode while the door runs, and the
// terminal's own settings given back. Holds the saved settings.
#pragma once

#include <termios.h>

// The local terminal, opened, or -1 for a headless screen. It is the terminal the door was
// started on (/dev/tty) when that is a terminal in whose foreground the door runs; when the
// caller is on standard input or output, a /dev/tty that is that same device is the caller's,
// so the door then runs headless.
int OpenLocalTerminal(bool callerOnStandardIo);
// With the caller on standard input or output: true when the terminal fd is theirs.
bool TerminalIsCallers(int fd);

class TerminalMode {
 public:
  explicit TerminalMode(int fd);  // saves the settings of fd (-1: no terminal)
  // No echo, no line editing, no signals from keys, no CR/LF translation either way.
  bool EnterRaw();
  // The saved settings back; harmless when nothing was saved or the terminal is gone.
  void Restore();
  bool Saved() const { return saved_; }
  const termios& Original() const { return original_; }

 private:
  int fd_;
  bool saved_ = false;
  termios original_{};
};
