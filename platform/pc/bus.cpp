// Port dispatch to the attached devices and interrupt delivery at safe points.
#include "platform/pc/bus.h"

void PcBus::Attach(BusDevice& device) {
  devices_.push_back(&device);
  device.requestMayHaveRisen = &check_;
  device.changes = &changes_;
  // A device's ports never move; the first device to claim a port keeps it.
  for (std::size_t port = 0; port < DecodedPorts; ++port)
    if (decoded_[port] == nullptr && device.Claims(static_cast<std::uint16_t>(port)))
      decoded_[port] = &device;
}

BusDevice* PcBus::SearchFor(std::uint16_t port) const {
  for (BusDevice* device : devices_)
    if (device->Claims(port)) return device;
  return nullptr;
}

std::uint8_t PcBus::In(std::uint16_t port) {
  BusDevice* device = DeviceFor(port);
  const std::uint8_t value = device != nullptr ? device->Read(port) : 0xFF;
  if (trace) trace({port, value, false});
  DeliverInterrupts();
  return value;
}

void PcBus::Out(std::uint16_t port, std::uint8_t value) {
  if (trace) trace({port, value, true});
  if (BusDevice* device = DeviceFor(port)) device->Write(port, value);
  DeliverInterrupts();
}

std::size_t PcBus::OutRun(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  BusDevice* device = DeviceFor(port);
  // Nothing behind the port ignores every byte, as it would each one alone.
  const std::size_t taken = device != nullptr ? device->WriteRun(port, bytes) : bytes.size();
  if (trace)
    for (std::size_t i = 0; i < taken; ++i) trace({port, bytes[i], true});
  DeliverInterrupts();
  return taken;
}

void PcBus::EnableInterrupts() {
  interruptsEnabled_ = true;
  DeliverInterrupts();
}

void PcBus::DeliverInterrupts() {
  if (!check_ || delivering_ || controller_ == nullptr || !interruptsEnabled_) return;
  check_ = false;
  delivering_ = true;  // a handler's own port accesses must not nest a second delivery
  // The guard only stops a handler that never clears its device from hanging the door.
  for (int guard = 0; guard < 4096 && interruptsEnabled_; ++guard) {
    const int vector = controller_->PendingVector();
    if (vector < 0) break;
    InterruptHandler handler = vectors_[static_cast<std::size_t>(vector)];
    if (handler == nullptr) break;  // nobody to take it: left pending, not acknowledged
    controller_->Acknowledge();
    ++changes_;
    handler();
  }
  delivering_ = false;
}

void PcBus::BeforeSleep() {
  ++changes_;
  for (BusDevice* device : devices_) device->Flush();
}

void PcBus::AfterWake() {
  ++changes_;
  for (BusDevice* device : devices_) device->Poll();
  DeliverInterrupts();
}
