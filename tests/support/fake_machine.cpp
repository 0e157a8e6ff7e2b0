// The fake machine's parts.
#include "tests/support/fake_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/door_state.h"
#include "platform/pc/teletype.h"

namespace {
constexpr std::int64_t DayMs = 86'400'000;
}

TimeOfDay VirtualClock::Now() {
  // The second modulo keeps a negative sum within the day: -1000 ms becomes 86,399,000, or
  // 23:59:59. Past midnight the time wraps to 0.
  const std::int64_t ms = ((now + dayOffset).count() % DayMs + DayMs) % DayMs;
  TimeOfDay t;
  t.hour = static_cast<std::uint16_t>(ms / 3'600'000);
  t.minute = static_cast<std::uint16_t>(ms / 60'000 % 60);
  t.second = static_cast<std::uint16_t>(ms / 1000 % 60);
  t.hundredths = static_cast<std::uint16_t>(ms / 10 % 100);
  return t;
}

std::uint32_t VirtualClock::BiosTicks() {
  const std::int64_t ms = ((now + dayOffset).count() % DayMs + DayMs) % DayMs;
  // The PC timer runs at 1,193,180 Hz and ticks every 65,536 counts. Multiplying first keeps the
  // precision, and a full day's product fits in 64 bits: one hour gives 65,543 ticks.
  return static_cast<std::uint32_t>(ms * 1'193'180 / 65'536 / 1000);
}

void VirtualClock::Pause(std::chrono::milliseconds length) {
  pauses.push_back(length);
  wait.Pause(length);
}

void VirtualClock::Advance(std::chrono::milliseconds length) {
  now += length;
  if (now > limit) throw std::runtime_error("the door waited past the virtual clock's limit");
}

void VirtualClock::IdleUntil(Deadline deadline) {
  ++idleWaits;
  wait.IdleUntil(deadline);
}

void VirtualClock::SetTime(int hour, int minute, int second, int hundredths) {
  const std::int64_t wanted = ((hour * 60LL + minute) * 60 + second) * 1000 + hundredths * 10;
  // Only the offset changes, so deadlines and queued keys keep their times. With now at 5,000 ms,
  // setting 12:00:00 gives an offset of 43,195,000.
  dayOffset = std::chrono::milliseconds(wanted) - now;
}

// Joining has to be matched by Leave in the destructor, while the clock still exists; FakeMachine
// declares clock before keyboard, so the keyboard goes first.
FakeKeyboard::FakeKeyboard(VirtualClock& clock) : clock_(clock) { clock_.wait.Join(*this); }

FakeKeyboard::~FakeKeyboard() { clock_.wait.Leave(*this); }

std::optional<Deadline> FakeKeyboard::NextArrival() {
  if (keys_.empty()) return std::nullopt;
  return keys_.front().at;
}

bool FakeKeyboard::KeyPressed() { return !keys_.empty() && keys_.front().at <= clock_.now; }

std::uint8_t FakeKeyboard::ReadKey() {
  // Throws instead of waiting, so code that reads without checking KeyPressed fails its test at
  // once.
  if (!KeyPressed()) throw std::logic_error("ReadKey with no key waiting");
  const std::uint8_t byte = keys_.front().byte;
  keys_.pop_front();
  return byte;
}

void FakeKeyboard::Type(std::string_view bytes) { TypeAt(clock_.now, bytes); }

void FakeKeyboard::TypeAt(std::chrono::milliseconds at, std::string_view bytes) {
  if (!keys_.empty() && keys_.back().at > at) at = keys_.back().at;  // keys stay in order
  for (char c : bytes) keys_.push_back({at, static_cast<std::uint8_t>(c)});
}

void FakeKeyboard::Extended(std::uint8_t scanCode, std::optional<std::chrono::milliseconds> at) {
  // An extended key is two bytes, a zero and then the scan code, and takes two ReadKey calls. Both
  // bytes get the same arrival time.
  const std::string pair{'\0', static_cast<char>(scanCode)};
  TypeAt(at.value_or(clock_.now), pair);
}

void FakeConsole::WriteStandardOutput(std::string_view bytes) {
  output.append(bytes);
  WriteTeletype(screen_, bytes);
}

std::optional<std::string> FakeHost::Environment(const std::string& name) {
  auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

bool FakeProcesses::RunCommandInterpreter(std::string_view comspec,
                                          const std::function<bool()>& visitGoesOn) {
  // Recorded before the startable check, so refused attempts are listed too.
  runs.emplace_back(comspec);
  if (!startable) return false;
  if (whileRunning) whileRunning();
  clock_.IdleUntil(clock_.now);
  // A visit that ended meanwhile is only counted; the result stays true because the shell did
  // start.
  if (!visitGoesOn()) ++hungUp;
  return true;
}

FakeMachine::FakeMachine() {
  // The body runs after all members are built, so the machine handed over refers to live parts.
  // Door state, machine and log are set outside this object, so two FakeMachines at once would
  // replace each other's.
  ResetDoorState();
  UseMachine(machine);
  UseSystemLog(&log);
}

// Withdraws the pointer to log before that member is destroyed.
FakeMachine::~FakeMachine() { UseSystemLog(nullptr); }

std::string FakeMachine::Row(int row) const {
  std::string text;
  const auto cells = const_cast<ScreenMemory&>(screen).Cells();
  // A cell is two bytes, character then attribute, and a row is 160 bytes: column 3 of row 2 has
  // its character at offset 164 and its attribute at 165.
  for (int column = 1; column <= ScreenColumns; ++column)
    text.push_back(
        static_cast<char>(cells[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2)]));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::uint8_t FakeMachine::CharAt(int column, int row) const {
  return const_cast<ScreenMemory&>(screen)
      .Cells()[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2)];
}

std::uint8_t FakeMachine::AttrAt(int column, int row) const {
  return const_cast<ScreenMemory&>(screen)
      .Cells()[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2 + 1)];
}

TemporaryDirectory::TemporaryDirectory() {
  previous_ = std::filesystem::current_path();
  // mkdtemp writes the name it chose over the X's, so the pattern must be a modifiable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "skarnvik-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // Goes back to the previous directory before removing this one. The error_code overloads report
  // failures there, so that they do not throw out of the destructor.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TemporaryDirectory::Write(const std::string& name, std::string_view bytes) const {
  // Lets a name contain subdirectories; for a plain name the parent is the temporary directory
  // itself.
  std::filesystem::create_directories((path_ / name).parent_path());
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TemporaryDirectory::Read(const std::string& name) const {
  // A file that cannot be opened reads as an empty string; Has tells a missing file from an empty
  // one.
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool TemporaryDirectory::Has(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}
