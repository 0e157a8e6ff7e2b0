// syslog(3), or datagrams in the same format to a socket named by SKARNV_SYSLOG.
#include "platform/linux/host/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "platform/linux/vt/cp437.h"

namespace {
constexpr int Priority = LOG_USER | LOG_NOTICE;
}

std::string SystemLogText(std::string_view line) {
  std::string out;
  for (char c : line) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32 || byte == 127)
      out += '?';  // a caller's name must not break the log into lines of its own
    else if (byte < 128)
      out += c;
    else
      AppendUtf8(out, Cp437Glyph(byte));
  }
  return out;
}

LinuxSystemLog::LinuxSystemLog(const std::optional<std::string>& setting) {
  if (!setting || setting->empty() || *setting == "on") return;
  if (*setting == "off") {
    target_ = Target::Off;
    return;
  }
  target_ = Target::Socket;
  path_ = *setting;
  socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

LinuxSystemLog::~LinuxSystemLog() {
  if (socket_ >= 0) ::close(socket_);
  if (opened_) closelog();
}

void LinuxSystemLog::Write(std::string_view line) {
  const std::string text = SystemLogText(line);
  switch (target_) {
    case Target::Off:
      return;
    case Target::Syslog:
      if (!opened_) openlog("skarnvik", LOG_PID, LOG_USER);
      opened_ = true;
      syslog(Priority, "%s", text.c_str());
      return;
    case Target::Socket: {
      if (socket_ < 0) return;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path_.size() >= sizeof address.sun_path) return;
      std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
      char stamp[32] = "";
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      if (localtime_r(&now, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
      const std::string datagram = "<" + std::to_string(Priority) + ">" + stamp + " skarnvik[" +
                                   std::to_string(getpid()) + "]: " + text;
      // A log that is not listening loses the line; the door goes on.
      (void)::sendto(socket_, datagram.data(), datagram.size(), MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&address), sizeof address);
      return;
    }
  }
}
