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
  // Several bytes to one port (see Ports::OutRun): at least one taken, how many returned.
  virtual std::size_t WriteRun(std::uint16_t port, std::span<const std::uint8_t> bytes) {
    Write(port, bytes.front());
    return 1;
  }
  // Before the machine sleeps: hand over what is held back (the UART's send batch).
  virtual void Flush() {}
  // After the machine wakes: take what has arrived from outside.
  virtual void Poll() {}

  // Set by PcBus::Attach. A device whose interrupt request may have risen says so, and
  // only then does the bus ask the controllers: a port access costs no controller scan.
  bool* requestMayHaveRisen = nullptr;
  void RequestMayHaveRisen() {
    if (requestMayHaveRisen != nullptr) *requestMayHaveRisen = true;
  }
  // Set by PcBus::Attach: the bus's count of changes (Ports::Changes), moved by the device.
  std::uint32_t* changes = nullptr;
  void Changed() {
    if (changes != nullptr) ++*changes;
  }
};

// The interrupt controllers as the processor sees them.
struct InterruptController {
  virtual ~InterruptController() = default;
  virtual int PendingVector() const = 0;  // vector of the request due now, or -1
  virtual int Acknowledge() = 0;          // the same vector, now in service
};

class PcBus : public Ports {
 public:
  void Attach(BusDevice& device);
  void AttachController(InterruptController& controller) { controller_ = &controller; }

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  std::size_t OutRun(std::uint16_t port, std::span<const std::uint8_t> bytes) override;
  std::uint32_t Changes() const override { return changes_; }
  void DisableInterrupts() override { interruptsEnabled_ = false; }
  void EnableInterrupts() override;
  InterruptHandler GetVector(std::uint8_t vector) override { return vectors_[vector]; }
  void SetVector(std::uint8_t vector, InterruptHandler handler) override {
    vectors_[vector] = handler;
    check_ = true;
  }

  bool InterruptsEnabled() const { return interruptsEnabled_; }
  // Runs every pending interrupt when interrupts are enabled; called at the machine's own
  // points (port access, enabling interrupts, idle waits) so the door stays single-threaded.
  void DeliverInterrupts();
  // The machine's idle points: before sleeping every device flushes; after waking every
  // device polls its outside and the interrupts that brings are delivered.
  void BeforeSleep();
  void AfterWake();

  // Sees every port access (tests check the register sequences with it).
  struct Access {
    std::uint16_t port;
    std::uint8_t value;
    bool write;
  };
  std::function<void(const Access&)> trace;

 private:
  // The PC decodes the first 1024 ports: a table for them, a search for the rest.
  static constexpr std::size_t DecodedPorts = 1024;
  BusDevice* DeviceFor(std::uint16_t port) const {
    return port < DecodedPorts ? decoded_[port] : SearchFor(port);
  }
  BusDevice* SearchFor(std::uint16_t port) const;

  std::vector<BusDevice*> devices_;
  std::array<BusDevice*, DecodedPorts> decoded_{};
  InterruptController* controller_ = nullptr;
  std::array<InterruptHandler, 256> vectors_{};
  bool interruptsEnabled_ = true;
  bool delivering_ = false;
  bool check_ = true;  // something may be due: ask the controller at the next point
  std::uint32_t changes_ = 0;
};
