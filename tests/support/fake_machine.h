// The fake machine for tests: scripted local keys on a virtual clock that jumps to the next
// key or deadline instead of sleeping, screen memory to inspect, files in a temporary
// directory with failures to inject, and a recorded standard output.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/door_state.h"  // every FakeMachine starts from ResetDoorState()
#include "platform/linux/host/dos_files.h"
#include "platform/linux/host/modules.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"
#include "platform/system_log.h"
#include "tests/support/faulty_files.h"
#include "tests/support/virtual_wait_loop.h"

using namespace std::chrono_literals;

class VirtualClock final : public Clock {
 public:
  TimeOfDay Now() override;
  Date Today() override { return date; }
  std::uint32_t BiosTicks() override;
  std::chrono::milliseconds Monotonic() override { return now; }
  void Pause(std::chrono::milliseconds length) override;
  void IdleUntil(Deadline deadline) override;

  // Sets the time of day (the monotonic clock goes on from where it is).
  void SetTime(int hour, int minute, int second, int hundredths = 0);
  void Advance(std::chrono::milliseconds length);

  Date date{1996, 3, 14};
  std::chrono::milliseconds now{0};
  std::chrono::milliseconds dayOffset{0};         // time of day at monotonic 0
  std::vector<std::chrono::milliseconds> pauses;  // every Pause, in order
  std::uint64_t idleWaits = 0;
  // A door that waits this long on the virtual clock is stuck: the test fails.
  std::chrono::milliseconds limit = std::chrono::hours(72);
  // Where pauses and idle waits go: the keys, the caller's line, a test's own events.
  VirtualWaitLoop wait{*this};
};

class FakeKeyboard final : public Keyboard, public VirtualParticipant {
 public:
  explicit FakeKeyboard(VirtualClock& clock);
  ~FakeKeyboard() override;
  FakeKeyboard(const FakeKeyboard&) = delete;
  FakeKeyboard& operator=(const FakeKeyboard&) = delete;
  std::optional<Deadline> NextArrival() override;
  bool KeyPressed() override;
  std::uint8_t ReadKey() override;

  // Keys arriving now (or at a time on the virtual clock).
  void Type(std::string_view bytes);
  void TypeAt(std::chrono::milliseconds at, std::string_view bytes);
  void Extended(std::uint8_t scanCode, std::optional<std::chrono::milliseconds> at = {});
  bool Empty() const { return keys_.empty(); }
  bool Present() override { return present; }
  bool present = true;  // false: a door with no terminal anyone could type on

 private:
  struct Key {
    std::chrono::milliseconds at;
    std::uint8_t byte;
  };
  VirtualClock& clock_;
  std::deque<Key> keys_;
};

class FakeConsole final : public Console {
 public:
  explicit FakeConsole(TextScreen& screen) : screen_(screen) {}
  void WriteStandardOutput(std::string_view bytes) override;
  std::string output;  // every byte written, in order
 private:
  TextScreen& screen_;
};

class FakeHost final : public Host {
 public:
  HostEvent PendingEvent() override { return event; }
  std::optional<std::string> Environment(const std::string& name) override;
  HostEvent event = HostEvent::None;
  std::map<std::string, std::string> environment;  // nothing set unless a test sets it
};

// The system log as lines, in order.
class FakeSystemLog final : public SystemLog {
 public:
  void Write(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

class FakeProcesses final : public Processes {
 public:
  explicit FakeProcesses(VirtualClock& clock) : clock_(clock) {}
  // Runs whileRunning, then one idle wait: the door serves its lines while the shell runs.
  // A visit that does not go on after that hangs the shell up (counted in hungUp).
  bool RunCommandInterpreter(std::string_view comspec,
                             const std::function<bool()>& visitGoesOn) override;
  std::vector<std::string> runs;
  int hungUp = 0;
  bool startable = true;
  std::function<void()> whileRunning;  // what happens while the shell runs

 private:
  VirtualClock& clock_;
};

class FakeLine;
// The fake machine's caller's lines: the FakeLine at its port answers, the others say nothing.
class FakeCallerLines final : public CallerLines {
 public:
  void Assign(int comPort, const std::string& line) override;
  std::string Name(int comPort) override;
  std::string Fault(int comPort) override;
  bool AsksForUtf8(int comPort) override;
  void SetUtf8(int comPort, bool utf8) override;

  FakeLine* line = nullptr;  // set while a FakeLine is attached
  int comPort = 0;

 private:
  FakeLine* At(int port) const { return port == comPort ? line : nullptr; }
};

class FakeMachine {
 public:
  FakeMachine();
  ~FakeMachine();
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  // Screen rows as text (row from 1), and single cells.
  std::string Row(int row) const;
  std::uint8_t CharAt(int column, int row) const;
  std::uint8_t AttrAt(int column, int row) const;

  VirtualClock clock;
  FakeKeyboard keyboard{clock};
  ScreenMemory screen;
  PcBus bus;
  LinuxFiles disk;          // the test's temporary directory
  FaultyFiles files{disk};  // over it, able to fail on cue
  FakeConsole console{screen};
  FakeHost host;
  FakeProcesses processes{clock};
  FakeSystemLog log;
  LinuxModules modules;  // real loading; the executable directory is settable
  FakeCallerLines lines;
  Machine machine{.ports = bus,
                  .keyboard = keyboard,
                  .screen = screen,
                  .clock = clock,
                  .files = files,
                  .console = console,
                  .host = host,
                  .processes = processes,
                  .modules = modules,
                  .callerLines = lines};
};

// A temporary directory made current for the test's life; removed afterwards.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  void Write(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};
