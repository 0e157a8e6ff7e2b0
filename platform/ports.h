// I/O ports and interrupts of the PC: what the serial driver programs. Devices sit behind
// the ports as software models (platform/pc/); a port with nothing behind it reads FFh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

using InterruptHandler = void (*)();

struct Ports {
  virtual ~Ports() = default;
  virtual std::uint8_t In(std::uint16_t port) = 0;
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
  // A string output instruction: bytes written to one port in one access. The device takes
  // them up to the point where its status may change (at least one) and says how many;
  // interrupts this raises are delivered after the run, as after the last of as many Outs.
  virtual std::size_t OutRun(std::uint16_t port, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return 0;
    Out(port, bytes.front());
    return 1;
  }
  // A count that moves whenever a device may have changed other than by the bytes written to
  // a transmitter: it handed them on or took in what arrived, it was programmed, the
  // machine waited, an interrupt was delivered. While it stands still, every register reads
  // as it did and no time has been waited; a sender may take a run after a run on that.
  virtual std::uint32_t Changes() const = 0;
  virtual void DisableInterrupts() = 0;
  virtual void EnableInterrupts() = 0;  // a pending, unmasked interrupt is delivered here
  virtual InterruptHandler GetVector(std::uint8_t vector) = 0;
  virtual void SetVector(std::uint8_t vector, InterruptHandler handler) = 0;
};
