// The Linux machine: the sysop's terminal as the PC's screen and keyboard (raw mode, the
// screen memory rendered in UTF-8 and SGR colours), the host clock, DOS names on the file
// system, the serial endpoints behind COM1 to COM4, signals, and the shell.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/machine.h"

class LinuxMachine {
 public:
  // What stands behind COM1 to COM4 when the command line says so; each given one wins
  // over its SKARNV_COMn variable.
  using Endpoints = std::array<std::optional<std::string>, 4>;
  explicit LinuxMachine(const Endpoints& endpoints = {});
  ~LinuxMachine();  // gives the terminal back
  LinuxMachine(const LinuxMachine&) = delete;
  LinuxMachine& operator=(const LinuxMachine&) = delete;

  Machine& Get();
  // Draws what is still pending and gives the sysop's terminal back its own settings.
  // Safe to call more than once; also run from the signal paths.
  void RestoreTerminal();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};
