// One attached sysop console: the screen memory drawn for it by its own renderer at its own
// size, sent as whole frames through a bounded queue that never blocks the door, and the
// keys it sends. Holds the connection, the queue and whether output was dropped.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/linux/console/frames.h"
#include "platform/linux/console/shell.h"
#include "platform/linux/vt/terminal_renderer.h"
#include "platform/pc/screen_memory.h"

// What waits for a console that does not read: far more than one full paint, far less than
// anything that matters to the door's memory.
inline constexpr std::size_t MostQueuedForConsole = 256 * 1024;

// What is read from an attached console at one wake of the door.
inline constexpr std::size_t MostConsoleBytesPerWake = 64;

class ConsoleAttachment {
 public:
  using KeysArrived = std::function<void(std::string_view)>;
  // Takes the connection over (non-blocking); accepts it and paints the screen in full.
  ConsoleAttachment(int fd, ScreenMemory& screen, int rows, int columns, KeysArrived keys);
  ~ConsoleAttachment();  // closes the connection
  ConsoleAttachment(const ConsoleAttachment&) = delete;
  ConsoleAttachment& operator=(const ConsoleAttachment&) = delete;

  int Fd() const { return fd_; }
  // Sends what changed; a console that has caught up after a drop is painted in full.
  void Flush();
  // Reads what the console sent. False when it is gone (or sent something that is no frame).
  bool ReadAvailable();
  // A last word before the connection is closed, sent as far as the console takes it now.
  void Notice(std::string_view text);
  bool Gone() const { return gone_; }
  // Output waits for the console to take it (or a full paint, once it does).
  bool Waiting() const { return behind_ || sent_ < queued_.size(); }
  bool Behind() const { return behind_; }

  // A shell for the console: its pseudo-terminal's shell end, or -1. Until EndShell the
  // console shows what the shell writes instead of the screen, and types to the shell.
  int StartShell();
  void EndShell();
  // The shell's terminal to wait on while the console can take more: -1 otherwise.
  int ShellFd() const;
  void ShellOutput();

 private:
  bool Queue(FrameType type, std::string_view payload);
  void Send();
  void Resize(std::string_view size);

  int fd_;
  int rows_, columns_;
  TerminalRenderer renderer_;
  ConsoleShellTerminal shell_;
  bool shellRunning_ = false;
  KeysArrived keys_;
  FrameReader reader_;
  std::string queued_;
  std::size_t sent_ = 0;  // of queued_
  bool behind_ = false;   // output was dropped: paint in full once the queue is empty
  bool gone_ = false;
};

// "ROWS COLUMNS" as a console sends its size; nothing when it is no size.
std::optional<std::pair<int, int>> ParseConsoleSize(std::string_view text);
