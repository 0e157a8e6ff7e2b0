// skarnvik-sysop run as one user against what another user planted where that user's door
// would put its socket: a directory made first, a symbolic link, a listener of their own in
// the right directory, a stale socket. Each is refused with one line before a key is sent or
// a byte of the planted listener is shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_machine.h"
#include "tests/support/read_until_closed.h"

namespace {

constexpr auto Patience = std::chrono::seconds(20);
// Each test has users of its own, so that tests run side by side never share a directory.
uid_t Victim = 0, Attacker = 0;
std::string VictimsPlace;

std::string Slurp(int fd) {
  std::string text;
  ReadUntilClosed(fd, text, std::chrono::steady_clock::now() + Patience);
  return text;
}

int Bind(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

// The attacker's "door": it listens as the attacker, greets every connection as a door would,
// with a screen that sets the window's title, and reports the bytes it was sent when stopped.
class PlantedListener {
 public:
  // Runs prepare as the attacker first (making the directory, a link), then listens at path.
  PlantedListener(const std::string& path, std::function<void()> prepare = {}) {
    int ready[2], result[2];
    if (::pipe(ready) != 0 || ::pipe(result) != 0 || ::pipe(stop_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(result[0]);
      ::close(stop_[1]);
      if (setgid(Attacker) != 0 || setuid(Attacker) != 0) _exit(1);
      ::umask(022);
      if (prepare) prepare();
      const int fd = Bind(path);
      if (fd < 0 || ::listen(fd, 8) != 0) _exit(1);
      (void)!::write(ready[1], "r", 1);
      std::size_t received = 0;
      for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, 30000) <= 0 || fds[1].revents != 0) break;
        const int connection = ::accept(fd, nullptr, nullptr);
        if (connection < 0) continue;
        (void)!::send(connection, "A\0\0S\x08\0\x1b]0;pwn\x07", 14, MSG_NOSIGNAL);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(connection, buffer, sizeof buffer)) > 0)
          received += static_cast<std::size_t>(n);
        ::close(connection);
      }
      const std::string count = std::to_string(received);
      (void)!::write(result[1], count.data(), count.size());
      _exit(0);
    }
    ::close(ready[1]);
    ::close(result[1]);
    ::close(stop_[0]);
    result_ = result[0];
    char byte;
    listening_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~PlantedListener() { (void)Stop(); }
  bool Listening() const { return listening_; }
  // Stops it; the number of bytes anybody sent it.
  std::string Stop() {
    if (pid_ <= 0) return "";
    ::close(stop_[1]);
    const std::string received = Slurp(result_);
    ::close(result_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return received;
  }

 private:
  pid_t pid_ = -1;
  int stop_[2] = {-1, -1};
  int result_ = -1;
  bool listening_ = false;
};

struct ToolRun {
  int status = -1;
  std::string out, err;
};

class SysopTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Victim = static_cast<uid_t>(64100 + 2 * (std::hash<std::string>{}(name) % 400));
    Attacker = Victim + 1;
    VictimsPlace = "/tmp/skarnvik-" + std::to_string(Victim);
    Clean();
    ::chmod(tools_.Path().c_str(), 0755);
    tool_ = (tools_.Path() / "skarnvik-sysop").string();
    std::filesystem::copy_file(std::string(SKARNVIK_BINARY_DIR) + "/skarnvik-sysop", tool_);
    ::chmod(tool_.c_str(), 0755);
  }
  void TearDown() override { Clean(); }
  static void Clean() {
    std::error_code ignored;
    std::filesystem::remove_all(VictimsPlace, ignored);
  }

  // The victim's skarnvik-sysop with an environment that names no directory: the door's
  // fallback under /tmp is where it looks. Keys typed are F9, which must never be sent.
  ToolRun RunAsVictim(std::vector<std::string> arguments) {
    int in[2], out[2], err[2];
    ToolRun run;
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      return run;
    const pid_t child = fork();
    if (child == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      if (setgid(Victim) != 0 || setuid(Victim) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>("skarnvik-sysop")};
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      char* env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      execve(tool_.c_str(), argv.data(), env);
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    constexpr std::string_view Typed = "\x1b[20~password\r";
    (void)!::write(in[1], Typed.data(), Typed.size());
    ::close(in[1]);
    run.out = Slurp(out[0]);
    run.err = Slurp(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // Listing and attaching both give the one line, show nothing and send nothing.
  void ExpectRefused(PlantedListener& listener, const std::string& line) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"1"}}) {
      const ToolRun run = RunAsVictim(arguments);
      EXPECT_EQ(run.status, 1) << arguments.size();
      EXPECT_EQ(run.err, "skarnvik-sysop: " + line + "\n") << arguments.size();
      EXPECT_EQ(run.out, "") << arguments.size();
    }
    EXPECT_EQ(listener.Stop(), "0") << "the planted listener was sent something";
  }

  TemporaryDirectory tools_;
  std::string tool_;
};

TEST_F(SysopTrust, ADirectoryAnotherUserMadeFirstIsRefused) {
  PlantedListener listener(VictimsPlace + "/node1.sock",
                           [] { ::mkdir(VictimsPlace.c_str(), 0755); });
  ASSERT_TRUE(listener.Listening());
  ExpectRefused(listener,
                VictimsPlace + " belongs to another user, uid " + std::to_string(Attacker));
}

TEST_F(SysopTrust, ALinkInItsPlaceIsNotFollowed) {
  TemporaryDirectory theirs;
  ::chown(theirs.Path().c_str(), Attacker, Attacker);
  const std::string target = theirs.Path().string();
  PlantedListener listener(target + "/node1.sock",
                           [&target] { (void)!::symlink(target.c_str(), VictimsPlace.c_str()); });
  ASSERT_TRUE(listener.Listening());
  ExpectRefused(listener, VictimsPlace + " is a symbolic link");
}

TEST_F(SysopTrust, AListenerOfAnotherUserInTheRightDirectoryIsRefused) {
  // The victim's own directory, and in it a socket the attacker listens on (bound elsewhere
  // and moved in: what a door of theirs would be if the directory's checks were all).
  ASSERT_EQ(::mkdir(VictimsPlace.c_str(), 0700), 0);
  ASSERT_EQ(::chown(VictimsPlace.c_str(), Victim, Victim), 0);
  TemporaryDirectory theirs;
  ::chown(theirs.Path().c_str(), Attacker, Attacker);
  const std::string planted = (theirs.Path() / "node1.sock").string();
  PlantedListener listener(planted);
  ASSERT_TRUE(listener.Listening());
  const std::string path = VictimsPlace + "/node1.sock";
  ASSERT_EQ(::rename(planted.c_str(), path.c_str()), 0);
  ::chmod(path.c_str(), 0777);
  ExpectRefused(listener, path + " is served by another user, uid " + std::to_string(Attacker));
}

TEST_F(SysopTrust, AStaleSocketInTheUsersOwnDirectoryIsNoDoor) {
  ASSERT_EQ(::mkdir(VictimsPlace.c_str(), 0700), 0);
  ASSERT_EQ(::chown(VictimsPlace.c_str(), Victim, Victim), 0);
  const std::string path = VictimsPlace + "/node1.sock";
  const int fd = Bind(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::chown(path.c_str(), Victim, Victim);
  const ToolRun run = RunAsVictim({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "skarnvik-sysop: no doors running\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(path)) << "the stale socket is cleared";
}

}  // namespace
