// The 16550 registers over an endpoint: receive interrupt when data is waiting, enabled
// and gated by OUT2; sending in batches so that the host sees no call per byte.
#include "platform/pc/uart.h"

#include <algorithm>

namespace {
constexpr std::uint8_t Dlab = 0x80;
constexpr std::uint8_t Dtr = 0x01, Rts = 0x02, Out2Bit = 0x08;
}  // namespace

std::uint8_t Uart16550::Read(std::uint16_t port) {
  const bool latch = (lineControl_ & Dlab) != 0;
  switch (port - base_) {
    case 0: {
      if (latch) return static_cast<std::uint8_t>(divisor_ & 0xFF);
      if (fifo_.empty()) return 0;
      const std::uint8_t c = fifo_.front();
      fifo_.pop_front();
      Changed();
      Refill();
      return c;
    }
    case 1:
      return latch ? static_cast<std::uint8_t>(divisor_ >> 8) : interruptEnable_;
    case 2: {
      const std::uint8_t fifoBits = FifoOn() ? 0xC0 : 0x00;
      if ((interruptEnable_ & 0x01) != 0 && !fifo_.empty()) {
        // Below the trigger level the FIFO reports its character time-out.
        static constexpr std::size_t Triggers[4] = {1, 4, 8, 14};
        const bool timeout = FifoOn() && fifo_.size() < Triggers[(fifoControl_ >> 6) & 3];
        return static_cast<std::uint8_t>(fifoBits | (timeout ? 0x0C : 0x04));
      }
      return static_cast<std::uint8_t>(fifoBits | 0x01);  // nothing pending
    }
    case 3:
      return lineControl_;
    case 4:
      return modemControl_;
    case 5: {
      if (batch_.size() >= batchSize_) SendBatch();
      std::uint8_t status = 0;
      if (!fifo_.empty()) status |= 0x01;
      if (batch_.size() < batchSize_) status |= 0x20;
      if (batch_.empty()) status |= 0x40;
      return status;
    }
    case 6: {
      if (batch_.size() >= batchSize_) SendBatch();
      std::uint8_t status = 0;
      if (TakesMore()) status |= 0x10;
      if (Connected()) status |= 0x20;  // DSR: the endpoint is there
      if (carrier_) status |= 0x80;
      return status;
    }
    case 7:
      return scratch_;
    default:
      return 0xFF;
  }
}

void Uart16550::Write(std::uint16_t port, std::uint8_t value) {
  const bool latch = (lineControl_ & Dlab) != 0;
  if (port - base_ != 7 && (latch || port != base_)) Changed();  // programmed, not sent to
  switch (port - base_) {
    case 0:
      if (latch) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
      } else {
        batch_.push_back(value);
        if (batch_.size() >= batchSize_) SendBatch();
      }
      break;
    case 1:
      if (latch)
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
      else
        interruptEnable_ = static_cast<std::uint8_t>(value & 0x0F);
      RequestMayHaveRisen();
      break;
    case 2:
      SendBatch();  // the batch is already on the wire: a FIFO reset cannot take it back
      fifoControl_ = static_cast<std::uint8_t>(value & 0xC9);
      if ((value & 0x02) != 0 || !FifoOn()) {
        fifo_.clear();  // reset, or the FIFO switched off
        Refill();
      }
      break;
    case 3:
      lineControl_ = value;
      if ((value & Dlab) == 0) LineChanged();  // a divisor or format is complete
      break;
    case 4:
      if ((value & 0x1F) == modemControl_) break;  // the driver raises them before every byte
      SetModemControl(static_cast<std::uint8_t>(value & 0x1F));
      RequestMayHaveRisen();  // OUT2 gates the request onto the bus
      break;
    case 7:
      scratch_ = value;
      break;
    default:
      break;  // line and modem status are read-only
  }
}

// The transmit side takes a run up to the byte that fills the batch: only handing the
// batch over can change the line status, CTS, carrier or what has been received.
std::size_t Uart16550::WriteRun(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  if (port != base_ || (lineControl_ & Dlab) != 0 || bytes.size() == 1) {
    Write(port, bytes.front());
    return 1;
  }
  const std::size_t room = batch_.size() < batchSize_ ? batchSize_ - batch_.size() : 1;
  const std::size_t taken = std::min(room, bytes.size());
  batch_.insert(batch_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  if (batch_.size() >= batchSize_) SendBatch();
  return taken;
}

void Uart16550::SetModemControl(std::uint8_t value) {
  const bool dtrRises = (modemControl_ & Dtr) == 0 && (value & Dtr) != 0;
  const bool changed = ((modemControl_ ^ value) & (Dtr | Rts)) != 0;
  modemControl_ = value;
  if (dtrRises && endpoint_ != nullptr && !opened_) {
    openFailed_ = !endpoint_->Open().empty();
    opened_ = true;
    if (!openFailed_) {
      batchSize_ = std::max<std::size_t>(1, endpoint_->HandOverSize());
      LineChanged();
      carrier_ = endpoint_->Carrier();
      clearToSend_ = endpoint_->ClearToSend();
    }
  }
  if (changed && Connected()) endpoint_->SetModemControl((value & Dtr) != 0, (value & Rts) != 0);
}

void Uart16550::LineChanged() {
  if (!Connected()) return;
  LineSettings settings;
  settings.speed = divisor_ == 0 ? 0 : static_cast<std::int32_t>(115200 / divisor_);
  settings.dataBits = 5 + (lineControl_ & 0x03);
  settings.stopBits = (lineControl_ & 0x04) != 0 ? 2 : 1;
  static constexpr char Parities[8] = {'N', 'O', 'N', 'E', 'N', 'M', 'N', 'S'};
  settings.parity = Parities[(lineControl_ >> 3) & 7];
  endpoint_->SetLine(settings);
}

void Uart16550::SendBatch() {
  if (batch_.empty()) return;
  Changed();
  if (!Connected()) {
    batch_.clear();  // nobody on the wire
    return;
  }
  const std::size_t taken = endpoint_->Send(batch_);
  batch_.erase(batch_.begin(), batch_.begin() + static_cast<std::ptrdiff_t>(taken));
  carrier_ = endpoint_->Carrier();
  clearToSend_ = endpoint_->ClearToSend();
  // A long output still hears the caller's XOFF.
  Take(FifoSize);
}

void Uart16550::Flush() { SendBatch(); }

void Uart16550::Poll() {
  if (!Connected()) return;
  Changed();
  SendBatch();
  Take(ReceiveChunk);
  carrier_ = endpoint_->Carrier();
  clearToSend_ = endpoint_->ClearToSend();
}

void Uart16550::Take(std::size_t most) {
  if (!Connected() || arrived_.size() >= most) return;
  std::uint8_t bytes[ReceiveChunk];
  const std::size_t room = std::min(most - arrived_.size(), sizeof bytes);
  const std::size_t got = endpoint_->Receive(std::span<std::uint8_t>(bytes, room));
  arrived_.insert(arrived_.end(), bytes, bytes + got);
  Refill();
}

void Uart16550::Refill() {
  const std::size_t depth = FifoOn() ? FifoSize : 1;
  if (arrived_.empty() || fifo_.size() >= depth) return;
  Changed();
  while (!arrived_.empty() && fifo_.size() < depth) {
    fifo_.push_back(arrived_.front());
    arrived_.pop_front();
  }
  RequestMayHaveRisen();
}

bool Uart16550::Asserted() const {
  return (modemControl_ & Out2Bit) != 0 && (interruptEnable_ & 0x01) != 0 && !fifo_.empty();
}
