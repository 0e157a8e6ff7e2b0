// The caller's lines behind COM1 to COM4, as the door asks about them beyond the UART's
// registers: which line the drop file names, what stands there, why it could not be opened,
// and whether the line converts to UTF-8 once the door has asked the caller's terminal.
#pragma once

#include <string>

struct CallerLines {
  virtual ~CallerLines() = default;
  // The line the drop file names for the port ("fd:N", "stdio"), given before the port is
  // opened; the machine's own setting for the port, when it has one, wins.
  virtual void Assign(int comPort, const std::string& line) = 0;
  // What stands behind the port, as a sysop would write the setting; empty when unknown.
  virtual std::string Name(int comPort) = 0;
  // Why the line could not be reached when the door opened it; empty when it is fine.
  virtual std::string Fault(int comPort) = 0;
  // A line that is to find out whether the caller's terminal takes UTF-8: the door asks the
  // terminal at the start and hands the line the answer. Until then it converts nothing.
  virtual bool AsksForUtf8(int comPort) = 0;
  virtual void SetUtf8(int comPort, bool utf8) = 0;
};

// A machine whose lines have nothing to say: no names, no faults, no UTF-8 question.
struct NoCallerLines final : CallerLines {
  void Assign(int, const std::string&) override {}
  std::string Name(int) override { return {}; }
  std::string Fault(int) override { return {}; }
  bool AsksForUtf8(int) override { return false; }
  void SetUtf8(int, bool) override {}
};

NoCallerLines& NoLines();
