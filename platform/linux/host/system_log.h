// The system log on Linux: lines in syslog's format, ident "skarnvik" and facility user, sent
// as datagrams to /dev/log so that `journalctl -t skarnvik` shows each visit. SKARNV_SYSLOG=off
// turns it off; a path there sends them to that socket instead (a chroot's own log socket, or
// a test's). Never waits: a line the log cannot take at once is dropped and counted, and the
// count goes with the next line that gets through. Holds the socket and that count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/system_log.h"

class LinuxSystemLog final : public SystemLog {
 public:
  // setting: the value of SKARNV_SYSLOG, if set.
  explicit LinuxSystemLog(const std::optional<std::string>& setting);
  ~LinuxSystemLog() override;
  LinuxSystemLog(const LinuxSystemLog&) = delete;
  LinuxSystemLog& operator=(const LinuxSystemLog&) = delete;

  void Write(std::string_view line) override;
  // Lines dropped since the last one that got through.
  unsigned long Dropped() const { return dropped_; }

 private:
  bool Send(const std::string& datagram);
  std::string path_;  // empty: off
  int socket_ = -1;
  unsigned long dropped_ = 0;
};

// A door line as the log shows it: code page 437 as UTF-8, control bytes as '?'.
std::string SystemLogText(std::string_view line);
