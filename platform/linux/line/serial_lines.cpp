// Assembly of the serial cards on the Linux machine and their place in the wait loop.
#include "platform/linux/line/serial_lines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/com_ports.h"
#include "platform/linux/line/card_wiring.h"
#include "platform/linux/line/endpoints.h"
#include "platform/pc/pic.h"
#include "platform/pc/uart.h"

namespace {
constexpr int LastWordsMs = 2000;  // the door's goodbye may wait this long for a slow line
// After SIGTERM or SIGHUP the host soon kills a door that is still there: a moment only.
constexpr int LastWordsForHostMs = 300;

}  // namespace

// One card and what stands on its wire. As the endpoint the UART sees, it opens the real
// one, names its descriptor to the wait loop, and counts a host hangup as carrier loss:
// SIGHUP is how BBS hosts tell a door its caller is gone.
struct SerialLines::Line final : SerialEndpoint {
  Line(int comPort, const SerialSetting& setting, bool settingGiven, const Hooks& lineHooks)
      : uart(ComPorts[comPort - 1].base, ComPorts[comPort - 1].irq),
        hooks(lineHooks),
        port(comPort),
        given(settingGiven),
        name(setting.text) {
    endpoint = Make(setting);
    uart.Connect(this);
  }

  std::unique_ptr<HostEndpoint> Make(const SerialSetting& setting) const {
    auto event = hooks.hostEvent;
    return MakeEndpoint(
        setting, [event] { return event() != HostEvent::None; }, hooks.notice);
  }

  // The drop file's line stands in for the default device, never for the sysop's setting.
  void Assign(const std::string& line) {
    if (given || opened) return;
    const SerialSetting setting = ParseSerialSetting(port, line);
    endpoint = Make(setting);
    name = setting.text;
    assigned = true;
    if (::CallerOnStandardIo(setting) && hooks.callerOnStandardIo) hooks.callerOnStandardIo();
  }
  std::string Open() override {
    const std::string why = endpoint->Open();
    if (!why.empty()) {
      fault = "'" + name + "': " + why;  // the start-up message names both
      return fault;
    }
    opened = true;
    watched = endpoint->WaitFd();
    return {};
  }
  std::size_t Send(std::span<const std::uint8_t> bytes) override {
    const std::size_t taken = endpoint->Send(bytes);
    refused = taken < bytes.size();
    NoteIfGone();
    return taken;
  }
  std::size_t Receive(std::span<std::uint8_t> into) override {
    // The read after a send before the sleep is the wait's to make: its poll looks at the
    // line anyway, and where none follows, NoLookFollows reads before the door goes on.
    if (flushing) {
      unheard = true;
      return 0;
    }
    if (seenEmpty) return 0;
    unheard = false;
    const std::size_t got = endpoint->Receive(into);
    NoteIfGone();
    return got;
  }
  bool Carrier() override {
    const HostEvent event = hooks.hostEvent();
    if (event == HostEvent::CallerHangup || event == HostEvent::SysopHangup) return false;
    return endpoint->Carrier();
  }
  bool ClearToSend() override { return endpoint->ClearToSend(); }
  void SetLine(const LineSettings& line) override { endpoint->SetLine(line); }
  void SetModemControl(bool dtr, bool rts) override { endpoint->SetModemControl(dtr, rts); }
  std::size_t HandOverSize() const override { return endpoint->HandOverSize(); }

  void Unwatch() { watched = -1; }
  // A line found gone while the door sends or takes bytes (end of file on standard input,
  // a broken pipe) is no longer waited on, and the next wait must not sleep past it: nothing
  // would wake it, and the door would see the carrier gone only at its next timer.
  void NoteIfGone() {
    if (!endpoint->HungUp() || goneSeen) return;
    goneSeen = true;
    goneUntold = true;
    Unwatch();
  }
  // The door's last bytes: what the card and the filters still hold, within a bound.
  void SendLastWords() {
    if (!opened) return;
    const HostEvent event = hooks.hostEvent ? hooks.hostEvent() : HostEvent::None;
    int left = event == HostEvent::Terminate || event == HostEvent::SysopHangup ? LastWordsForHostMs
                                                                                : LastWordsMs;
    for (;;) {
      uart.Flush();
      endpoint->Drain(0);
      const int fd = endpoint->WriteFd();
      if (uart.BatchPending() == 0 || fd < 0 || left <= 0) break;
      pollfd poll{fd, POLLOUT, 0};
      if (::poll(&poll, 1, 100) < 0 && errno != EINTR) break;
      left -= 100;
    }
    endpoint->Drain(std::max(left, 0));
  }

  Uart16550 uart;
  std::unique_ptr<HostEndpoint> endpoint;
  Hooks hooks;
  int port;
  bool given;             // the machine's own setting names the endpoint
  bool assigned = false;  // the drop file named it
  std::string name;       // the setting, as the sysop wrote it
  std::string fault;      // why the line could not be opened
  bool opened = false;
  int watched = -1;  // waited on for input; -1 once the line is gone or its card stopped listening
  bool seenEmpty = false;    // this wake's poll looked at the line and nothing had arrived
  bool flushing = false;     // the batch goes out before the door sleeps
  bool unheard = false;      // a send went out in that flush with no read after it yet
  bool refused = false;      // the line took only part of the last batch handed to it
  std::size_t waitedOn = 0;  // what the card held when the flush began that a sender may wait on
  bool goneSeen = false;     // the endpoint said it was hung up
  bool goneUntold = false;   // and no wake has followed since for the door to see it
};

SerialLines::SerialLines(PcBus& bus, Environment environment, Hooks hooks)
    : bus_(bus), pic_(std::make_unique<Pic8259Pair>()) {
  std::vector<Uart16550*> cards;
  for (int port = 1; port <= 4; ++port) {
    const std::optional<std::string> value = environment(SerialSettingName(port));
    const SerialSetting setting = ParseSerialSetting(port, value);
    lines_.push_back(std::make_unique<Line>(port, setting, value && !value->empty(), hooks));
    cards.push_back(&lines_.back()->uart);
    pic_->Connect(lines_.back()->uart);
  }
  WireToOpenedLines(*pic_, cards);
  bus.Attach(*pic_);
  for (auto& line : lines_) bus.Attach(line->uart);
  bus.AttachController(*pic_);
}

SerialLines::Line* SerialLines::LineAt(int comPort) const {
  if (comPort < 1 || comPort > static_cast<int>(lines_.size())) return nullptr;
  return lines_[comPort - 1].get();
}

void SerialLines::Assign(int comPort, const std::string& line) {
  if (Line* at = LineAt(comPort)) at->Assign(line);
}

std::string SerialLines::Name(int comPort) {
  const Line* at = LineAt(comPort);
  return at != nullptr ? at->name : std::string{};
}

std::string SerialLines::Fault(int comPort) {
  const Line* at = LineAt(comPort);
  return at != nullptr ? at->fault : std::string{};
}

bool SerialLines::AsksForUtf8(int comPort) {
  const Line* at = LineAt(comPort);
  return at != nullptr && at->opened && at->endpoint->AsksForUtf8();
}

void SerialLines::SetUtf8(int comPort, bool utf8) {
  if (Line* at = LineAt(comPort); at != nullptr && at->opened) at->endpoint->SetUtf8(utf8);
}

void SerialLines::BeforeSleep() {
  // A sender may be waiting on what a card holds when the card takes no more or the line
  // refused part of it before: a flush that hands any of that on ends the wait. Bytes of a
  // card with room that the line has not refused (an echo) are left to the poll.
  for (auto& line : lines_) {
    const bool held = !line->uart.TakesMore() || line->refused;
    line->waitedOn = held ? line->uart.BatchPending() : 0;
    line->flushing = true;
  }
  bus_.BeforeSleep();
  flushedSome_ = false;
  for (auto& line : lines_) {
    line->flushing = false;
    flushedSome_ = flushedSome_ || line->uart.BatchPending() < line->waitedOn;
  }
}

bool SerialLines::InputWaiting() { return std::exchange(flushedSome_, false); }

void SerialLines::WaitsFor(std::vector<WaitFor>& into) {
  for (const auto& line : lines_) {
    // A batch the line could not take before the sleep: wake as soon as it takes more, not
    // at the next tick. With nothing held back the line is never waited on for room, so an
    // idle door is not woken by a line that always has some.
    const int room =
        line->opened && line->uart.BatchPending() != 0 ? line->endpoint->WriteFd() : -1;
    if (line->watched >= 0)
      into.push_back({.fd = line->watched, .readable = true, .writable = room == line->watched});
    if (room >= 0 && room != line->watched) into.push_back({.fd = room, .writable = true});
  }
}

void SerialLines::NoLookFollows() {
  for (const auto& line : lines_)
    if (std::exchange(line->unheard, false)) line->uart.Hear();
}

void SerialLines::Looked() {
  for (const auto& line : lines_) {
    if (line->watched < 0) continue;  // not in the poll: the wake reads it as ever
    line->seenEmpty = true;
    line->unheard = false;
  }
}

void SerialLines::Arrived(const WaitArrival& arrival) {
  for (const auto& line : lines_) {
    if (line->watched != arrival.fd) continue;
    // Room alone is no input; a hangup is read to be found out.
    if (arrival.readable || arrival.hungUp || arrival.closed) line->seenEmpty = false;
    // What arrived is read after the wait (AfterWake). A card that no longer listens, or a
    // descriptor closed under us, stops being waited on, so unread bytes cannot keep waking
    // the door.
    if (arrival.closed || (line->uart.InterruptEnable() & 0x01) == 0) line->Unwatch();
  }
}

std::optional<Deadline> SerialLines::OwnDeadline() {
  for (const auto& line : lines_)
    if (line->goneUntold) return Deadline{0};  // at once: the wake refreshes the carrier
  return std::nullopt;
}

void SerialLines::AfterWake() {
  bus_.AfterWake();
  for (auto& line : lines_) {
    line->seenEmpty = false;  // it stood for this wake only
    // Whatever the cards found gone, the door looks at the carrier after this wake.
    line->goneUntold = false;
  }
}

SerialLines::~SerialLines() {
  for (auto& line : lines_) line->SendLastWords();
}

bool SerialLines::CallerLineNamed() const {
  for (const auto& line : lines_)
    if (line->given || line->assigned) return true;
  return false;
}

bool SerialLines::CallerOnStandardIo(const Environment& environment) {
  for (int port = 1; port <= 4; ++port)
    if (::CallerOnStandardIo(ParseSerialSetting(port, environment(SerialSettingName(port)))))
      return true;
  return false;
}

int SerialLines::HeadlessMessageFd(const Environment& environment) {
  return CallerOnStandardIo(environment) ? -1 : STDERR_FILENO;
}
