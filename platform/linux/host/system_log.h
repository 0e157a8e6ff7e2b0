// The system log on Linux: syslog(3) with ident "skarnvik" and facility user, so that
// `journalctl -t skarnvik` shows each visit. SKARNV_SYSLOG=off turns it off; a path there
// sends the same lines as datagrams to that socket instead of /dev/log (a chroot's own log
// socket, or a test's). Holds the socket of the second form.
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

 private:
  enum class Target { Syslog, Off, Socket };
  Target target_ = Target::Syslog;
  std::string path_;
  int socket_ = -1;
  bool opened_ = false;
};

// A door line as the log shows it: code page 437 as UTF-8, control bytes as '?'.
std::string SystemLogText(std::string_view line);
