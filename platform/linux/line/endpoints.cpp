// The descriptor transports of the caller's line and the device endpoint.
#include "platform/linux/line/endpoints.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/host/descriptors.h"
#include "platform/linux/host/terminal_mode.h"
#include "platform/linux/line/filters.h"

struct FdEndpoint::Saved {
  struct Descriptor {
    int fd;
    int flags;
    bool owned;
  };
  std::vector<Descriptor> descriptors;
  std::unique_ptr<TerminalMode> mode;  // the caller's terminal, given back at the end
};

namespace {

std::string Reason(int error) { return std::strerror(error); }

void SetNoDelay(int fd) {
  int on = 1;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // not a socket: fine
}

// Waits for fd to take bytes, up to the deadline; false when it is gone or time is up.
bool WaitWritable(int fd, int milliseconds) {
  pollfd poll{fd, POLLOUT, 0};
  int ready;
  while ((ready = ::poll(&poll, 1, milliseconds)) < 0 && errno == EINTR) {
  }
  return ready > 0 && (poll.revents & POLLOUT) != 0;
}

class StdioEndpoint final : public FdEndpoint {
 public:
  std::string Open() override { return Adopt(STDIN_FILENO, STDOUT_FILENO, false); }
};

class DescriptorEndpoint final : public FdEndpoint {
 public:
  explicit DescriptorEndpoint(int fd) : fd_(fd) {}
  std::string Open() override {
    // A handle the host never passed may be one the door opened for itself (its log socket,
    // its signal pipe): never the caller's line.
    if (!InheritedDescriptor(fd_))
      return "descriptor " + std::to_string(fd_) + ": " + Reason(EBADF);
    if (fcntl(fd_, F_GETFD) < 0) return "descriptor " + std::to_string(fd_) + ": " + Reason(errno);
    SetNoDelay(fd_);
    return Adopt(fd_, fd_, true);
  }

 private:
  int fd_;
};

addrinfo* Resolve(const SerialSetting& setting, bool passive, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (passive) hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(setting.host.empty() ? nullptr : setting.host.c_str(),
                                 setting.port.c_str(), &hints, &found);
  if (result != 0) {
    why = gai_strerror(result);
    return nullptr;
  }
  return found;
}

// A socket for the first address that the step (connect, or bind and listen) succeeds on;
// frees the list. -1 with the last reason when none does.
template <typename Step>
int FirstSocket(addrinfo* found, std::string& why, Step step) {
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      why = Reason(errno);
      continue;
    }
    if (!step(fd, *a)) {
      why = Reason(errno);
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

class ConnectEndpoint final : public FdEndpoint {
 public:
  explicit ConnectEndpoint(SerialSetting setting) : setting_(std::move(setting)) {}
  std::string Open() override {
    std::string why;
    addrinfo* found = Resolve(setting_, false, why);
    if (found == nullptr) return why;
    const int fd = FirstSocket(found, why, [](int socket, const addrinfo& a) {
      int result;
      while ((result = ::connect(socket, a.ai_addr, a.ai_addrlen)) < 0 && errno == EINTR) {
      }
      return result == 0;
    });
    if (fd < 0) return why;
    SetNoDelay(fd);
    return Adopt(fd, fd, true);
  }

 private:
  SerialSetting setting_;
};

// HOST:PORT of a bound socket as a telnet client is given it ([::1]:2323 for IPv6).
std::string BoundAddress(int socket) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "?";
  char host[NI_MAXHOST] = "", port[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), size, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  const std::string name = host;
  return (name.find(':') != std::string::npos ? "[" + name + "]" : name) + ":" + port;
}

class ListenEndpoint final : public FdEndpoint {
 public:
  ListenEndpoint(SerialSetting setting, std::function<bool()> stop, EndpointNotice notice)
      : setting_(std::move(setting)), stop_(std::move(stop)), notice_(std::move(notice)) {}
  std::string Open() override {
    std::string why;
    addrinfo* found = Resolve(setting_, true, why);
    if (found == nullptr) return why;
    const int listener = FirstSocket(found, why, [](int socket, const addrinfo& a) {
      int on = 1;
      (void)setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      return ::bind(socket, a.ai_addr, a.ai_addrlen) == 0 && ::listen(socket, 1) == 0;
    });
    if (listener < 0) return why;
    // The sysop who started the door by hand sees where to call it.
    if (notice_) notice_("Waiting for a caller on " + BoundAddress(listener));
    // Waits for the caller without spinning, and gives up when the host ends the door.
    int caller = -1;
    while (caller < 0) {
      if (stop_ && stop_()) {
        ::close(listener);
        return "no caller came before the door was ended";
      }
      pollfd poll{listener, POLLIN, 0};
      if (::poll(&poll, 1, 250) <= 0) continue;
      caller = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (caller < 0 && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
        why = Reason(errno);
        ::close(listener);
        return why;
      }
    }
    ::close(listener);  // one caller only
    SetNoDelay(caller);
    return Adopt(caller, caller, true);
  }

 private:
  SerialSetting setting_;
  std::function<bool()> stop_;
  EndpointNotice notice_;
};

speed_t SpeedCode(std::int32_t speed) {
  struct {
    std::int32_t speed;
    speed_t code;
  } const codes[] = {{300, B300},     {600, B600},      {1200, B1200},   {2400, B2400},
                     {4800, B4800},   {9600, B9600},    {19200, B19200}, {38400, B38400},
                     {57600, B57600}, {115200, B115200}};
  speed_t code = B300;
  for (const auto& c : codes)
    if (c.speed <= speed) code = c.code;  // the nearest standard speed at or below
  return code;
}

// A serial device: raw 8N1 at the programmed speed, modem lines read and set by ioctl,
// HUPCL off so that closing leaves DTR raised for the BBS.
class DeviceEndpoint final : public HostEndpoint {
 public:
  explicit DeviceEndpoint(std::string path) : path_(std::move(path)) {}
  ~DeviceEndpoint() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string Open() override {
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return Reason(errno);
    termios settings{};
    if (tcgetattr(fd_, &settings) < 0) {
      const std::string why = Reason(errno);
      ::close(fd_);
      fd_ = -1;
      return why;
    }
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;  // carrier is watched by the door, not the kernel
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CRTSCTS);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    (void)tcsetattr(fd_, TCSANOW, &settings);
    return {};
  }
  std::size_t Send(std::span<const std::uint8_t> bytes) override {
    if (fd_ < 0 || gone_) return bytes.size();
    const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
    if (wrote >= 0) return static_cast<std::size_t>(wrote);
    if (errno == EAGAIN || errno == EINTR) return 0;
    gone_ = true;
    return bytes.size();
  }
  std::size_t Receive(std::span<std::uint8_t> into) override {
    if (fd_ < 0 || gone_) return 0;
    const ssize_t got = ::read(fd_, into.data(), into.size());
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    // A raw device with nothing waiting says EAGAIN: end of file or an error means it was
    // hung up or went away (a USB adapter pulled).
    gone_ = true;
    return 0;
  }
  bool Carrier() override {
    ReadLines();
    return !gone_ && (lines_ & TIOCM_CAR) != 0;
  }
  bool ClearToSend() override { return gone_ || (lines_ & TIOCM_CTS) != 0; }
  void SetLine(const LineSettings& line) override {
    termios settings{};
    if (fd_ < 0 || tcgetattr(fd_, &settings) < 0) return;
    if (line.speed > 0) cfsetspeed(&settings, SpeedCode(line.speed));
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    static constexpr tcflag_t Sizes[] = {CS5, CS6, CS7, CS8};
    settings.c_cflag |= Sizes[line.dataBits - 5];
    if (line.parity == 'E') settings.c_cflag |= PARENB;
    if (line.parity == 'O') settings.c_cflag |= PARENB | PARODD;
    if (line.stopBits == 2) settings.c_cflag |= CSTOPB;
    (void)tcsetattr(fd_, TCSANOW, &settings);
  }
  void SetModemControl(bool dtr, bool rts) override {
    if (fd_ < 0) return;
    int bit = TIOCM_DTR;
    (void)ioctl(fd_, dtr ? TIOCMBIS : TIOCMBIC, &bit);
    bit = TIOCM_RTS;
    (void)ioctl(fd_, rts ? TIOCMBIS : TIOCMBIC, &bit);
  }
  int WaitFd() const override { return gone_ ? -1 : fd_; }
  int WriteFd() const override { return gone_ ? -1 : fd_; }
  bool HungUp() const override { return gone_; }
  void Drain(int milliseconds) override {
    if (fd_ >= 0 && !gone_ && WaitWritable(fd_, milliseconds)) (void)tcdrain(fd_);
  }

 private:
  void ReadLines() {
    // A pseudo-terminal has no modem lines: it counts as carrier and CTS up. A device
    // that was hung up answers with EIO.
    if (fd_ < 0 || ioctl(fd_, TIOCMGET, &lines_) < 0) {
      if (fd_ >= 0 && errno == EIO) gone_ = true;
      lines_ = TIOCM_CAR | TIOCM_CTS;
    }
  }
  std::string path_;
  int fd_ = -1;
  int lines_ = TIOCM_CAR | TIOCM_CTS;
  bool gone_ = false;
};

class UnusableEndpoint final : public HostEndpoint {
 public:
  explicit UnusableEndpoint(std::string why) : why_(std::move(why)) {}
  std::string Open() override { return why_; }
  std::size_t Send(std::span<const std::uint8_t> bytes) override { return bytes.size(); }
  std::size_t Receive(std::span<std::uint8_t>) override { return 0; }
  bool Carrier() override { return false; }
  int WaitFd() const override { return -1; }
  int WriteFd() const override { return -1; }
  bool HungUp() const override { return true; }
  void Drain(int) override {}

 private:
  std::string why_;
};

}  // namespace

FdEndpoint::~FdEndpoint() {
  if (!saved_) return;
  if (saved_->mode) saved_->mode->Restore();
  // Backwards: standard input and output often share one open file, whose flags the
  // first one saved before anything was changed.
  // An inherited descriptor shares its open file with the BBS, so its flags go back even
  // when the door's copy is closed.
  for (auto d = saved_->descriptors.rbegin(); d != saved_->descriptors.rend(); ++d) {
    (void)fcntl(d->fd, F_SETFL, d->flags);
    if (d->owned) ::close(d->fd);
  }
}

std::string FdEndpoint::Adopt(int readFd, int writeFd, bool owned) {
  saved_ = std::make_unique<Saved>();
  for (int fd : {readFd, writeFd}) {
    if (!saved_->descriptors.empty() && saved_->descriptors.front().fd == fd) continue;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return "descriptor " + std::to_string(fd) + ": " + Reason(errno);
    saved_->descriptors.push_back({fd, flags, owned});
    (void)fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  if (isatty(readFd) == 1) {
    saved_->mode = std::make_unique<TerminalMode>(readFd);
    if (!saved_->mode->EnterRaw()) saved_->mode.reset();
  }
  readFd_ = readFd;
  writeFd_ = writeFd;
  struct stat out {};
  streamOut_ = fstat(writeFd, &out) == 0 && (S_ISSOCK(out.st_mode) || S_ISFIFO(out.st_mode));
  return {};
}

std::size_t FdEndpoint::Send(std::span<const std::uint8_t> bytes) {
  if (hungUp_ || writeFd_ < 0) return bytes.size();
  ssize_t wrote;
  while ((wrote = ::write(writeFd_, bytes.data(), bytes.size())) < 0 && errno == EINTR) {
  }
  if (wrote >= 0) return static_cast<std::size_t>(wrote);
  if (errno == EAGAIN) return 0;
  hungUp_ = true;  // EPIPE and its kin: nobody reads any more
  return bytes.size();
}

std::size_t FdEndpoint::Receive(std::span<std::uint8_t> into) {
  if (hungUp_ || readFd_ < 0 || into.empty()) return 0;
  ssize_t got;
  while ((got = ::read(readFd_, into.data(), into.size())) < 0 && errno == EINTR) {
  }
  if (got > 0) return static_cast<std::size_t>(got);
  if (got < 0 && errno == EAGAIN) return 0;
  hungUp_ = true;  // end of file or an error: the caller is gone
  return 0;
}

std::unique_ptr<HostEndpoint> MakeEndpoint(const SerialSetting& setting, std::function<bool()> stop,
                                           EndpointNotice notice) {
  if (!setting.error.empty()) return std::make_unique<UnusableEndpoint>(setting.error);
  std::unique_ptr<HostEndpoint> endpoint;
  switch (setting.kind) {
    case SerialSetting::Kind::Device:
      endpoint = std::make_unique<DeviceEndpoint>(setting.path);
      break;
    case SerialSetting::Kind::Stdio:
      endpoint = std::make_unique<StdioEndpoint>();
      break;
    case SerialSetting::Kind::Descriptor:
      endpoint = std::make_unique<DescriptorEndpoint>(setting.fd);
      break;
    case SerialSetting::Kind::Connect:
      endpoint = std::make_unique<ConnectEndpoint>(setting);
      break;
    case SerialSetting::Kind::Listen:
      endpoint = std::make_unique<ListenEndpoint>(setting, std::move(stop), std::move(notice));
      break;
  }
  if (setting.telnet) endpoint = MakeTelnetFilter(std::move(endpoint));
  if (setting.utf8 || setting.utf8Auto)
    endpoint = MakeUtf8Filter(std::move(endpoint), setting.utf8Auto);
  return endpoint;
}

bool CallerOnStandardIo(const SerialSetting& setting) {
  if (!setting.error.empty()) return false;
  if (setting.kind == SerialSetting::Kind::Stdio) return true;
  return setting.kind == SerialSetting::Kind::Descriptor && setting.fd >= 0 && setting.fd <= 2;
}
