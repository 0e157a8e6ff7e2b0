// The door's standard output on Linux: at the screen's cursor on the local screen when the
// sysop's terminal is live, else UTF-8 on standard error. Never on standard output, which may
// be the caller's line, except for a start-up error that has nowhere else to go. Standard
// error is written with a deadline and each message cut to a bound: one that nobody reads (a
// host's full pipe) costs the door a moment once, then is given up, so it can never hold the
// door past the host's SIGHUP or SIGTERM.
#pragma once

#include <functional>
#include <string_view>

#include "platform/console.h"
#include "platform/screen.h"

class LinuxConsole final : public Console {
 public:
  LinuxConsole(TextScreen& screen, std::function<bool()> live, std::function<void()> flush,
               int headlessFd);
  void WriteStandardOutput(std::string_view bytes) override;
  // While the caller may be on standard input and output, under a host that shows them as
  // code page 437: on standard error when that is kept apart from them, else plainly there.
  void WriteStartupError(std::string_view bytes) override;
  // Whether nothing has said where the caller is and standard input and output may be the
  // caller's: no setting or drop file named the line, and no terminal of the sysop's is live
  // apart from them.
  void SetCallerMayBeOnStandardIo(std::function<bool()> may) { mayBeCallers_ = std::move(may); }
  // Where messages go without a live terminal; -1 drops them.
  void SetHeadlessFd(int fd) { headlessFd_ = fd; }

 private:
  TextScreen& screen_;
  std::function<bool()> live_;
  std::function<void()> flush_;
  int headlessFd_;
  std::function<bool()> mayBeCallers_;
};

// The most of one message written to standard error, and how long it may take.
inline constexpr std::size_t LongestHeadlessMessage = 2048;
inline constexpr int HeadlessMessageMs = 500;

// Writes all of bytes to fd, across EINTR and short writes; false when fd fails.
bool WriteAll(int fd, std::string_view bytes);
// The same, but false once fd has taken no more for milliseconds in all.
bool WriteAllWithin(int fd, std::string_view bytes, int milliseconds);
