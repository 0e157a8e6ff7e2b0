// The 16550 UART as software: its registers on the bus, a receive FIFO fed from the
// endpoint that stands on its wire, and a send batch handed to the endpoint whole.
// State: registers, the FIFO, the bytes arrived but not yet in the FIFO, the send batch.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/pc/bus.h"
#include "platform/pc/pic.h"

struct LineSettings {
  std::int32_t speed = 0;  // bits per second; 0 when the divisor is 0
  int dataBits = 8;
  char parity = 'N';  // N, E, O, M (mark) or S (space)
  int stopBits = 1;
};

// The bytes a card holds back at most before it hands them to its line in one call.
inline constexpr std::size_t SerialBatchSize = 4096;

// What stands on the UART's wire: the caller's line on the host. No call may block.
struct SerialEndpoint {
  virtual ~SerialEndpoint() = default;
  // Called when DTR first rises; the reason when the line cannot be reached, else empty.
  virtual std::string Open() = 0;
  // Takes what it can now and says how many; a line that has hung up takes all, dropping it.
  virtual std::size_t Send(std::span<const std::uint8_t> bytes) = 0;
  // What has arrived, at most into.size() bytes.
  virtual std::size_t Receive(std::span<std::uint8_t> into) = 0;
  virtual bool Carrier() = 0;
  virtual bool ClearToSend() { return true; }  // a device's own CTS line
  virtual void SetLine(const LineSettings&) {}
  virtual void SetModemControl(bool /*dtr*/, bool /*rts*/) {}
  // How many bytes the card may hold back for one hand-over, asked once the line is open.
  // A line whose host buffers far more (a socket, a pipe) takes larger ones: fewer calls,
  // and no more output passes a caller's XOFF than that buffer lets pass already.
  virtual std::size_t HandOverSize() const { return SerialBatchSize; }
};

class Uart16550 final : public BusDevice, public InterruptSource {
 public:
  static constexpr std::size_t FifoSize = 16;
  static constexpr std::size_t BatchSize = SerialBatchSize;  // unless the line asks for more
  // Taken from the endpoint per wake: below the driver's ring, so a pasting caller
  // cannot overrun a ring that the door drains.
  static constexpr std::size_t ReceiveChunk = 256;

  Uart16550(std::uint16_t base, int line) : base_(base), line_(line) {}

  void Connect(SerialEndpoint* endpoint) { endpoint_ = endpoint; }
  void SetLineNumber(int line) {  // the card's jumper
    line_ = line;
    Changed();
    RequestMayHaveRisen();
  }
  std::uint16_t Base() const { return base_; }
  bool Out2() const { return (modemControl_ & 0x08) != 0; }
  std::uint8_t ModemControl() const { return modemControl_; }
  std::uint8_t LineControl() const { return lineControl_; }
  std::uint16_t Divisor() const { return divisor_; }
  std::uint8_t InterruptEnable() const { return interruptEnable_; }
  std::uint8_t FifoControl() const { return fifoControl_; }
  std::size_t BatchPending() const { return batch_.size(); }
  // What the modem status's CTS says: the card takes another byte.
  bool TakesMore() const { return clearToSend_ && batch_.size() < batchSize_; }
  // Takes what the line has received, as after every send: a caller's XOFF is heard before
  // the door sends on.
  void Hear() { Take(FifoSize); }

  bool Claims(std::uint16_t port) const override { return port >= base_ && port < base_ + 8; }
  std::uint8_t Read(std::uint16_t port) override;
  void Write(std::uint16_t port, std::uint8_t value) override;
  std::size_t WriteRun(std::uint16_t port, std::span<const std::uint8_t> bytes) override;
  void Flush() override;
  void Poll() override;

  int Line() const override { return line_; }
  bool Asserted() const override;

 private:
  void Take(std::size_t most);
  void Refill();
  void SendBatch();
  void SetModemControl(std::uint8_t value);
  void LineChanged();
  bool Connected() const { return endpoint_ != nullptr && opened_ && !openFailed_; }
  bool FifoOn() const { return (fifoControl_ & 0x01) != 0; }

  std::uint16_t base_;
  int line_;
  SerialEndpoint* endpoint_ = nullptr;
  bool opened_ = false;
  bool openFailed_ = false;  // the endpoint could not be reached: the card stays deaf

  std::uint8_t interruptEnable_ = 0, lineControl_ = 0, modemControl_ = 0, fifoControl_ = 0;
  std::uint8_t scratch_ = 0;
  std::uint16_t divisor_ = 0;
  bool carrier_ = false, clearToSend_ = true;  // the modem lines as last seen
  std::deque<std::uint8_t> fifo_;              // what the receive buffer register gives
  std::deque<std::uint8_t> arrived_;           // taken from the endpoint, not yet in the FIFO
  std::vector<std::uint8_t> batch_;            // sent by the door, not yet taken by the endpoint
  std::size_t batchSize_ = BatchSize;          // what the open line takes in one hand-over
};
