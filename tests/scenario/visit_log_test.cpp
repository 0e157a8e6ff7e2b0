// The system log's two lines for every visit: the start with node, caller, speed and line,
// and the end with its reason, for each way a visit can end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/door_visit.h"
#include "tests/support/fake_line.h"

namespace {

// Runs one visit per way of ending and compares the system log with the exact lines expected. The
// table gives each case a step that prepares the visit, the door's parameters and the expected
// log. The loop writes a common drop file and builds a caller's line, lets the case change either,
// and then runs the door. A last test takes the line from the drop file instead and checks how the
// start names it.
const std::string RemoteStart =
    "visit started on node 3: caller 'Ada Lovelace', 2400 bps, COM1 on 'fake'";
const std::string LocalStart = "visit started on node 1: caller 'Grace Hopper', local";

struct EndCase {
  std::string name;
  bool remote;
  // Called after the default DOOR.SYS is written and before the run, so it may overwrite files,
  // queue keys or plan faults.
  std::function<void(DoorVisit&, FakeEndpoint&)> arrange;
  std::vector<std::string> parameters;
  std::vector<std::string> lines;
};

// Joins the clock's arrivals: it asks to be woken at the given time, sets the event, and then
// answers nullopt so that the wait is not woken again for the same event.
void RaiseAt(DoorVisit& visit, std::chrono::milliseconds at, HostEvent event) {
  visit.machine.clock.wait.JoinArrivals([&visit, at, event]() -> std::optional<Deadline> {
    if (visit.machine.clock.now < at) return at;
    if (visit.machine.host.event == event) return std::nullopt;
    visit.machine.host.event = event;
    return visit.machine.clock.now;
  });
}

TEST(VisitLog, StartAndEndWithTheReason) {
  const EndCase cases[] = {
      {"the caller quits",
       true,
       [](DoorVisit&, FakeEndpoint& caller) { caller.TypeAt(5s, "q"); },
       {"SKARNV.CFG"},
       {RemoteStart, "visit ended on node 3: the caller quit"}},
      {"carrier lost",
       true,
       [](DoorVisit&, FakeEndpoint& caller) { caller.HangUpAt(20s); },
       {"SKARNV.CFG"},
       {RemoteStart, "visit ended on node 3: carrier lost"}},
      {"SIGHUP",
       true,
       [](DoorVisit& v, FakeEndpoint&) { RaiseAt(v, 20s, HostEvent::SysopHangup); },
       {"SKARNV.CFG"},
       {RemoteStart, "visit ended on node 3: SIGHUP"}},
      {"SIGTERM",
       true,
       [](DoorVisit& v, FakeEndpoint&) { RaiseAt(v, 20s, HostEvent::Terminate); },
       {"SKARNV.CFG"},
       {RemoteStart, "visit ended on node 3: SIGTERM"}},
      {"time expired",
       true,
       [](DoorVisit& v, FakeEndpoint&) {
         // This replaces the loop's DOOR.SYS, so entry 4 has to be given again to keep node 3 in
         // the expected lines. Entry 19 set to "0" leaves the caller no time.
         v.dir.Write("DOOR.SYS", DoorSysText(true, "2400", {{4, "3"}, {19, "0"}}));
       },
       {"SKARNV.CFG"},
       {RemoteStart, "visit ended on node 3: time expired"}},
      {"three quiet minutes",
       false,
       [](DoorVisit& v, FakeEndpoint&) { v.machine.keyboard.Type("Grace Hopper\r"); },
       {"SKARNV.CFG", "/L"},
       {LocalStart, "visit ended on node 1: inactivity"}},
      {"the sysop's F9",
       false,
       [](DoorVisit& v, FakeEndpoint&) {
         v.machine.keyboard.Type("Grace Hopper\r");
         // The key comes at 10 s, after the name has been typed, so the visit start is logged
         // before the end.
         v.machine.keyboard.Extended(ScanCodes::F9, 10s);
       },
       {"SKARNV.CFG", "/L"},
       {LocalStart, "visit ended on node 1: the sysop's F9"}},
      {"a start-up error, with its text and no visit start",
       true,
       [](DoorVisit& v, FakeEndpoint&) {
         // The directory is given in lower case, but the expected error shows it as NOWHERE,
         // joined to the file name with a backslash.
         v.dir.Write("SKARNV.CFG", "GAP\r\nnowhere\r\nB\r\nS\r\n0\r\n");
       },
       {"SKARNV.CFG"},
       {"start-up error: ERROR: NOWHERE\\DOOR.SYS not found!"}},
      {"an unreadable DOOR32.SYS names no node",
       true,
       [](DoorVisit& v, FakeEndpoint&) {
         v.dir.Write("SKARNV.CFG", ConfigText("DOOR32"));
         v.dir.Write("DOOR32.SYS", "2\n7\n115200\nBoard\n12\nAda Lovelace\nada\n50\n30\n1\n4\n");
         // The fault goes by count: the second read is the one that hits DOOR32.SYS. A further
         // read earlier in the start-up would move the fault to another file and break this case.
         v.machine.files.FailNth(FaultyFiles::Operation::Read, 2, DosErrors::AccessDenied);
       },
       {"SKARNV.CFG"},
       {"start-up error: ERROR reading from file: .\\DOOR32.SYS!"}},
      {"a run-time error, with its number",
       false,
       [](DoorVisit& v, FakeEndpoint&) {
         v.machine.keyboard.Type("Grace Hopper\r");
         // The third open is that of SKARNV.LOG, so another open before it would shift the fault.
         // The DOS error for denied access is number 5, hence "Runtime error 5".
         v.machine.files.FailNth(FaultyFiles::Operation::Open, 3, DosErrors::AccessDenied);
       },
       {"SKARNV.CFG", "/L"},
       {LocalStart,
        "visit ended on node 1: Runtime error 5: cannot open SKARNV.LOG: Permission denied"}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorVisit visit;
    visit.dir.Write("DOOR.SYS", DoorSysText(true, "2400", {{4, "3"}}));
    FakeLine line{visit.machine, 1};
    c.arrange(visit, line.caller);
    (void)visit.Run(c.parameters);
    // Comparing the whole list also catches a surplus line, a missing one and a wrong order.
    EXPECT_EQ(visit.machine.log.lines, c.lines) << visit.machine.console.output;
  }
}

TEST(VisitLog, TheDropFilesLineIsNamedInTheStart) {
  DoorVisit visit;
  visit.dir.Write("SKARNV.CFG", ConfigText("DOOR32"));
  // The 7 in the second line is the descriptor, expected below as "fd:7"; the 4 in the last line
  // is the node.
  visit.dir.Write("DOOR32.SYS", "2\n7\n115200\nBoard\n12\nAda Lovelace\nada\n50\n30\n1\n4\n");
  FakeLine line{visit.machine, 1};
  line.caller.TypeAt(5s, "q");
  EXPECT_EQ(visit.Run({"SKARNV.CFG"}), 0);
  EXPECT_EQ(line.caller.assigned, "fd:7");
  // Stops the test here when nothing was logged, since the next check reads element 0.
  ASSERT_FALSE(visit.machine.log.lines.empty());
  EXPECT_EQ(visit.machine.log.lines[0],
            "visit started on node 4: caller 'Ada Lovelace', 115200 bps, COM1 on 'fd:7'");
}

}  // namespace
