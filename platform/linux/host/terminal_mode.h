// A terminal's raw mode while the door runs on it (the sysop's, or a caller's on standard
// input), and the terminal's own settings given back, also on an abort. Holds the saved
// settings.
#pragma once

#include <termios.h>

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
