// The door at the sysop's keys for chat and the shell: a local session by default, or a
// caller on COM1 at a speed, with ANSI on or off; the caller's bytes as sent so far, runs
// that end in a stop, and the local screen's cells to compare.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/session.h"
#include "base/stop.h"
#include "terminal/serial.h"
#include "tests/support/fake_line.h"
#include "tests/unit/sysop/status_fixture.h"

class ChatFixture : public StatusFixture {
 protected:
  void Remote(std::int32_t speed, bool ansi) {
    line = std::make_unique<FakeLine>(machine, 1);
    SessionInfo.BaudRate = speed;
    SessionInfo.AnsiEnabled = ansi;
    SerialOpen(1);
    SerialConfigure(speed, 8, 0, 1);
  }
  FakeEndpoint& Caller() { return line->caller; }
  // What the caller has received so far (the card's batch handed over first).
  const std::string& Sent() {
    machine.bus.BeforeSleep();
    return line->caller.sent;
  }
  // Runs what until it returns (-1) or stops the door (its exit code).
  static int Run(const std::function<void()>& what) {
    try {
      what();
      return -1;
    } catch (const DoorStopped& stopped) {
      return stopped.exitCode;
    }
  }
  std::vector<std::uint8_t> Cells() { return {Screen().Cells().begin(), Screen().Cells().end()}; }
  // Rows 1-23 of cells as the repaint gives them back: row 23 without its last two columns.
  static std::vector<std::uint8_t> Repainted(std::vector<std::uint8_t> cells) {
    cells.resize(22 * 160 + 78 * 2);
    return cells;
  }
  // Fills rows 1-23 with text in several colours and leaves the cursor and colour as given.
  void DrawCallersScreen() {
    Write("\x1b[0;1;33;44m");
    Write("Welcome to the registry");
    Write("\x1b[0;37;40m\r\n\x1b[0;32;40mGreen line\r\n");
    for (int row = 3; row <= 22; ++row) Write("\x1b[0;36;40mrow " + std::to_string(row) + "\r\n");
    Write("\x1b[0;35;40mLast line text");  // row 23, no line end
  }
  std::string RowText(int row) const { return machine.Row(row); }
  // Runs what at a virtual time, waking the door's wait for it.
  void At(std::chrono::milliseconds at, std::function<void()> what) {
    auto done = std::make_shared<bool>(false);
    machine.clock.wait.JoinArrivals(
        [this, at, what, done]() -> std::optional<std::chrono::milliseconds> {
          if (*done) return std::nullopt;
          if (machine.clock.now < at) return at;
          *done = true;
          what();
          return machine.clock.now;
        });
  }
  // Rows as text, from first to last.
  std::vector<std::string> Rows(int first, int last) const {
    std::vector<std::string> rows;
    for (int row = first; row <= last; ++row) rows.push_back(machine.Row(row));
    return rows;
  }

  std::unique_ptr<FakeLine> line;
};
