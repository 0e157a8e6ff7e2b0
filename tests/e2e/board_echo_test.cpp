// Boards sharing their lists through an FTN echo on the real mailer and tosser (binkd and
// crashmail from Debian) on the loopback: board A and board C each link to the hub B, whose
// binkd listens on a port of the test's own; each board is a door directory with its own
// mailer and tosser configuration. Entries typed at A's door reach B and, forwarded by B's
// tosser, C; what a stranger sends changes none of B's own entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/entry_file.h"
#include "tests/support/door_run.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_machine.h"
#include "tests/support/registry_fixture.h"
#include "tools/list/share_body.h"
#include "tools/list/share_ftn.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view Binkd = "/usr/sbin/binkd";
constexpr std::string_view Crashmail = "/usr/bin/crashmail";
constexpr std::string_view AreaTag = "SKARNVIK.BOARDS";

struct Ran {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs a program to its end (at most 30 s) in a directory, its output collected.
Ran RunProgram(const std::vector<std::string>& argv, const fs::path& directory) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  Ran ran;
  const auto until = std::chrono::steady_clock::now() + 30s;
  char buffer[4096];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (std::chrono::steady_clock::now() > until) {
      kill(child, SIGKILL);
      ran.output += "\n(killed after 30 s)";
      break;
    }
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    ran.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<EntryRecord> Entries(const fs::path& door) {
  const std::string bytes = ReadFile(door / "SKARNV.DAT");
  std::vector<EntryRecord> entries;
  for (std::size_t at = 0; at + EntryRecordSize <= bytes.size(); at += EntryRecordSize)
    entries.push_back(DecodeEntry(std::span<const std::uint8_t, EntryRecordSize>(
        reinterpret_cast<const std::uint8_t*>(bytes.data() + at), EntryRecordSize)));
  return entries;
}

void WriteEntries(const fs::path& door, const std::vector<EntryRecord>& entries) {
  std::string bytes;
  for (const EntryRecord& entry : entries) {
    const EntryBytes record = EncodeEntry(entry);
    bytes.append(record.begin(), record.end());
  }
  WriteFile(door / "SKARNV.DAT", bytes);
}

// The messages of a *.MSG area, the tosser's 1.msg left out.
int MessageCount(const fs::path& area) {
  int count = 0;
  for (const auto& item : fs::directory_iterator(area)) {
    const std::string name = item.path().filename().string();
    count += name.ends_with(".msg") && name != "1.msg";
  }
  return count;
}

// Waits (at most 20 s, looking every 20 ms) until done() holds.
template <typename Condition>
bool Eventually(Condition done) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Every occurrence of what replaced by with.
std::string Replaced(std::string text, std::string_view what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.replace(at, what.size(), with), at += with.size();
  return text;
}

// One board: a door directory, and the mailer's and tosser's folders and configurations as
// examples/ftn/ lays them out under /srv/ftn (the echo's *.MSG area in msg/skarnvik.boards).
// The boards behind the hub run the shipped configurations themselves, with their folder,
// address and the hub's port put in.
struct Board {
  std::string name, sysop, address;
  fs::path root;
  std::vector<std::string> links;  // the nodes it exchanges the echo with

  fs::path Door() const { return root / "door"; }
  fs::path Area() const { return root / "msg" / "skarnvik.boards"; }

  void Create(int hubPort, const std::string& hub) {
    for (const char* dir : {"door", "msg/skarnvik.boards", "msg/bad", "inbound", "inbound.tmp",
                            "outbound", "tmp", "packets", "toss"})
      fs::create_directories(root / dir);
    WriteFile(Door() / "SKARNV.CFG", "GAP\r\n.\r\n" + name + "\r\n" + sysop +
                                         "\r\n0\r\nA text setting\r\n10\r\n100\r\nY\r\nN\r\n");
    WriteFile(Door() / "DOOR.SYS", DoorSysText(true, "19200"));
    const fs::path examples = fs::path(SKARNVIK_SOURCE_DIR) / "examples" / "ftn";
    std::string prefs = ReadFile(examples / "crashmail.prefs");
    std::string binkd = ReadFile(examples / "binkd.conf");
    prefs = Replaced(prefs, "2:9/1", address);
    binkd = Replaced(binkd, "2:9/1", address);
    if (address == hub) {
      // The hub's own: the same lines with a NODE, an EXPORT and a binkd node for each link,
      // listening on the loopback.
      std::string nodes, exports = "EXPORT", binkdNodes;
      for (const std::string& link : links) {
        nodes += "NODE " + link + " \"\" \"\"\n";
        exports += " " + link;
        binkdNodes += "node " + link + "@fidonet - sessionpw\n";
      }
      prefs = Replaced(prefs, "NODE 2:9/2 \"\" \"\"\n", nodes);
      prefs = Replaced(prefs, "EXPORT 2:9/2", exports);
      binkd = Replaced(binkd, "node 2:9/2@fidonet hub.example.org:24555 sessionpw\n", binkdNodes);
      binkd = Replaced(binkd, "iport 24555",
                       "iport " + std::to_string(hubPort) + "\nbindaddr 127.0.0.1");
    } else {
      binkd = Replaced(binkd, "hub.example.org:24555", "127.0.0.1:" + std::to_string(hubPort));
    }
    WriteFile(root / "crashmail.prefs", Replaced(prefs, "/srv/ftn", root.string()));
    WriteFile(root / "binkd.conf", Replaced(binkd, "/srv/ftn", root.string()));
  }

  Ran Tosser(const std::vector<std::string>& words) const {
    std::vector<std::string> argv = {std::string(Crashmail), "SETTINGS",
                                     (root / "crashmail.prefs").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunProgram(argv, root);
  }
  // One session with the hub: what waits for either side goes across.
  Ran Poll(const std::string& hub) const {
    return RunProgram({std::string(Binkd), "-p", "-P", hub, (root / "binkd.conf").string()}, root);
  }
  Ran List(std::vector<std::string> words) const {
    words.insert(words.begin(), std::string(SKARNVIK_BINARY_DIR) + "/skarnvik-list");
    words.push_back("--dir");
    words.push_back(Door().string());
    return RunProgram(words, root);
  }
  Ran Post(bool toss) const {
    if (toss)
      return List({"share", "post", "--origin", address, "--toss-dir", (root / "toss").string(),
                   "--area", std::string(AreaTag)});
    return List({"share", "post", "--origin", address, "--area-dir", Area().string()});
  }
  Ran Read() const {
    return List({"share", "read", "--origin", address, "--area-dir", Area().string(), "--apply"});
  }
};

class BoardEcho : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(Binkd) && fs::exists(Crashmail))
        << "the board echo test runs Debian's binkd and crashmail: apt-get install binkd crashmail";
    port_ = FreeLoopbackPort();
    a_ = {"Board A", "Sysop A", "2:9/1", dir_.Path() / "a", {"2:9/2"}};
    b_ = {"Board B", "Sysop B", "2:9/2", dir_.Path() / "b", {"2:9/1", "2:9/3"}};
    c_ = {"Board C", "Sysop C", "2:9/3", dir_.Path() / "c", {"2:9/2"}};
    for (Board* board : {&a_, &b_, &c_}) board->Create(port_, b_.address);
    hub_ = fork();
    if (hub_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      execl(Binkd.data(), Binkd.data(), "-s", (b_.root / "binkd.conf").c_str(), nullptr);
      _exit(127);
    }
    // The hub is ready once its binkd logs that it listens.
    ASSERT_TRUE(Eventually([&] {
      return ReadFile(b_.root / "binkd.log").find("servmgr listen") != std::string::npos;
    })) << ReadFile(b_.root / "binkd.log");
  }

  void TearDown() override {
    if (hub_ > 0) {
      kill(hub_, SIGTERM);
      if (!Eventually([&] { return waitpid(hub_, nullptr, WNOHANG) == hub_; })) {
        kill(hub_, SIGKILL);
        waitpid(hub_, nullptr, 0);
      }
    }
  }

  // A's (or another board's) caller at the door: the built door with a scripted caller.
  void AtTheDoor(const Board& board,
                 const std::vector<std::pair<std::string, std::string>>& steps) {
    DoorRun door;
    ASSERT_TRUE(door.Start({.arguments = {"SKARNV.CFG"},
                            .directory = board.Door(),
                            .caller = CallerLine::Descriptor}));
    ASSERT_TRUE(door.WaitFor(Side::Caller, "Your choice"));
    for (const auto& [keys, then] : steps) {
      door.Type(Side::Caller, keys);
      ASSERT_TRUE(door.WaitFor(Side::Caller, then)) << "after " << keys;
    }
    door.Type(Side::Caller, "q");
    EXPECT_EQ(door.WaitForExit(), 0);
  }

  // A's post carried to B, tossed there and read into B's list; returns B's read.
  Ran CarryToB(bool toss) {
    const int before = MessageCount(b_.Area());
    const Ran post = a_.Post(toss);
    EXPECT_EQ(post.status, 0) << post.output;
    const Ran export_ = toss ? a_.Tosser({"TOSSDIR", (a_.root / "toss").string(), "NOSECURITY"})
                             : a_.Tosser({"SCAN"});
    EXPECT_EQ(export_.status, 0) << export_.output;
    const Ran poll = a_.Poll(b_.address);
    EXPECT_EQ(poll.status, 0) << poll.output;
    EXPECT_TRUE(Eventually([&] { return MessageCount(b_.Area()) > before; }))
        << ReadFile(b_.root / "binkd.log") << ReadFile(b_.root / "crashmail.log");
    const Ran read = b_.Read();
    EXPECT_EQ(read.status, 0) << read.output;
    return read;
  }

  // What B's tosser forwarded, fetched by C, tossed there and read into C's list.
  Ran CarryToC() {
    const int before = MessageCount(c_.Area());
    // B's tosser has written C's packet once the flow file names it.
    EXPECT_TRUE(Eventually([&] {
      return ReadFile(b_.root / "outbound" / "00090003.flo").find(".pkt") != std::string::npos;
    })) << ReadFile(b_.root / "crashmail.log");
    const Ran poll = c_.Poll(b_.address);
    EXPECT_EQ(poll.status, 0) << poll.output;
    EXPECT_TRUE(Eventually([&] { return MessageCount(c_.Area()) > before; }))
        << ReadFile(c_.root / "binkd.log") << ReadFile(c_.root / "crashmail.log");
    const Ran read = c_.Read();
    EXPECT_EQ(read.status, 0) << read.output;
    return read;
  }

  TemporaryDirectory dir_;
  int port_ = 0;
  Board a_, b_, c_;
  pid_t hub_ = -1;
};

TEST_F(BoardEcho, EntriesTypedAtOneDoorReachTheOtherBoardsThroughTheHub) {
  // A's caller adds a board at the door.
  AtTheDoor(a_, {{"e", "Name of the BBS"},
                 {"Anchor BBS\r", "phone number"},
                 {"5551234567\r", "top connection speed"},
                 {"33600\r", "Three lines"},
                 {"Door games\r\r\r", "Save this board"},
                 {"y", "Done."}});
  ASSERT_EQ(Entries(a_.Door()).size(), 1u);

  const Ran read = CarryToB(false);
  EXPECT_NE(read.output.find("added \"Anchor BBS\" (2:9/1#1) from 2:9/1"), std::string::npos)
      << read.output;
  ASSERT_EQ(Entries(b_.Door()).size(), 1u);
  EXPECT_EQ(Entries(b_.Door())[0].OwnerName, "Board A");
  // B's caller lists it at B's door.
  {
    DoorRun door;
    ASSERT_TRUE(door.Start(
        {.arguments = {"SKARNV.CFG"}, .directory = b_.Door(), .caller = CallerLine::Descriptor}));
    ASSERT_TRUE(door.WaitFor(Side::Caller, "Your choice"));
    door.Type(Side::Caller, "r");
    ASSERT_TRUE(door.WaitFor(Side::Caller, "Continue the list"));
    EXPECT_NE(door.Screen(Side::Caller).Text(23).find("BBS Name    : Anchor BBS"),
              std::string::npos)
        << door.Screen(Side::Caller).Text(23);
    EXPECT_NE(door.Screen(Side::Caller).Text(23).find("Added By    : Board A"), std::string::npos);
    door.Type(Side::Caller, "n");
    ASSERT_TRUE(door.WaitFor(Side::Caller, "Your choice"));
    door.Type(Side::Caller, "q");
    EXPECT_EQ(door.WaitForExit(), 0);
  }
  // The third board, behind the hub, gets it from the hub's tosser.
  const Ran readC = CarryToC();
  EXPECT_NE(readC.output.find("added \"Anchor BBS\""), std::string::npos) << readC.output;
  ASSERT_EQ(Entries(c_.Door()).size(), 1u);
  EXPECT_EQ(Entries(c_.Door())[0].Answer1, "Anchor BBS");

  // Posted again and read again: nothing changes.
  const std::string atB = ReadFile(b_.Door() / "SKARNV.DAT");
  EXPECT_NE(a_.Post(false).output.find("Nothing to post"), std::string::npos);
  const Ran again = b_.Read();
  EXPECT_NE(again.output.find("0 added, 0 updated, 0 deleted"), std::string::npos) << again.output;
  // The same message once more in the area (a tosser's dupe let through): read before.
  fs::copy_file(b_.Area() / "2.msg", b_.Area() / "90.msg");
  const Ran dupe = b_.Read();
  EXPECT_NE(dupe.output.find("0 skipped, 2 read before"), std::string::npos) << dupe.output;
  EXPECT_EQ(ReadFile(b_.Door() / "SKARNV.DAT"), atB);

  // An update on A (the sysop's tools changed the entry) travels as a packet this time.
  std::vector<EntryRecord> entries = Entries(a_.Door());
  entries[0].Answer2 = "115200";
  WriteEntries(a_.Door(), entries);
  const Ran update = CarryToB(true);
  EXPECT_NE(update.output.find("updated \"Anchor BBS\""), std::string::npos) << update.output;
  EXPECT_EQ(Entries(b_.Door())[0].Answer2, "115200");
  EXPECT_NE(CarryToC().output.find("updated \"Anchor BBS\""), std::string::npos);
  EXPECT_EQ(Entries(c_.Door())[0].Answer2, "115200");

  // A's caller deletes the entry at the door; the deletion reaches B and C.
  AtTheDoor(a_, {{"d", "Number of the entry"}, {"1\r", "Delete this entry"}, {"y", "Done."}});
  ASSERT_TRUE(Entries(a_.Door()).empty());
  const Ran deletion = CarryToB(false);
  EXPECT_NE(deletion.output.find("deleted \"Anchor BBS\""), std::string::npos) << deletion.output;
  EXPECT_TRUE(Entries(b_.Door()).empty());
  EXPECT_NE(CarryToC().output.find("deleted"), std::string::npos);
  EXPECT_TRUE(Entries(c_.Door()).empty());
}

// A message of a stranger, with B's address.
FtnMessage Stranger(const std::string& msgid, const std::string& origin,
                    const std::vector<std::string>& lines) {
  EchoBody body;
  body.area = std::string(AreaTag);
  body.kludges = {{"MSGID", msgid}};
  body.lines = lines;
  body.tearLine = "evil";
  body.originText = origin.substr(0, origin.find(" ("));
  body.originAddress =
      ParseFtnAddress(origin.substr(origin.find('(') + 1, origin.size() - origin.find('(') - 2));
  FtnMessage m;
  m.fromName = "Stranger";
  m.toName = "All";
  m.subject = "Board";
  m.dateTime = "25 Dec 26  08:40:00";
  m.from = *body.originAddress;
  m.to = {2, 9, 2, 0};
  m.body = JoinEchoBody(body);
  return m;
}

TEST_F(BoardEcho, AStrangersMessagesChangeNoneOfTheBoardsOwnEntries) {
  // B's own list: an entry of the sysop's and one of a caller's, posted so that they have ids.
  const std::vector<EntryRecord> own = {
      Entry("Sysop B", "Hub Central", "telnet://hub.example.org:23", "33600", "The hub"),
      Entry("Bea Caller", "Bea's Board", "555-765-4321", "9600", "Bea's own")};
  WriteEntries(b_.Door(), own);
  ASSERT_EQ(b_.Post(false).status, 0);
  const std::string bytes = ReadFile(b_.Door() / "SKARNV.DAT");

  const std::string overlong(400, 'X');
  const std::string controls = "\x1b[2J\x07\x08\x7f";
  const std::vector<FtnMessage> messages = {
      // A forgery of B itself: B's address, B's name, B's ids.
      Stranger("2:9/2 deadbeef", "Board B (2:9/2)",
               {"Format: skarnvik-board 1", "Id: 2:9/2#1", "Updated: 2099-01-01T00:00:00Z",
                "Deleted: yes"}),
      Stranger("2:9/2 deadbeee", "Board B (2:9/2)",
               {"Format: skarnvik-board 1", "Id: 2:9/2#2", "Updated: 2099-01-01T00:00:00Z",
                "Name: " + controls + overlong, "Address: 555-765-4321", "Speed: " + overlong}),
      // Another address, aiming at B's ids and at the caller's board by its address.
      Stranger("2:9/66 1", "Stranger (2:9/66)",
               {"Format: skarnvik-board 1", "Id: 2:9/2#2", "Updated: 2099-01-01T00:00:00Z",
                "Name: pwned", "Address: 555-765-4321"}),
      Stranger("2:9/66 2", "Stranger (2:9/66)",
               {"Format: skarnvik-board 1", "Id: 2:9/66#1", "Updated: 2099-01-01T00:00:00Z",
                "Name: " + controls + overlong, "Address: telnet://HUB.example.org",
                "About1: " + controls + overlong}),
      Stranger("2:9/66 3", "Stranger (2:9/66)",
               {"Format: skarnvik-board 1", "Id: 2:9/66#2", "Updated: 2099-01-01T00:00:00Z",
                "Deleted: yes", "Address: 555-765-4321"}),
      // A board of the stranger's own is taken in, cleaned and cut, as that board's.
      Stranger("2:9/66 4", "Stranger\x1b[5m (2:9/66)",
               {"Format: skarnvik-board 1", "Id: 2:9/66#3", "Updated: 2099-01-01T00:00:00Z",
                "Name: " + controls + overlong, "Address: telnet://stranger.example.org",
                "About1: " + controls + overlong, "Speed: " + overlong}),
  };
  fs::create_directories(b_.root / "stranger");
  WriteFile(b_.root / "stranger" / "0000beef.pkt",
            EncodePacket({{2, 9, 66, 0}, {2, 9, 2, 0}, 2026, 12, 25, 8, 40, 0, ""}, messages));
  const Ran toss = b_.Tosser({"TOSSDIR", (b_.root / "stranger").string(), "NOSECURITY"});
  ASSERT_EQ(toss.status, 0) << toss.output;
  ASSERT_TRUE(Eventually([&] { return MessageCount(b_.Area()) >= 2 + 6; }))
      << ReadFile(b_.root / "crashmail.log");

  const Ran read = b_.Read();
  EXPECT_EQ(read.status, 0) << read.output;
  EXPECT_NE(read.output.find("1 added, 0 updated, 0 deleted, 0 unchanged, 5 skipped"),
            std::string::npos)
      << read.output;
  const std::vector<EntryRecord> after = Entries(b_.Door());
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(ReadFile(b_.Door() / "SKARNV.DAT").substr(0, bytes.size()), bytes);
  EXPECT_EQ(after[2].OwnerName, "Stranger[5m");
  EXPECT_EQ(after[2].Answer1, "[2J" + std::string(47, 'X'));
  EXPECT_EQ(after[2].Answer2, std::string(15, 'X'));
  EXPECT_EQ(after[2].Answer3, "[2J" + std::string(59, 'X'));
  const Ran again = b_.Read();
  EXPECT_NE(again.output.find("0 added, 0 updated, 0 deleted, 0 unchanged, 0 skipped"),
            std::string::npos)
      << again.output;
}

}  // namespace
