// The local screen of whole visits on the fake machine against checked-in golden screens (text
// and attributes): the menu after the logon, an add, a listing page, the credits, and the
// screen each end of the door leaves behind. Update with SKARNVIK_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/entry_file.h"
#include "base/build_info.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_line.h"
#include "tests/support/golden_screen.h"

namespace {

constexpr std::uint8_t F6 = 64, F9 = 67;
constexpr auto Snapshot = 10s;  // when the screen is taken, unless the visit ends first

struct GoldenCase {
  const char* name;
  std::string keys;                                   // typed at once
  std::function<void(DoorVisit&)> prepare = nullptr;  // files, later keys, a caller
  bool endScreen = false;  // the screen the visit leaves, not the one waiting at Snapshot
};

std::string Registry(int entries) {
  std::string bytes;
  for (int n = 1; n <= entries; ++n) {
    const EntryBytes record =
        EncodeEntry({"Caller " + std::to_string(n), "Board " + std::to_string(n),
                     "555-010-" + std::to_string(1000 + n), "14400", "", "", ""});
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

const GoldenCase Cases[] = {
    {"logon_menu", "Ada Lovelace\r"},
    {"add",
     "Ada Lovelace\re"
     "Analytical BBS\r"
     "5551234567\r"
     "9600\r"
     "\r\r\r"},
    {"listing_page", "Ada Lovelace\rr",
     [](DoorVisit& visit) { visit.dir.Write("SKARNV.DAT", Registry(30)); }},
    {"credits", "Ada Lovelace\ra"},
    {"end_quit", "Ada Lovelace\rq", nullptr, true},
    {"end_sysop_f9", "Ada Lovelace\r",
     [](DoorVisit& visit) { visit.machine.keyboard.Extended(F9); }, true},
    {"end_inactivity", "Ada Lovelace\r", nullptr, true},
    {"end_time", "Ada Lovelace\r",
     [](DoorVisit& visit) {
       for (int i = 0; i < 12; ++i) visit.machine.keyboard.Extended(F6, 5s);  // 60 minutes taken
     },
     true},
};

// Each case against its golden screen, with this after the ten lines of the configuration.
void MatchEveryCase(const std::string& afterLineTen) {
  for (const GoldenCase& c : Cases) {
    SCOPED_TRACE(c.name);
    DoorVisit visit;
    if (!afterLineTen.empty()) visit.dir.Write("SKARNV.CFG", ConfigText() + afterLineTen);
    FakeMachine& m = visit.machine;
    m.clock.date = {2026, 12, 22};
    m.clock.SetTime(9, 5, 7);
    m.keyboard.Type(c.keys);
    if (c.prepare) c.prepare(visit);
    // The screen as the door waits at the last idle wait before the snapshot time, then F9.
    std::optional<ScreenCopy> waiting;
    m.clock.wait.JoinArrivals([&]() -> std::optional<Deadline> {
      if (m.clock.now < Snapshot) waiting = CopyOfScreen(m.screen);
      return std::nullopt;
    });
    if (!c.endScreen) m.keyboard.Extended(F9, Snapshot);
    EXPECT_EQ(visit.Run(), 0);
    if (c.endScreen) waiting = CopyOfScreen(m.screen);
    ASSERT_TRUE(waiting.has_value());
    // The credits name the compiler that built the door: not part of what is checked.
    MaskText(*waiting, std::string(CompilerName) + " C++ compiler v" + std::string(CompilerVersion),
             "<compiler>");
    EXPECT_TRUE(MatchesGolden(*waiting, c.name));
  }
}

TEST(GoldenScreens, WholeVisits) { MatchEveryCase(""); }

// Line 11 PHONE or empty is the door as it always was: the same screens.
TEST(GoldenScreens, LineElevenPhoneOrEmpty) {
  for (const char* line11 : {"PHONE\r\n", "\r\n"}) {
    SCOPED_TRACE(line11);
    MatchEveryCase(line11);
  }
}

// The caller hangs up while the menu waits: the message on the sysop's screen.
TEST(GoldenScreens, CarrierLoss) {
  DoorVisit visit;
  visit.machine.clock.date = {2026, 12, 22};
  visit.machine.clock.SetTime(9, 5, 7);
  visit.dir.Write("DOOR.SYS", DoorSysText(true));
  FakeLine line{visit.machine, 1};
  line.caller.HangUpAt(20s);
  EXPECT_EQ(visit.Run({"SKARNV.CFG"}), 0);
  EXPECT_TRUE(MatchesGolden(CopyOfScreen(visit.machine.screen), "end_carrier"));
}

}  // namespace
