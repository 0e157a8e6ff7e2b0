// The pseudo-terminal a shell runs on when the sysop drops to it from a console: the
// console's size, what the shell writes carried to the console, what the console types
// carried to the shell. Closing it hangs the shell up. Holds both ends.
#pragma once

#include <string>
#include <string_view>

class ConsoleShellTerminal {
 public:
  ConsoleShellTerminal() = default;
  ~ConsoleShellTerminal() { Close(); }
  ConsoleShellTerminal(const ConsoleShellTerminal&) = delete;
  ConsoleShellTerminal& operator=(const ConsoleShellTerminal&) = delete;

  // The shell's end, or -1 when no pseudo-terminal could be had. The door keeps it open
  // until Close, so that a shell's child holding it cannot outlive the hang-up unseen.
  int Open(int rows, int columns);
  void Close();
  bool IsOpen() const { return master_ >= 0; }
  int MasterFd() const { return master_; }
  // What the shell wrote so far, without waiting; false once no shell side is left.
  bool Read(std::string& into);
  // Typed bytes for the shell, as far as it takes them now.
  void Write(std::string_view bytes);
  void Resize(int rows, int columns);

 private:
  int master_ = -1, slave_ = -1;
};
