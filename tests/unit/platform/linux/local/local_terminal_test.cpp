// The sysop's own terminal on Linux: key reading with the Escape gap, the wait's look and a
// hangup, and the door's standard output on the local screen or, headless, as UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/linux/local/keyboard.h"
#include "platform/linux/local/standard_output.h"
#include "platform/pc/screen_memory.h"

using namespace std::chrono_literals;

namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    ::close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

std::string ReadKeys(LinuxKeyboard& keyboard) {
  std::string keys;
  while (keyboard.KeyPressed()) keys.push_back(static_cast<char>(keyboard.ReadKey()));
  return keys;
}

TEST(LinuxKeyboard, ALoneEscapeWaitsForTheGapOnTheMonotonicClock) {
  Pipe pipe;
  std::chrono::milliseconds now{1000};
  LinuxKeyboard keyboard(pipe.fds[0], [&now] { return now; }, {});
  EXPECT_FALSE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.ReadKey(), 0);  // no key: nothing, and no wait
  pipe.Send("\x1b");
  EXPECT_FALSE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.EscapeDeadline(), std::optional<Deadline>(1040ms));
  now += 39ms;
  EXPECT_FALSE(keyboard.KeyPressed());
  now += 1ms;
  EXPECT_EQ(ReadKeys(keyboard), "\x1b");
  EXPECT_EQ(keyboard.EscapeDeadline(), std::nullopt);
  // A sequence that arrives in two reads inside the gap is one key.
  pipe.Send("\x1b[2");
  EXPECT_FALSE(keyboard.KeyPressed());
  now += 20ms;
  pipe.Send("0~a");
  EXPECT_EQ(ReadKeys(keyboard), std::string("\0\x43"
                                            "a",
                                            3));
}

// The wait's poll stands for the rest of its wake; a held ESC is always looked for afresh, so
// its gap is judged on all that has come since, as without the look.
TEST(LinuxKeyboard, TheWaitsLookStandsUntilTheDoorSleepsButNotForAHeldEscape) {
  Pipe pipe;
  std::chrono::milliseconds now{1000};
  LinuxKeyboard keyboard(pipe.fds[0], [&now] { return now; }, {});
  keyboard.Looked();
  pipe.Send("a");
  EXPECT_FALSE(keyboard.KeyPressed()) << "it came after the look: the next wait has it";
  keyboard.Sleeps();
  EXPECT_EQ(ReadKeys(keyboard), "a");

  pipe.Send("\x1b");
  keyboard.Looked();
  keyboard.ReadReady();  // the poll saw the ESC
  EXPECT_FALSE(keyboard.KeyPressed());
  now += 50ms;  // the rest came in the gap; the door asks only now
  pipe.Send("[A");
  EXPECT_EQ(ReadKeys(keyboard), std::string("\0\x48", 2)) << "Up, not Escape, [ and A";
}

TEST(LinuxKeyboard, ReportsAHangupOnceAndStopsReading) {
  Pipe pipe;
  int hangups = 0;
  LinuxKeyboard keyboard(
      pipe.fds[0], [] { return 0ms; }, [&hangups] { ++hangups; });
  pipe.Send("q");
  pipe.CloseWriter();
  EXPECT_EQ(ReadKeys(keyboard), "q");
  EXPECT_FALSE(keyboard.KeyPressed());
  EXPECT_EQ(hangups, 1);
  EXPECT_EQ(keyboard.Fd(), -1);
}

TEST(LinuxConsole, HeadlessOutputIsUtf8AndLiveOutputGoesToTheScreen) {
  ScreenMemory screen;
  Pipe pipe;
  bool live = false;
  int flushes = 0;
  LinuxConsole console(
      screen, [&live] { return live; }, [&flushes] { ++flushes; }, pipe.fds[1]);
  console.WriteStandardOutput("\a\a\xfe Bad line\r\n");
  char buffer[64] = {};
  const ssize_t n = ::read(pipe.fds[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "\a\a\xe2\x96\xa0 Bad line\r\n");
  EXPECT_EQ(screen.Bells(), 0u);
  live = true;
  console.WriteStandardOutput("\a\xfe ok");
  EXPECT_EQ(screen.Cells()[0], 0xFE);
  EXPECT_EQ(screen.Bells(), 1u);
  EXPECT_EQ(screen.Cursor(), (CursorPosition{5, 1}));
  EXPECT_EQ(flushes, 1);
}

}  // namespace
