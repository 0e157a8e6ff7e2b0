// A door just started on the fake machine (John Smith, level 100, 60 minutes, local, at
// 10:00:00), rows laid out from texts at columns, and a screen that notes the cursor shape
// whenever something is drawn.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/session.h"
#include "terminal/ansi_interpreter.h"
#include "tests/support/fake_machine.h"

using Text = std::pair<int, std::string>;  // a text from a column on

// An 80-column row with the texts written in order over blanks, as the fake shows rows.
inline std::string Compose(std::initializer_list<Text> texts) {
  std::string row(80, ' ');
  for (const auto& [column, text] : texts)
    row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

class StatusFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen().SetWindow({1, 1, 80, 23});
    SessionInfo.UserName = "John Smith";
    SessionInfo.ProgramName = "Skarnvik v2.0";
    SessionInfo.SecurityLevel = 100;
    SessionInfo.MinutesLeft = 60;
    SessionInfo.BaudRate = 0;
    SessionInfo.SessionStart = {10, 0, 0};
    machine.clock.SetTime(10, 0, 0);
  }

  static void Write(std::string_view bytes) {
    for (char c : bytes) LocalWriteChar(static_cast<std::uint8_t>(c));
  }

  std::string TextAt(int column, int row, std::size_t length) const {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text.push_back(static_cast<char>(machine.CharAt(column + static_cast<int>(i), row)));
    return text;
  }

  FakeMachine machine;
};

// Stands in for the fake's screen for its life and records the cursor shape whenever cells
// are drawn or reached.
class ShapeWatch final : public TextScreen {
 public:
  explicit ShapeWatch(FakeMachine& fake)
      : fake_(fake),
        machine_{.ports = fake.bus,
                 .keyboard = fake.keyboard,
                 .screen = *this,
                 .clock = fake.clock,
                 .files = fake.files,
                 .console = fake.console,
                 .host = fake.host,
                 .processes = fake.processes,
                 .modules = fake.modules,
                 .sysopConsole = fake.machine.sysopConsole,
                 .callerLines = fake.machine.callerLines} {
    UseMachine(machine_);
  }
  ~ShapeWatch() override { UseMachine(fake_.machine); }
  ShapeWatch(const ShapeWatch&) = delete;
  ShapeWatch& operator=(const ShapeWatch&) = delete;

  std::span<std::uint8_t, ScreenBytes> Cells() override {
    shapesWhileDrawing.push_back(fake_.screen.CursorShape());
    return fake_.screen.Cells();
  }
  void SetWindow(Window window) override { fake_.screen.SetWindow(window); }
  Window CurrentWindow() override { return fake_.screen.CurrentWindow(); }
  CursorPosition Cursor() override { return fake_.screen.Cursor(); }
  void MoveCursor(CursorPosition to) override { fake_.screen.MoveCursor(to); }
  void ClearWindow(std::uint8_t attr) override {
    shapesWhileDrawing.push_back(fake_.screen.CursorShape());
    fake_.screen.ClearWindow(attr);
  }
  void ClearToEndOfLine(std::uint8_t attr) override { fake_.screen.ClearToEndOfLine(attr); }
  void WriteChar(std::uint8_t c, std::uint8_t attr) override {
    shapesWhileDrawing.push_back(fake_.screen.CursorShape());
    fake_.screen.WriteChar(c, attr);
  }
  std::uint16_t CursorShape() override { return fake_.screen.CursorShape(); }
  void SetCursorShape(std::uint16_t shape) override { fake_.screen.SetCursorShape(shape); }

  std::vector<std::uint16_t> shapesWhileDrawing;

 private:
  FakeMachine& fake_;
  Machine machine_;
};
