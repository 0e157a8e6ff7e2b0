// The sysop console's parts on their own: where the sockets live and which directories are
// refused, the frames on the socket, one extended key never split between two keyboards, and
// a console that stops reading: bounded, then painted in full once it catches up.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/linux/console/attachment.h"
#include "platform/linux/console/directory.h"
#include "platform/linux/console/frames.h"
#include "platform/linux/console/local_keyboards.h"
#include "platform/pc/screen_memory.h"
#include "tests/support/fake_machine.h"
#include "tests/support/terminal_screen.h"

namespace {

// One environment and the place it must lead to. The directory is compared even when the console
// is off, so the "off" row still expects the /tmp name.
struct PlaceCase {
  const char* name;
  std::map<std::string, std::string> environment;
  bool off;
  std::string directory;  // empty: /tmp/skarnvik-<user>
};

const PlaceCase Places[] = {
    {"the door's own setting first",
     {{"SKARNV_SYSOP_DIR", "/srv/c"}, {"XDG_RUNTIME_DIR", "/run/u"}},
     false,
     "/srv/c"},
    {"else under the runtime directory", {{"XDG_RUNTIME_DIR", "/run/u"}}, false, "/run/u/skarnvik"},
    {"empty settings count as unset",
     {{"SKARNV_SYSOP_DIR", ""}, {"XDG_RUNTIME_DIR", ""}},
     false,
     ""},
    {"else under /tmp, named for the user", {}, false, ""},
    {"off in any case", {{"SKARNV_SYSOP", "OFF"}}, true, ""},
    {"anything else is not off", {{"SKARNV_SYSOP", "on"}}, false, ""},
};

TEST(ConsoleDirectory, FollowsTheSettingsInOrder) {
  for (const PlaceCase& c : Places) {
    // A name absent from the map gives nullopt, while one set to nothing gives an empty string.
    // The third row depends on that difference: ConsoleDirectory itself has to treat the empty
    // string as unset.
    const ConsolePlace place = ConsoleDirectory([&c](const std::string& name) {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? std::nullopt : std::optional(found->second);
    });
    EXPECT_EQ(place.off, c.off) << c.name;
    // The /tmp name is checked by its beginning only, with the user being root; whatever follows
    // that is left open.
    if (c.directory.empty())
      EXPECT_TRUE(place.directory.starts_with("/tmp/skarnvik-root")) << c.name << place.directory;
    else
      EXPECT_EQ(place.directory, c.directory) << c.name;
  }
}

TEST(ConsoleDirectory, IsMadeForTheUserAloneAndRefusedWhenOthersCouldWriteToIt) {
  TemporaryDirectory temporary;
  const std::string made = (temporary.Path() / "made").string();
  EXPECT_EQ(PrepareConsoleDirectory(made), "");
  struct stat info {};
  ASSERT_EQ(::stat(made.c_str(), &info), 0);
  // The mask 07777 takes in the setuid, setgid and sticky bits too, so the mode must be 0700 and
  // nothing more.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  const std::string open = (temporary.Path() / "open").string();
  // The umask can take the group's write bit away when a directory is made, so the mode is set by
  // chmod afterwards.
  std::filesystem::create_directory(open);
  ::chmod(open.c_str(), 0770);
  EXPECT_NE(PrepareConsoleDirectory(open).find("writable by other users"), std::string::npos);
  // A number none of the directories belongs to, so the later check for 65534 can pass only if the
  // call has filled the owner in.
  uid_t owner = 12345;
  EXPECT_NE(CheckConsoleDirectory(open, owner).find("writable by other users"), std::string::npos);

  const std::string theirs = (temporary.Path() / "theirs").string();
  std::filesystem::create_directory(theirs);
  ::chmod(theirs.c_str(), 0700);
  // The mode is already 0700, so ownership is the only ground left for refusing this directory.
  // Giving a directory away needs root's rights, hence the hard stop here.
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0) << "the tests run as root";
  EXPECT_NE(PrepareConsoleDirectory(theirs).find("belongs to another user"), std::string::npos);
  EXPECT_EQ(CheckConsoleDirectory(theirs, owner), "") << "root may look in on another user's doors";
  EXPECT_EQ(owner, 65534u) << "and then only that user's doors answer there";

  // A link planted where the directory should be is not followed.
  const std::string link = (temporary.Path() / "link").string();
  // The link points at the directory that was accepted above, so only its being a link can get it
  // refused.
  std::filesystem::create_directory_symlink(made, link);
  EXPECT_NE(PrepareConsoleDirectory(link).find("is not a directory"), std::string::npos);
  EXPECT_NE(CheckConsoleDirectory(link, owner).find(link + " is a symbolic link"),
            std::string::npos);
  EXPECT_EQ(CheckConsoleDirectory((temporary.Path() / "none").string(), owner), "missing");
}

TEST(ConsoleDirectory, TheAttachingSideLooksEverywhereTheDoorMayHaveChosen) {
  const std::map<std::string, std::string> all{{"SKARNV_SYSOP_DIR", "/srv/c"},
                                               {"XDG_RUNTIME_DIR", "/run/u"}};
  // With both variables set the door would use the first place alone; the attaching side gets all
  // three, in the same order of preference.
  const auto places = ConsoleDirectories([&all](const std::string& name) {
    const auto found = all.find(name);
    return found == all.end() ? std::nullopt : std::optional(found->second);
  });
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0], "/srv/c");
  EXPECT_EQ(places[1], "/run/u/skarnvik");
  EXPECT_TRUE(places[2].starts_with("/tmp/skarnvik-root")) << places[2];
  // A door whose host stripped its environment still has the last one.
  const auto bare = ConsoleDirectories([](const std::string&) { return std::nullopt; });
  // Without any setting only the /tmp place remains, and it is the same one that came last above,
  // so it does not depend on the other two variables.
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0], places[2]);
}

TEST(ConsoleSocketNames, CarryTheNode) {
  EXPECT_EQ(NodeSocketPath("/d", 12), "/d/node12.sock");
  EXPECT_EQ(NodeOfSocketName("node12.sock"), 12);
  // Minus one is a node number like any other here, which is why a name that does not fit gives
  // nullopt and not -1.
  EXPECT_EQ(NodeOfSocketName("node-1.sock"), -1);
  // In turn: no number, something after the suffix, a letter for the number, the wrong beginning,
  // no suffix.
  for (const char* other : {"node.sock", "node1.sock~", "nodex.sock", "x1.sock", "node1"})
    EXPECT_EQ(NodeOfSocketName(other), std::nullopt) << other;
}

TEST(ConsoleFrames, ArriveWholeHoweverTheBytesAreSplit) {
  std::string bytes;
  AppendFrame(bytes, FrameType::Hello, "attach 25 80");
  AppendFrame(bytes, FrameType::Keys, "");
  AppendFrame(bytes, FrameType::Screen, std::string(70000, 'x'));  // two frames
  // Pieces of 1 to 19 bytes put the cuts inside frame headers as well as payloads. Next is called
  // until it has nothing more after every piece, so the reader must keep an unfinished frame until
  // the next Feed.
  for (std::size_t cut = 1; cut < 20; ++cut) {
    FrameReader reader;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at < bytes.size(); at += cut) {
      reader.Feed(std::string_view(bytes).substr(at, cut));
      while (auto frame = reader.Next()) frames.push_back(*frame);
    }
    // One Hello, one empty Keys frame, and two Screen frames for the 70000 bytes. Only the sum of
    // the last two is checked, not where the split falls.
    ASSERT_EQ(frames.size(), 4u) << cut;
    EXPECT_EQ(frames[0].payload, "attach 25 80");
    EXPECT_EQ(frames[1].type, FrameType::Keys);
    EXPECT_EQ(frames[2].payload.size() + frames[3].payload.size(), 70000u);
  }
  FrameReader garbled;
  garbled.Feed("GET / HTTP/1.0\r\n");
  // Next gives nullopt for an unfinished frame as well, so only Garbled tells bytes that can never
  // become a frame from bytes still to come.
  EXPECT_EQ(garbled.Next(), std::nullopt);
  EXPECT_TRUE(garbled.Garbled());
}

TEST(ConsoleFrames, TheListingLineRoundTrips) {
  // The negative minutes must survive the trip, and the tab in the name comes back as a space
  // because tabs separate the fields.
  const ListingLine line{3, 4242, -5, 61, "/srv/bbs/node3", "Ada\tLovelace"};
  const auto back = DecodeListing(EncodeListing(line));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->node, 3);
  EXPECT_EQ(back->pid, 4242);
  EXPECT_EQ(back->minutesLeft, -5);
  EXPECT_EQ(back->idleSeconds, 61);
  EXPECT_EQ(back->directory, "/srv/bbs/node3");
  EXPECT_EQ(back->callerName, "Ada Lovelace") << "a tab in a name is no field separator";
  // One field that is not a number spoils the whole line; no half-filled listing comes back.
  EXPECT_EQ(DecodeListing("3\tx\t1\t1\t/\tname"), std::nullopt);
  EXPECT_EQ(ParseConsoleSize("25 80"), std::optional(std::pair{25, 80}));
  // In turn: no columns, no rows at all, a third number, a negative number, a number too large.
  for (const char* bad : {"25", "0 80", "25 80 1", "-1 80", "25 100000"})
    EXPECT_EQ(ParseConsoleSize(bad), std::nullopt) << bad;
}

TEST(LocalKeyboards, AnExtendedKeyIsNeverSplitBetweenTheTwo) {
  // The clock stands still at 0, so which keyboard is read cannot depend on time passing.
  std::chrono::milliseconds now{0};
  LinuxKeyboard terminal(
      -1, [&now] { return now; }, nullptr);
  LinuxKeyboard console(
      -1, [&now] { return now; }, nullptr);
  LocalKeyboards keys(terminal, console);
  console.Feed("\x1b[18~");  // F7: 0, 65
  ASSERT_TRUE(keys.KeyPressed());
  EXPECT_EQ(keys.ReadKey(), 0);
  terminal.Feed("a");  // typed on the terminal between the two halves
  EXPECT_EQ(keys.ReadKey(), 65) << "the scan code comes from the console that gave the 0";
  // The letter typed in between was held back, not lost, and comes once the extended key is
  // complete.
  EXPECT_EQ(keys.ReadKey(), 'a');
  EXPECT_FALSE(keys.KeyPressed());
}

// A console's socket with the test holding the far end: ends_[0] goes to the ConsoleAttachment
// each test builds, ends_[1] stays here and is the only one TearDown closes. Nothing is read from
// ends_[1] until a test asks, which is what lets the console stall.
class StalledConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    // The non-blocking flag holds for both ends: the console cannot hang on a full socket, and
    // ReadAll stops when there is nothing left to read.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends_), 0);
    const int small = 4096;
    // A small send buffer fills after little output, so the console falls behind within a few
    // screens.
    setsockopt(ends_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    screen_.SetWindow({1, 1, 80, 25});
  }
  void TearDown() override { ::close(ends_[1]); }
  // Everything the console has been sent so far, as frames.
  std::string ReadAll() {
    char buffer[65536];
    ssize_t n;
    // Ends on -1 when the socket is empty and on 0 when the other end has closed. A frame cut off
    // at that point stays in reader_ for the next call.
    while ((n = ::recv(ends_[1], buffer, sizeof buffer, 0)) > 0)
      reader_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    std::string screen;
    while (auto frame = reader_.Next())
      if (frame->type == FrameType::Screen) screen += frame->payload;
    return screen;
  }
  // A screenful of changes: every cell a new glyph and colour.
  void ChangeEverything(int round) {
    // Both values move on with the round: the first cell written is 'A' in attribute 1 in round 0
    // and 'H' in attribute 8 in round 7. The attribute runs from 1 to 15 and is never 0.
    for (int i = 0; i < 80 * 24; ++i)
      screen_.WriteChar(static_cast<std::uint8_t>('A' + (i + round) % 26),
                        static_cast<std::uint8_t>(1 + (i + round) % 15));
  }
  int ends_[2];
  ScreenMemory screen_;
  // Kept for the whole test and also handed to ShellShows, so a frame begun in one read can be
  // finished in another.
  FrameReader reader_;
};

TEST_F(StalledConsole, IsDroppedInWholeFramesAndPaintedInFullWhenItCatchesUp) {
  ConsoleAttachment console(ends_[0], screen_, 25, 80, nullptr);
  // The limit of 200 only keeps a console that never falls behind from looping for ever.
  for (int round = 0; round < 200 && !console.Behind(); ++round) {
    ChangeEverything(round);
    console.Flush();
  }
  ASSERT_TRUE(console.Behind()) << "a console that never reads falls behind";
  ChangeEverything(7);
  console.Flush();  // no work and no waiting while it is behind
  EXPECT_FALSE(console.Gone());

  std::string seen = ReadAll();
  // Each ReadAll makes room in the socket and each Flush may fill it again, so the two have to
  // alternate.
  for (int i = 0; i < 1000 && console.Behind(); ++i) {
    console.Flush();
    seen += ReadAll();
  }
  ASSERT_FALSE(console.Behind());
  for (int i = 0; i < 1000; ++i) {  // the rest of the repaint, as the console reads it
    console.Flush();
    seen += ReadAll();
  }
  // The last clearing of the screen starts the repaint; what came before it may stop in the middle
  // of the changes and is left out.
  const std::size_t repaint = seen.rfind("\x1b[H\x1b[2J");
  ASSERT_NE(repaint, std::string::npos) << "caught up: painted in full";
  TerminalScreen shown(25, 80);
  // Steps back over the 9 bytes that reset the colour and turn line wrap off, so the test's
  // terminal starts in the state the repaint expects.
  shown.Feed(seen.substr(repaint - std::string_view("\x1b[0m\x1b[?7l").size()));
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      // Two bytes a cell, glyph then attribute: row 2, column 1 is at (80 + 0) * 2 = 160.
      const auto at = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
      ASSERT_EQ(shown.At(column, row).glyph, static_cast<char32_t>(screen_.Cells()[at]))
          << column << "," << row;
      ASSERT_EQ(shown.At(column, row).attr, screen_.Cells()[at + 1]) << column << "," << row;
    }
}

TEST_F(StalledConsole, KeysAndSizeComeInFrames) {
  std::string typed;
  ConsoleAttachment console(ends_[0], screen_, 25, 80,
                            [&typed](std::string_view keys) { typed.append(keys); });
  (void)ReadAll();
  std::string frames;
  AppendFrame(frames, FrameType::Keys, "q\x1b[18~");
  AppendFrame(frames, FrameType::Size, "10 40");
  // Both frames go out in one send, so the single ReadAvailable below has to deal with keys and
  // size together.
  ASSERT_EQ(::send(ends_[1], frames.data(), frames.size(), 0), static_cast<ssize_t>(frames.size()));
  EXPECT_TRUE(console.ReadAvailable());
  EXPECT_EQ(typed, "q\x1b[18~");
  const std::string repaint = ReadAll();
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos) << "a new size is painted afresh";
  EXPECT_EQ(repaint.find("\x1b[11;"), std::string::npos) << "nothing below the console's rows";
  ::shutdown(ends_[1], SHUT_WR);
  // The shutdown ends only the sending direction; the console reads end of file and takes that as
  // the other side having left.
  EXPECT_FALSE(console.ReadAvailable());
  EXPECT_TRUE(console.Gone());
}

// A shell on the console's own pseudo-terminal, as the drop to a shell starts one there.
pid_t RunShell(int terminal, const char* script) {
  const pid_t child = fork();
  if (child == 0) {
    // Only a session leader without a terminal can take one as its controlling terminal, so setsid
    // must come before the ioctl. Being the controlling terminal is also what brings the shell a
    // SIGHUP when it hangs up.
    setsid();
    ioctl(terminal, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(terminal, fd);
    execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves the child without running the test program's exit
    // handlers or flushing its copied buffers.
    _exit(127);
  }
  return child;
}

// Carries the shell's output until the console has seen text, or the time is up.
std::string ShellShows(ConsoleAttachment& console, int consoleEnd, FrameReader& reader,
                       std::string_view text) {
  std::string seen;
  // At most 200 rounds of up to 20 ms each while a shell is running, about four seconds. What was
  // seen is returned even without the text, so callers search it again.
  for (int i = 0; i < 200 && seen.find(text) == std::string::npos; ++i) {
    if (const int shell = console.ShellFd(); shell >= 0) {
      pollfd ready{shell, POLLIN, 0};
      if (::poll(&ready, 1, 20) > 0) console.ShellOutput();
    }
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(consoleEnd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    while (auto frame = reader.Next())
      if (frame->type == FrameType::Screen) seen += frame->payload;
  }
  return seen;
}

TEST_F(StalledConsole, AShellRunsOnAPseudoTerminalOfTheConsolesSize) {
  // The size differs from the 80 by 25 of screen_, so "30 100" can come only from the console's
  // own size.
  ConsoleAttachment console(ends_[0], screen_, 30, 100, nullptr);
  (void)ReadAll();
  const int terminal = console.StartShell();
  ASSERT_GE(terminal, 0);
  const pid_t shell = RunShell(terminal, "stty size; read line; echo \"got $line\"");
  EXPECT_NE(ShellShows(console, ends_[1], reader_, "30 100").find("30 100"), std::string::npos);
  std::string typed;
  AppendFrame(typed, FrameType::Keys, "hello\r");
  ASSERT_EQ(::send(ends_[1], typed.data(), typed.size(), 0), static_cast<ssize_t>(typed.size()));
  EXPECT_TRUE(console.ReadAvailable());
  // The terminal may echo the typed "hello" by itself; the "got" in front shows that the shell
  // read the line.
  EXPECT_NE(ShellShows(console, ends_[1], reader_, "got hello").find("got hello"),
            std::string::npos);
  int status = 0;
  ASSERT_EQ(waitpid(shell, &status, 0), shell);
  console.EndShell();
  const std::string back = ReadAll();
  EXPECT_NE(back.find("\x1b[2J"), std::string::npos) << "the door's screen painted again";
}

TEST_F(StalledConsole, AConsoleThatGoesAwayHangsItsShellUp) {
  int status = 0;
  pid_t shell = -1;
  {
    ConsoleAttachment console(ends_[0], screen_, 25, 80, nullptr);
    const int terminal = console.StartShell();
    ASSERT_GE(terminal, 0);
    shell = RunShell(terminal, "read line");
    // Zero from WNOHANG means the child is still running, so its end later on is owed to the
    // console's going.
    ASSERT_EQ(waitpid(shell, &status, WNOHANG), 0) << "the shell waits for a line";
  }  // the console is gone
  for (int i = 0; i < 200 && waitpid(shell, &status, WNOHANG) == 0; ++i) ::usleep(10'000);
  ASSERT_TRUE(WIFSIGNALED(status) || WIFEXITED(status)) << "the shell did not end";
  // The shell may also exit by itself when its read fails; if a signal ended it, that must be the
  // hangup.
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
  }
  ends_[0] = -1;
}

}  // namespace
