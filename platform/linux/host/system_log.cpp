// Datagrams in syslog's format to /dev/log or the socket SKARNV_SYSLOG names, sent without
// waiting. syslog(3) is not used: it blocks while the log's queue is full (a stalled
// journald), and a door blocked there hears neither SIGHUP nor SIGTERM.
#include "platform/linux/host/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/linux/host/descriptors.h"
#include "platform/linux/vt/cp437.h"

namespace {
constexpr int Priority = 8 /* user */ | 5 /* notice */;
constexpr std::string_view DefaultLog = "/dev/log";
}  // namespace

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
  if (setting && *setting == "off") return;
  path_ = !setting || setting->empty() || *setting == "on" ? std::string(DefaultLog) : *setting;
  socket_ = AboveHostDescriptors(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

LinuxSystemLog::~LinuxSystemLog() {
  if (socket_ >= 0) ::close(socket_);
}

bool LinuxSystemLog::Send(const std::string& datagram) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_ < 0 || path_.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  ssize_t sent;
  do
    sent = ::sendto(socket_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (sent < 0 && errno == EINTR);
  return sent >= 0;
}

void LinuxSystemLog::Write(std::string_view line) {
  if (path_.empty()) return;
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr)
    std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  std::string datagram = "<" + std::to_string(Priority) + ">" + stamp + " skarnvik[" +
                         std::to_string(getpid()) + "]: " + SystemLogText(line);
  if (dropped_ > 0)
    datagram += " (" + std::to_string(dropped_) + " earlier line" + (dropped_ == 1 ? "" : "s") +
                " dropped: the log was busy)";
  if (Send(datagram)) {
    dropped_ = 0;
    return;
  }
  // A full queue loses the line, counted; a log that is not there at all loses it quietly,
  // as syslog(3) does.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) ++dropped_;
}
