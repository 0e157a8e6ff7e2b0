// The Linux endpoints behind the UART: settings, descriptors and their hangups, the
// listener, telnet and UTF-8 filters, and a caller terminal given back as it was.
#include "platform/linux/line/endpoints.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "platform/linux/host/descriptors.h"
#include "platform/linux/line/filters.h"
#include "platform/linux/line/serial_lines.h"
#include "platform/linux/line/serial_setting.h"
#include "tests/support/door_visit.h"

namespace {

using Kind = SerialSetting::Kind;

// For a row that is not valid only value and valid are checked; its other columns are fillers.
// utf8Auto comes last with a default so that only the rows with "auto" need to name it.
struct SettingCase {
  const char* value;
  Kind kind;
  std::string where;  // path, fd, or host:port
  bool telnet, utf8;
  bool valid;
  bool utf8Auto = false;
};

// The rows fix the grammar's edges: a tcp line has telnet on without being asked, and its host may
// be empty, while connect needs a host. Brackets round an IPv6 address are dropped, so
// "[::1]:2001" becomes host "::1" and port "2001". Ports 0 and 65536 are both refused.
TEST(SerialSetting, Parses) {
  const SettingCase cases[] = {
      {"/dev/ttyUSB0", Kind::Device, "/dev/ttyUSB0", false, false, true},
      {"stdio", Kind::Stdio, "", false, false, true},
      {"stdio,utf8", Kind::Stdio, "", false, true, true},
      {"fd:5,telnet", Kind::Descriptor, "5", true, false, true},
      {"fd:5,telnet,utf8", Kind::Descriptor, "5", true, true, true},
      {"connect:bbs.example:2001", Kind::Connect, "bbs.example:2001", false, false, true},
      {"connect:[::1]:2001,telnet", Kind::Connect, "::1:2001", true, false, true},
      {"tcp:127.0.0.1:2323", Kind::Listen, "127.0.0.1:2323", true, false, true},
      {"tcp::2323,utf8", Kind::Listen, ":2323", true, true, true},
      {"tcp::2323,auto", Kind::Listen, ":2323", true, false, true, true},
      {"stdio,telnet,auto", Kind::Stdio, "", true, false, true, true},
      {"stdio,utf8,auto", Kind::Stdio, "", false, false, false},  // one or the other
      {"/dev/ttyS1,utf8", Kind::Device, "/dev/ttyS1", false, true, true},
      {"/dev/ttyUSB0,auto", Kind::Device, "/dev/ttyUSB0", false, false, true, true},
      {"/dev/ttyS1,telnet", Kind::Device, "", false, false, false},  // a modem line: no telnet
      {"/dev/ttyS1,utf8,telnet", Kind::Device, "", false, false, false},
      {"fd:", Kind::Descriptor, "", false, false, false},
      {"fd:-3", Kind::Descriptor, "", false, false, false},
      {"fd:3x", Kind::Descriptor, "", false, false, false},
      {"connect::2001", Kind::Connect, "", false, false, false},
      {"connect:host", Kind::Connect, "", false, false, false},
      {"tcp:host:0", Kind::Listen, "", false, false, false},
      {"tcp:host:65536", Kind::Listen, "", false, false, false},
      {"stdio,fast", Kind::Stdio, "", false, false, false},
      {"ttyS0", Kind::Device, "", false, false, false},
  };
  for (const SettingCase& c : cases) {
    const SerialSetting s = ParseSerialSetting(2, std::string(c.value));
    EXPECT_EQ(s.error.empty(), c.valid) << c.value << ": " << s.error;
    // The text is kept as given even when the setting is refused, which is why this check stands
    // before the skip.
    EXPECT_EQ(s.text, c.value);
    if (!c.valid) continue;
    EXPECT_EQ(s.kind, c.kind) << c.value;
    // Each kind fills fields of its own, so the comparison text is built from those that belong to
    // the parsed kind.
    std::string where = s.kind == Kind::Device       ? s.path
                        : s.kind == Kind::Descriptor ? std::to_string(s.fd)
                        : s.kind == Kind::Stdio      ? ""
                                                     : s.host + ":" + s.port;
    EXPECT_EQ(where, c.where) << c.value;
    EXPECT_EQ(s.telnet, c.telnet) << c.value;
    EXPECT_EQ(s.utf8, c.utf8) << c.value;
    EXPECT_EQ(s.utf8Auto, c.utf8Auto) << c.value;
  }
  for (int port = 1; port <= 4; ++port) {
    // Without a value the port number picks the device, counted from zero: port 1 gives /dev/ttyS0
    // and port 4 gives /dev/ttyS3.
    const SerialSetting s = ParseSerialSetting(port, std::nullopt);
    EXPECT_EQ(s.kind, Kind::Device);
    EXPECT_EQ(s.path, "/dev/ttyS" + std::to_string(port - 1));
  }
  EXPECT_EQ(SerialSettingName(3), "SKARNV_COM3");
  EXPECT_TRUE(CallerOnStandardIo(ParseSerialSetting(1, "stdio")));
  // A descriptor setting is judged by its number: fd:1 is standard output and counts, fd:7 does
  // not.
  EXPECT_TRUE(CallerOnStandardIo(ParseSerialSetting(1, "fd:1")));
  EXPECT_FALSE(CallerOnStandardIo(ParseSerialSetting(1, "fd:7")));
}

// Both ends of a socket pair: the door's (passed as fd:N) and the caller's.
struct SocketCaller {
  SocketCaller() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
  // Only the caller's end is closed here; the other end is handed to the endpoint by number.
  ~SocketCaller() {
    if (ends[1] >= 0) ::close(ends[1]);
  }
  // The options are appended to "fd:N" as they stand, so they must bring their own leading comma,
  // as in ",telnet".
  std::unique_ptr<HostEndpoint> Endpoint(const std::string& options = "") {
    auto endpoint =
        MakeEndpoint(ParseSerialSetting(1, "fd:" + std::to_string(ends[0]) + options), nullptr);
    EXPECT_EQ(endpoint->Open(), "");
    return endpoint;
  }
  void Write(std::string_view bytes) const {
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Collects until the line has been quiet for 50 ms, or until end of file or an error. An empty
  // result therefore means that nothing came within that time.
  std::string Read() const {
    std::string got;
    char buffer[65536];
    pollfd poll{ends[1], POLLIN, 0};
    while (::poll(&poll, 1, 50) > 0) {
      const ssize_t n = ::read(ends[1], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  void HangUp() {
    ::close(ends[1]);
    ends[1] = -1;
  }
  int ends[2] = {-1, -1};
};

// The span points into the text and copies nothing, so the text must outlive it. A plain literal
// ends at its first NUL on the way into string_view.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Polls twenty times, up to 20 ms each, and does not stop at the first silence, so a quiet line
// costs about 400 ms. One call returns at most 20 x 256 = 5120 bytes. WaitFd is asked anew in each
// round because it turns to -1 after a hangup.
std::string Take(HostEndpoint& endpoint) {
  std::string got;
  std::uint8_t buffer[256];
  for (int tries = 0; tries < 20; ++tries) {
    pollfd poll{endpoint.WaitFd(), POLLIN, 0};
    if (endpoint.WaitFd() < 0 || ::poll(&poll, 1, 20) <= 0) continue;
    const std::size_t n = endpoint.Receive(buffer);
    got.append(reinterpret_cast<const char*>(buffer), n);
  }
  return got;
}

TEST(FdEndpoint, CarriesBytesBothWaysAndEndOfFileIsAHangup) {
  SocketCaller caller;
  auto endpoint = caller.Endpoint();
  EXPECT_TRUE(endpoint->Carrier());
  // Five letters and FFh make six bytes; without the telnet option FFh is plain data and is not
  // doubled. The 13h typed below is XOFF and must likewise come through as data.
  EXPECT_EQ(endpoint->Send(Bytes("hello\xff")), 6u);
  EXPECT_EQ(caller.Read(), "hello\xff");
  caller.Write("typed\x13");
  EXPECT_EQ(Take(*endpoint), "typed\x13");
  caller.HangUp();
  // The hangup shows when a read meets the end of file, so the line has to be read before Carrier
  // is asked.
  Take(*endpoint);
  EXPECT_FALSE(endpoint->Carrier());
  EXPECT_EQ(endpoint->WaitFd(), -1);
  // All 13 bytes are reported as taken although nobody gets them, so a sender that repeats until
  // everything is gone comes to an end.
  EXPECT_EQ(endpoint->Send(Bytes("into the void")), 13u) << "dropped at once";
}

TEST(FdEndpoint, AnInheritedDescriptorGoesBackToTheBbsBlockingAsItWas) {
  // The BBS's own descriptor shares the open file with the door's copy.
  SocketCaller caller;
  // O_NONBLOCK belongs to the open file and not to the descriptor number, so this copy shows what
  // the endpoint sets and what it puts back when it is destroyed.
  const int bbsCopy = dup(caller.ends[0]);
  const int flagsBefore = fcntl(bbsCopy, F_GETFL);
  ASSERT_EQ(flagsBefore & O_NONBLOCK, 0);
  {
    auto endpoint = caller.Endpoint();
    EXPECT_NE(fcntl(bbsCopy, F_GETFL) & O_NONBLOCK, 0) << "non-blocking while the door runs";
  }
  EXPECT_EQ(fcntl(bbsCopy, F_GETFL), flagsBefore);
  ::close(bbsCopy);
}

TEST(FdEndpoint, AFullLineTakesNothingAndLosesNothing) {
  SocketCaller caller;
  auto endpoint = caller.Endpoint();
  const std::string block(4096, 'x');
  std::size_t taken = 0;
  // The bound of 10000 blocks, about 40 MB, ends the loop if the endpoint never reports a full
  // line; the assertion after it then fails.
  for (int i = 0; i < 10000; ++i) {
    const std::size_t n = endpoint->Send(Bytes(block));
    taken += n;
    if (n == 0) break;
  }
  // Zero means full but alive, so the sender must keep its bytes and try again. A line that has
  // hung up answers with the whole count instead.
  ASSERT_EQ(endpoint->Send(Bytes(block)), 0u) << "the caller stopped reading";
  EXPECT_TRUE(endpoint->Carrier());
  std::string got;
  while (got.size() < taken) got += caller.Read();
  EXPECT_EQ(got.size(), taken);
}

TEST(FdEndpoint, ABrokenPipeIsAHangupAndNeverKillsTheDoor) {
  // By default the signal would kill the process on a write to a pipe without a reader; ignored,
  // the write fails with EPIPE, which the endpoint can treat as a hangup.
  signal(SIGPIPE, SIG_IGN);  // as the Linux machine sets it
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ::close(pipeEnds[0]);
  const std::string value = "fd:" + std::to_string(pipeEnds[1]);
  auto endpoint = MakeEndpoint(ParseSerialSetting(1, value), nullptr);
  ASSERT_EQ(endpoint->Open(), "");
  EXPECT_EQ(endpoint->Send(Bytes("bye")), 3u);
  EXPECT_FALSE(endpoint->Carrier());
}

TEST(Endpoints, SocketsAndPipesTakeLargerHandOversThanTerminals) {
  SocketCaller socket;
  // The endpoint gets a duplicate, so its descriptor is separate from the one the socket pair
  // holds.
  auto overSocket = MakeEndpoint(
      ParseSerialSetting(1, "fd:" + std::to_string(dup(socket.ends[0])) + ",telnet"), nullptr);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  auto overPipe = MakeEndpoint(ParseSerialSetting(1, "fd:" + std::to_string(pipeEnds[1])), nullptr);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto overPty = MakeEndpoint(ParseSerialSetting(1, "fd:" + std::to_string(slave)), nullptr);
  // The same terminal is opened a second time by its path, so the device kind is measured next to
  // the descriptor kind.
  auto device = MakeEndpoint(ParseSerialSetting(1, std::string(ttyname(slave))), nullptr);
  for (auto* endpoint : {overSocket.get(), overPipe.get(), overPty.get(), device.get()})
    ASSERT_EQ(endpoint->Open(), "");
  EXPECT_EQ(overSocket->HandOverSize(), FdEndpoint::StreamHandOver) << "through the telnet filter";
  EXPECT_EQ(overPipe->HandOverSize(), FdEndpoint::StreamHandOver);
  EXPECT_EQ(overPty->HandOverSize(), SerialBatchSize) << "a terminal's output queue is short";
  EXPECT_EQ(device->HandOverSize(), SerialBatchSize);
  // The terminal endpoints go before the master is closed, while the terminal can still take back
  // its settings.
  overPty.reset();
  device.reset();
  ::close(master);
  ::close(pipeEnds[0]);
}

TEST(Endpoints, OpenFailuresSayWhy) {
  struct {
    const char* value;
    const char* reason;
  } cases[] = {
      {"/nonexistent/ttyS9", "No such file or directory"},
      {"fd:987", "Bad file descriptor"},
      {"connect:127.0.0.1:1", "Connection refused"},
      {"stdio,bogus", "unknown option 'bogus'"},
  };
  for (auto c : cases) {
    auto endpoint = MakeEndpoint(ParseSerialSetting(1, std::string(c.value)), nullptr);
    // Only the reason is searched for, so the text round it is free to change. The last row shows
    // that a setting the parser refused still yields an endpoint, whose Open returns the parser's
    // error.
    EXPECT_NE(endpoint->Open().find(c.reason), std::string::npos) << c.value;
  }
}

// A handle the host never passed is refused even when the door has that number open itself
// (a pipe of its own made after the start): it is not the caller's line.
TEST(Endpoints, ADescriptorTheProcessDidNotInheritIsNoLine) {
  int given[2];
  ASSERT_EQ(::pipe(given), 0);
  // The order decides the result: the first pipe exists when the open descriptors are noted, the
  // second is made afterwards.
  NoteInheritedDescriptors();
  int own[2];
  ASSERT_EQ(::pipe(own), 0);
  const std::string ownHandle = "fd:" + std::to_string(own[0]);
  const std::string refused = MakeEndpoint(ParseSerialSetting(1, ownHandle), nullptr)->Open();
  // The descriptor is open, yet the refusal reads the same as for a number that is closed.
  EXPECT_EQ(refused, "descriptor " + std::to_string(own[0]) + ": Bad file descriptor");
  auto inherited = MakeEndpoint(ParseSerialSetting(1, "fd:" + std::to_string(given[0])), nullptr);
  EXPECT_EQ(inherited->Open(), "") << "a descriptor open at the start is taken";
  // The noted set outlasts this test's endpoints, and other tests here pass descriptors they have
  // only just made, so it must be dropped again. The loop below leaves out given[0], which the
  // endpoint was given.
  ForgetInheritedDescriptors();
  for (int fd : {own[0], own[1], given[1]}) ::close(fd);
}

// The door's own descriptors are moved out of the numbers hosts pass.
TEST(Endpoints, TheDoorsOwnDescriptorsSitAboveTheHostsRange) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The call closes the number passed in, so from here on only the returned one may be used or
  // closed.
  const int moved = AboveHostDescriptors(fds[0]);
  EXPECT_GE(moved, OwnDescriptorBase);
  EXPECT_LT(fcntl(fds[0], F_GETFD), 0) << "the old number is closed";
  // pipe() sets no close-on-exec flag, so the flag found here was put on by the move.
  EXPECT_NE(fcntl(moved, F_GETFD) & FD_CLOEXEC, 0);
  ::close(moved);
  ::close(fds[1]);
}

TEST(Endpoints, AListenerAcceptsOneCallerAndGivesUpWhenTheDoorIsEnded) {
  const std::string port = std::to_string(FreeLoopbackPort());
  // The callback says that the door has been ended, so Open stops waiting for a caller and returns
  // a reason.
  auto waiting = MakeEndpoint(ParseSerialSetting(1, "tcp:127.0.0.1:" + port), [] { return true; });
  EXPECT_NE(waiting->Open().find("no caller"), std::string::npos);

  // The same port is used again while the first endpoint still exists, so giving up has to free
  // it.
  auto door = MakeEndpoint(ParseSerialSetting(1, "tcp:127.0.0.1:" + port), nullptr);
  std::string doorOpen = "not yet";
  // Open blocks until a caller connects, so it needs a thread of its own. doorOpen is read only
  // after the join, which keeps the two threads from touching it at once.
  std::thread accepting([&] { doorOpen = door->Open(); });
  std::unique_ptr<HostEndpoint> caller;
  std::string callerOpen;
  // A connection is refused until the other thread listens. A hundred tries, 20 ms apart, allow it
  // about two seconds, each with a fresh endpoint.
  for (int attempt = 0; attempt < 100; ++attempt) {  // until the door listens
    caller = MakeEndpoint(ParseSerialSetting(1, "connect:127.0.0.1:" + port), nullptr);
    callerOpen = caller->Open();
    if (callerOpen.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The join must come before the assertions: one that failed and returned early would destroy a
  // running thread object, and that ends the whole program.
  accepting.join();
  ASSERT_EQ(callerOpen, "");
  ASSERT_EQ(doorOpen, "");
  // The listener speaks telnet: its first words are the option offers.
  const std::string offers = Take(*caller);
  EXPECT_NE(offers.find("\xff\xfb\x01"), std::string::npos) << "WILL ECHO";
  EXPECT_NE(offers.find("\xff\xfb\x03"), std::string::npos) << "WILL SUPPRESS-GO-AHEAD";
  // DO BINARY ends in a NUL, so the length of 3 is given; a plain literal would be cut to two
  // bytes.
  EXPECT_NE(offers.find(std::string("\xff\xfd\x00", 3)), std::string::npos) << "DO BINARY";
}

TEST(TelnetFilter, RemovesAndDoublesIacAndLeavesEnterAsItCame) {
  SocketCaller caller;
  auto endpoint = caller.Endpoint(",telnet");
  // Emptying the line here keeps the offers out of what is read at the end of the test.
  caller.Read();  // the offers
  // The client's answers, a NUL after CR, an LF after CR, an escaped FFh and a command. The
  // Enters go on whole: the door's key reading takes each as one key.
  using namespace std::string_literals;
  // The s suffix keeps the NULs in the strings. The literals are broken before a and d because a
  // hex escape would swallow those letters as further digits. The first CR and its NUL go out in
  // separate writes.
  caller.Write(
      "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x00"
      "a\r"s);
  caller.Write(
      "\0b\r\nc\xff\xff\xff\xf1"
      "d"s);
  // The three answers and the command FFh F1h are gone and the doubled FFh is single again, while
  // the NUL and the LF after each CR remain.
  EXPECT_EQ(Take(*endpoint),
            "a\r\0b\r\nc\xff"
            "d"s);
  // The count is in the door's bytes, 3, although 4 go out on the wire. The check below searches
  // instead of comparing because telnet replies may come before the text.
  EXPECT_EQ(endpoint->Send(Bytes("x\xffy")), 3u);
  EXPECT_NE(caller.Read().find("x\xff\xffy"), std::string::npos);
}

TEST(Utf8Filter, CodePage437OutAndUtf8In) {
  SocketCaller caller;
  auto endpoint = caller.Endpoint(",utf8");
  // Ten code page bytes are taken: four of the escape sequence, three corners, CR, LF and BEL. On
  // the wire they become 16, as each box character needs three bytes in UTF-8.
  EXPECT_EQ(endpoint->Send(Bytes("\x1b[0m\xc9\xcd\xbb\r\n\x07")), 10u);
  EXPECT_EQ(caller.Read(), "\x1b[0m\u2554\u2550\u2557\r\n\x07")
      << "box corners as UTF-8; escape, CR, LF and BEL stay controls";
  // é is 82h; ╬ is CEh; a snowman has no CP437 glyph; a lone continuation byte is bad.
  caller.Write("\xc3");  // split across reads
  // C3h alone is half a character: the filter has to hold it until A9h arrives with the next
  // write.
  Take(*endpoint);
  caller.Write("\xa9\xe2\x95\xac\xe2\x98\x83\x80z");
  // Traced: C3h A9h gives 82h, E2h 95h ACh gives CEh, the three snowman bytes give a single
  // question mark, the stray 80h gives another, and z passes.
  EXPECT_EQ(Take(*endpoint), "\x82\xce??z");
}

TEST(Filters, WhatATakeLeavesStillWakesTheDoor) {
  // The idle wait sleeps on the descriptor: bytes a filter read but did not hand on would
  // wait, unseen, for the next timer.
  for (const char* options : {",utf8", ",telnet", ",telnet,utf8"}) {
    SocketCaller caller;
    auto endpoint = caller.Endpoint(options);
    // 400 bytes are more than the 256 the buffer holds, so one Receive cannot take them all.
    caller.Write(std::string(400, 'a'));
    std::uint8_t buffer[256];
    pollfd poll{endpoint->WaitFd(), POLLIN, 0};
    ASSERT_GT(::poll(&poll, 1, 1000), 0) << options;
    const std::size_t first = endpoint->Receive(buffer);
    ASSERT_GT(first, 200u) << options;
    // The poll does not wait. It succeeds only if the remaining bytes are still unread in the
    // descriptor, not moved into a buffer inside the filter.
    EXPECT_GT(::poll(&poll, 1, 0), 0) << options << ": the rest still shows as input";
    EXPECT_EQ(Take(*endpoint), std::string(400 - first, 'a')) << options;
  }
}

TEST(StdioEndpoint, ACallerTerminalIsRawWhileOpenAndGivenBackAfter) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  const int savedIn = dup(STDIN_FILENO), savedOut = dup(STDOUT_FILENO);
  // dup2 below makes standard input share the slave's open file, so these flags can be compared
  // with those read later through STDIN_FILENO.
  const int flagsBefore = fcntl(slave, F_GETFL);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  termios during{};
  int flagsDuring = 0;
  {
    auto endpoint = MakeEndpoint(ParseSerialSetting(1, "stdio"), nullptr);
    EXPECT_EQ(endpoint->Open(), "");
    tcgetattr(slave, &during);
    flagsDuring = fcntl(STDIN_FILENO, F_GETFL);
  }
  termios after{};
  tcgetattr(slave, &after);
  const int flagsAfter = fcntl(STDIN_FILENO, F_GETFL);
  // The test program's own input and output come back before the results are compared, so the
  // messages of the checks below do not end up in the pseudo-terminal.
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  ::close(savedIn);
  ::close(savedOut);
  ::close(master);
  ::close(slave);

  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_NE(flagsDuring & O_NONBLOCK, 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(flagsAfter, flagsBefore) << "the BBS gets its descriptor back as it was";
}

TEST(DeviceEndpoint, ATerminalDeviceIsRawWithoutHangupOnClose) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string path = ttyname(slave);
  auto endpoint = MakeEndpoint(ParseSerialSetting(1, path), nullptr);
  ASSERT_EQ(endpoint->Open(), "");
  endpoint->SetLine({9600, 8, 'N', 1});
  termios now{};
  // The endpoint opened the device by its path, but the settings belong to the terminal, so the
  // test's own descriptor sees them.
  tcgetattr(slave, &now);
  EXPECT_EQ(cfgetospeed(&now), B9600);
  EXPECT_EQ(now.c_cflag & HUPCL, 0u) << "closing must leave DTR up";
  // CSIZE covers a field of several bits, so the masked value is compared with CS8 as a whole.
  EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(now.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_TRUE(endpoint->Carrier()) << "a pty has no modem lines: counted as carrier";
  EXPECT_EQ(endpoint->Send(Bytes("ok")), 2u);
  char got[2];
  EXPECT_EQ(::read(master, got, 2), 2);
  endpoint.reset();
  ::close(master);
  ::close(slave);
}

TEST(DeviceEndpoint, ADeviceThatHangsUpIsCarrierLoss) {
  // Closing a pty's master hangs the device up, as pulling a USB adapter does: reads then
  // give end of file and the modem-line ioctl fails, where a live raw device gives EAGAIN.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto endpoint = MakeEndpoint(ParseSerialSetting(1, ttyname(slave)), nullptr);
  ASSERT_EQ(endpoint->Open(), "");
  std::uint8_t buffer[16];
  // A live line with nothing to read and a line that has hung up both return 0 here; only Carrier
  // and WaitFd tell them apart.
  EXPECT_EQ(endpoint->Receive(buffer), 0u);
  EXPECT_TRUE(endpoint->Carrier()) << "nothing to read is not a hangup";
  ::close(master);
  ::close(slave);
  // This read is what meets the end of file, so it comes before the checks on WaitFd and Carrier.
  EXPECT_EQ(endpoint->Receive(buffer), 0u);
  EXPECT_EQ(endpoint->WaitFd(), -1) << "a hung-up device would wake every idle wait at once";
  EXPECT_FALSE(endpoint->Carrier());
  EXPECT_EQ(endpoint->Send(Bytes("bye")), 3u) << "dropped at once";
}

}  // namespace

TEST(SerialLines, TheDropFilesLineStandsInOnlyForAPortWithoutASetting) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string named;  // what COM1 is named after the drop file assigned "fd:9"
  };
  const Case cases[] = {
      {"no setting: the drop file's line", {}, "fd:9"},
      {"the sysop's setting wins",
       {{"SKARNV_COM1", "connect:127.0.0.1:2323"}},
       "connect:127.0.0.1:2323"},
      {"an empty setting is none", {{"SKARNV_COM1", ""}}, "fd:9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcBus bus;
    bool told = false;
    SerialLines lines(bus,
                      [&c](const std::string& name) -> std::optional<std::string> {
                        auto found = c.environment.find(name);
                        if (found == c.environment.end()) return std::nullopt;
                        return found->second;
                      },
                      {[] { return HostEvent::None; }, [&told] { told = true; }, {}});
    EXPECT_EQ(lines.Name(2), "/dev/ttyS1") << "COM2 keeps its default";
    lines.Assign(1, "fd:9");
    EXPECT_EQ(lines.Name(1), c.named);
    // A line on descriptor 9 is not standard I/O, and neither is the connection from the sysop's
    // setting, so the callback has to stay silent in every row.
    EXPECT_FALSE(told);
    lines.Assign(2, "stdio");
    EXPECT_EQ(lines.Name(2), "stdio");
    EXPECT_TRUE(told) << "the machine hears that the caller is on standard I/O";
  }
}

TEST(SerialLines, ASocketLineIsHandedLargerBatches) {
  for (const bool socket : {true, false}) {
    SCOPED_TRACE(socket ? "socket" : "pseudo-terminal");
    int caller = -1, door = -1;
    if (socket) {
      int ends[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
      door = ends[0];
      caller = ends[1];
    } else {
      // The test reads from the master side and the door writes to the slave side.
      ASSERT_EQ(openpty(&caller, &door, nullptr, nullptr, nullptr), 0);
    }
    const std::string setting = "fd:" + std::to_string(door);
    PcBus bus;
    {
      // The inner block destroys the lines before the caller's end is closed below.
      SerialLines lines(bus,
                        [&setting](const std::string& name) -> std::optional<std::string> {
                          if (name == SerialSettingName(1)) return setting;
                          return std::nullopt;
                        },
                        {[] { return HostEvent::None; }, {}, {}});
      // 3FCh is COM1's modem control register, 3F8h + 4; 0Bh sets DTR, RTS and OUT2.
      bus.Out(0x3FC, 0x0B);  // DTR up: the line opens
      const std::string text(10000, 'x');
      const auto bytes = Bytes(text);
      // OutRun returns how many bytes it took, so the loop offers the rest again until all 10000
      // are in.
      for (std::size_t at = 0; at < bytes.size();) at += bus.OutRun(0x3F8, bytes.subspan(at));
      std::string got;
      char buffer[16384];
      pollfd poll{caller, POLLIN, 0};
      while (::poll(&poll, 1, 20) > 0) {
        const ssize_t n = ::read(caller, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
      }
      // A terminal gets full batches of 4096 at once; a socket's batch is not full yet.
      EXPECT_EQ(got.size(), socket ? 0u : 2 * SerialBatchSize);
    }
    ::close(caller);
  }
}
