// The PC's I/O bus and interrupt vector table. Devices attach to port ranges; a port with
// nothing behind it reads FFh and ignores writes, as on a PC.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ports.h"

struct BusDevice {
  virtual ~BusDevice() = default;
  virtual bool Claims(std::uint16_t port) const = 0;
  virtual std::uint8_t Read(std::uint16_t port) = 0;
  virtual void Write(std::uint16_t port, std::uint8_t value) = 0;
};

class PcBus : public Ports {
 public:
  void Attach(BusDevice& device) { devices_.push_back(&device); }

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  void DisableInterrupts() override { interruptsEnabled_ = false; }
  void EnableInterrupts() override;
  InterruptHandler GetVector(std::uint8_t vector) override { return vectors_[vector]; }
  void SetVector(std::uint8_t vector, InterruptHandler handler) override {
    vectors_[vector] = handler;
  }

  bool InterruptsEnabled() const { return interruptsEnabled_; }
  // Set by the interrupt controllers: the vector to deliver now, or -1 when none is due.
  std::function<int()> PendingVector;
  // Runs every pending interrupt when interrupts are enabled; called at the machine's own
  // points (port access, enabling interrupts, idle waits) so the door stays single-threaded.
  void DeliverInterrupts();

 private:
  BusDevice* DeviceFor(std::uint16_t port) const;

  std::vector<BusDevice*> devices_;
  std::array<InterruptHandler, 256> vectors_{};
  bool interruptsEnabled_ = true;
  bool delivering_ = false;
};
