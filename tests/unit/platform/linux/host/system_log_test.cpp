// The Linux system log's socket form, as tests and chroots point it at a socket of their own:
// one datagram a line in syslog's format, code page 437 as UTF-8, no control bytes.
#include "platform/linux/host/system_log.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <regex>

#include "tests/support/fake_machine.h"

namespace {

class LogSocket {
 public:
  explicit LogSocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~LogSocket() { ::close(fd_); }
  // The next datagram, or empty when none is waiting.
  std::string Take() {
    char buffer[2048];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  std::string path_;
  int fd_ = -1;
};

TEST(LinuxSystemLog, ASocketGetsOneDatagramALineInSyslogFormat) {
  TemporaryDirectory directory;
  const std::string path = (directory.Path() / "log").string();
  LogSocket socket(path);
  LinuxSystemLog log(path);
  log.Write("visit started on node 1: caller 'J\x94rg\r\nX'");
  const std::string datagram = socket.Take();
  const std::regex form(R"(<13>[A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d skarnvik\[(\d+)\]: (.*))");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(datagram, match, form)) << datagram;
  EXPECT_EQ(match[1], std::to_string(getpid()));
  EXPECT_EQ(match[2], "visit started on node 1: caller 'J\xC3\xB6rg??X'");
  EXPECT_EQ(socket.Take(), "") << "one line, one datagram";
}

// A log whose reader has stalled: its queue fills, and the door must not wait on it. What
// could not be sent is counted and said with the next line that gets through.
TEST(LinuxSystemLog, AFullQueueDropsAndCountsLinesInsteadOfWaiting) {
  TemporaryDirectory directory;
  const std::string path = (directory.Path() / "log").string();
  LogSocket socket(path);
  LinuxSystemLog log(path);
  int lines = 0;
  while (log.Dropped() == 0 && lines < 100000) {
    log.Write("visit started on node 1: caller 'Ada'");
    ++lines;
  }
  ASSERT_EQ(log.Dropped(), 1u) << "the queue never filled after " << lines << " lines";
  log.Write("visit ended on node 1");
  log.Write("visit ended on node 1");
  EXPECT_EQ(log.Dropped(), 3u);
  while (!socket.Take().empty()) {
  }
  log.Write("visit started on node 2: caller 'Bea'");
  EXPECT_EQ(log.Dropped(), 0u);
  const std::string datagram = socket.Take();
  EXPECT_TRUE(datagram.ends_with(
      "skarnvik[" + std::to_string(getpid()) +
      "]: visit started on node 2: caller 'Bea' (3 earlier lines dropped: the log was busy)"))
      << datagram;
  log.Write("visit ended on node 2");
  EXPECT_TRUE(socket.Take().ends_with("]: visit ended on node 2")) << "counted once";
}

TEST(LinuxSystemLog, OffSendsNothing) {
  TemporaryDirectory directory;
  LogSocket socket((directory.Path() / "log").string());
  LinuxSystemLog log(std::string("off"));
  log.Write("visit started");
  EXPECT_EQ(socket.Take(), "");
  EXPECT_EQ(log.Dropped(), 0u);
}

}  // namespace
