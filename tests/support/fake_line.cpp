// The fake caller's line: wires the controllers and the UART into the fake machine and
// takes part in the machine's wait as the caller's line.
#include "tests/support/fake_line.h"

#include <algorithm>

#include "platform/com_ports.h"
#include "platform/linux/line/card_wiring.h"
#include "platform/linux/line/filters.h"

// Plays the caller's end of a serial line in memory. What the card sends collects in a string,
// scripted bytes queue up until the virtual clock reaches their time, and a hangup time cuts both
// directions. FakeLine puts the interrupt controllers and the UART on the machine's bus and joins
// the virtual wait, so that a waiting door wakes for the next byte or the hangup. It also
// registers itself with FakeCallerLines, which answers the door's questions about its port. A
// filter, when a test asks for one, sits between the card and this endpoint.
std::string FakeEndpoint::Open() {
  openTried = true;
  opened = openFault.empty();
  return openFault;
}

bool FakeEndpoint::Carrier() { return !hangUpAt || clock_.now < *hangUpAt; }

std::size_t FakeEndpoint::Send(std::span<const std::uint8_t> bytes) {
  // After a hangup the bytes count as taken, so the card is not left holding them; they show up in
  // dropped and not in sent.
  if (!Carrier()) {
    dropped += bytes.size();
    return bytes.size();
  }
  // With room 3 and five bytes offered, three are taken and room falls to 0; further calls then
  // take nothing until the test raises it. SIZE_MAX means no limit and is never counted down.
  const std::size_t taken = std::min(room, bytes.size());
  if (taken == 0) return 0;
  if (room != SIZE_MAX) room -= taken;
  sent.append(reinterpret_cast<const char*>(bytes.data()), taken);
  ++sends;
  return taken;
}

std::size_t FakeEndpoint::Receive(std::span<std::uint8_t> into) {
  std::size_t got = 0;
  // Checking the front is enough because TypeAt keeps the queue in time order.
  while (got < into.size() && !arrivals_.empty() && arrivals_.front().at <= clock_.now &&
         Carrier()) {
    into[got++] = arrivals_.front().byte;
    arrivals_.pop_front();
  }
  return got;
}

void FakeEndpoint::TypeAt(std::chrono::milliseconds at, std::string_view bytes) {
  // A time before the last queued byte's is moved up to it: after a byte due at 500 ms, one asked
  // for at 200 ms also arrives at 500.
  if (!arrivals_.empty() && arrivals_.back().at > at) at = arrivals_.back().at;
  for (char c : bytes) arrivals_.push_back({at, static_cast<std::uint8_t>(c)});
}

std::optional<std::chrono::milliseconds> FakeEndpoint::NextArrival() const {
  std::optional<std::chrono::milliseconds> next;
  // Nothing arrives on a line that has hung up: what was still due never comes.
  const bool hungUp = hangUpAt && clock_.now >= *hangUpAt;
  if (!arrivals_.empty() && !hungUp) next = arrivals_.front().at;
  // The earlier event wins: with a byte due at 500 ms and a hangup at 300, the answer is 300. Once
  // the hangup has passed it is no longer reported.
  if (hangUpAt && *hangUpAt > clock_.now && (!next || *hangUpAt < *next)) next = hangUpAt;
  return next;
}

FakeLine::FakeLine(FakeMachine& machine, int comPort)
    : uart(ComPorts[comPort - 1].base, ComPorts[comPort - 1].irq),
      caller(machine.clock),
      machine_(machine) {
  uart.Connect(&caller);
  pic.Connect(uart);
  Uart16550* cards[] = {&uart};
  WireToOpenedLines(pic, cards);
  machine.bus.Attach(pic);
  machine.bus.Attach(uart);
  machine.bus.AttachController(pic);
  // From here on the wait may call BeforeSleep and AfterWake, which go to the bus, so the cards
  // are attached first.
  machine.clock.wait.Join(*this);
  machine.lines.line = this;
  machine.lines.comPort = comPort;
}

FakeLine::~FakeLine() {
  machine_.lines.line = nullptr;
  machine_.clock.wait.Leave(*this);
}

void FakeCallerLines::Assign(int port, const std::string& assigned) {
  if (FakeLine* at = At(port)) at->caller.assigned = assigned;
}

std::string FakeCallerLines::Name(int port) {
  const FakeLine* at = At(port);
  if (at == nullptr) return {};
  return at->caller.assigned.empty() ? "fake" : at->caller.assigned;
}

std::string FakeCallerLines::Fault(int port) {
  const FakeLine* at = At(port);
  // A fault set by the test stays hidden until the card has tried to open the line.
  return at != nullptr && at->caller.openTried ? at->caller.openFault : std::string{};
}

bool FakeCallerLines::AsksForUtf8(int port) {
  const FakeLine* at = At(port);
  return at != nullptr && at->caller.opened && at->filter && at->filter->AsksForUtf8();
}

void FakeCallerLines::SetUtf8(int port, bool utf8) {
  FakeLine* at = At(port);
  if (at != nullptr && at->caller.opened && at->filter) at->filter->SetUtf8(utf8);
}

namespace {
// The fake caller as the host endpoint a filter wraps; it has no descriptors to wait on.
class FakeHostEndpoint final : public HostEndpoint {
 public:
  // Does not own the caller: FakeLine does, and it declares caller before filter, so the filter
  // holding this wrapper is destroyed first.
  explicit FakeHostEndpoint(FakeEndpoint& caller) : caller_(&caller) {}
  std::string Open() override { return caller_->Open(); }
  std::size_t Send(std::span<const std::uint8_t> bytes) override { return caller_->Send(bytes); }
  std::size_t Receive(std::span<std::uint8_t> into) override { return caller_->Receive(into); }
  bool Carrier() override { return caller_->Carrier(); }
  bool ClearToSend() override { return caller_->ClearToSend(); }
  int WaitFd() const override { return -1; }
  int WriteFd() const override { return -1; }
  bool HungUp() const override { return !caller_->Carrier(); }
  void Drain(int) override {}

 private:
  FakeEndpoint* caller_;
};
}  // namespace

void FakeLine::UseUtf8Filter(bool automatic) {
  filter = MakeUtf8Filter(std::make_unique<FakeHostEndpoint>(caller), automatic);
  // Replaces the direct link to caller made in the constructor. The card gets a plain pointer, so
  // the filter member has to keep the object alive.
  uart.Connect(filter.get());
}

void FakeLine::UseTelnetFilter() {
  filter = MakeTelnetFilter(std::make_unique<FakeHostEndpoint>(caller));
  uart.Connect(filter.get());
}
