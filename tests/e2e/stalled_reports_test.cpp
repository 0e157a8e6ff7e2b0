// The built door whose reports nobody takes: a standard error pipe already full and a log
// socket whose queue is full (a stalled journald). A start-up error must still end the door
// at once, as it does when both are read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/fake_machine.h"

namespace {

using namespace std::chrono_literals;

// Writes into fd until it takes no more.
void Fill(int fd, const sockaddr_un* to = nullptr) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string chunk(512, 'x');
  for (int i = 0; i < 1'000'000; ++i) {
    const ssize_t n = to ? ::sendto(fd, chunk.data(), chunk.size(), 0,
                                    reinterpret_cast<const sockaddr*>(to), sizeof *to)
                         : ::write(fd, chunk.data(), chunk.size());
    if (n < 0) break;
  }
  fcntl(fd, F_SETFL, flags);
}

TEST(StalledReports, AStartUpErrorEndsTheDoorAtOnceThoughNobodyReadsItsReports) {
  TemporaryDirectory dir;
  const std::string logPath = (dir.Path() / "log.sock").string();
  const int log = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", logPath.c_str());
  ASSERT_EQ(::bind(log, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  Fill(sender, &address);  // the log's queue is full and nobody takes from it

  int err[2];
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  Fill(err[1]);  // standard error is full before the door starts

  // A configuration file whose name makes the message longer than a pipe holds.
  const std::string name(60'000, 'C');
  const std::string door = std::string(SKARNVIK_BINARY_DIR) + "/skarnvik";
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    setsid();  // no controlling terminal: the door runs headless
    setenv("SKARNV_SYSLOG", logPath.c_str(), 1);
    setenv("SKARNV_SYSOP", "off", 1);
    execl(door.c_str(), "skarnvik", name.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(err[1]);
  int status = -1;
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - start < 20s)
    ::poll(nullptr, 0, 10);
  if (done == 0) {
    ::kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::printf("the door ended after %lld ms\n", static_cast<long long>(took.count()));
  ASSERT_NE(done, 0) << "the door blocked on its reports";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_LT(took, 3s);
  ::close(err[0]);
  ::close(sender);
  ::close(log);
}

}  // namespace
