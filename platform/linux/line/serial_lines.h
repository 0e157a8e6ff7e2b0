// The Linux machine's four serial cards: both 8259s and a 16550 at each COM port's base,
// each wired to the endpoint its setting names. Holds the cards and the endpoints, takes
// part in the wait loop as the caller's lines, and sends the door's last bytes before closing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/caller_lines.h"
#include "platform/host.h"
#include "platform/linux/host/wait_loop.h"
#include "platform/pc/bus.h"

class SerialLines final : public WaitParticipant, public CallerLines {
 public:
  using Environment = std::function<std::optional<std::string>(const std::string&)>;
  // What the lines tell the machine, and ask it.
  struct Hooks {
    std::function<HostEvent()> hostEvent;
    // The drop file put the caller on standard input and output: the local screen lets go of
    // a terminal that turns out to be the caller's.
    std::function<void()> callerOnStandardIo;
    std::function<void(const std::string&)> notice;  // a line for the local console
  };
  SerialLines(PcBus& bus, Environment environment, Hooks hooks);
  ~SerialLines() override;
  SerialLines(const SerialLines&) = delete;
  SerialLines& operator=(const SerialLines&) = delete;

  // A setting puts a caller on standard input or output: the local screen keeps off them.
  static bool CallerOnStandardIo(const Environment& environment);
  // Where local messages go without a local terminal: standard error, unless a caller is on
  // standard input or output (a host may share standard error with the caller); -1 then.
  static int HeadlessMessageFd(const Environment& environment);

  // Whether a setting or the drop file has named the line of any port: until then the door
  // cannot tell whether its standard input and output are the caller's.
  bool CallerLineNamed() const;

  // In the wait: the cards' batches go out before the door sleeps, each open line is
  // waited on while its card listens and, while its card holds bytes it could not take, for
  // room; after a wake the cards send what is held and take what came in, reading a line only
  // when the wait's poll did not find it empty. A flush that sent bytes the line had refused
  // before, or made room on a card that took no more, ends the wait at once: a send waiting
  // for room has it already. What came in while the flush sent is heard by the poll, or read
  // at once when no poll follows.
  // A line found gone outside a wait (while sending, or read where no poll follows) ends the
  // next wait at once, so the door sees its carrier lost now, not at its next timer.
  void BeforeSleep() override;
  bool InputWaiting() override;
  std::optional<Deadline> OwnDeadline() override;
  void WaitsFor(std::vector<WaitFor>& into) override;
  void NoLookFollows() override;
  void Looked() override;
  void Arrived(const WaitArrival& arrival) override;
  void AfterWake() override;

  // What the door asks about the line behind COM1 to COM4.
  void Assign(int comPort, const std::string& line) override;
  std::string Name(int comPort) override;
  std::string Fault(int comPort) override;
  bool AsksForUtf8(int comPort) override;
  void SetUtf8(int comPort, bool utf8) override;

 private:
  struct Line;
  Line* LineAt(int comPort) const;

  PcBus& bus_;
  bool flushedSome_ = false;  // the last flush before a sleep sent bytes a sender may wait on
  std::vector<std::unique_ptr<Line>> lines_;
  std::unique_ptr<class Pic8259Pair> pic_;
};
