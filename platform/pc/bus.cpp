// Port dispatch to the attached devices and interrupt delivery at safe points.
#include "platform/pc/bus.h"

BusDevice* PcBus::DeviceFor(std::uint16_t port) const {
  for (BusDevice* device : devices_)
    if (device->Claims(port)) return device;
  return nullptr;
}

std::uint8_t PcBus::In(std::uint16_t port) {
  BusDevice* device = DeviceFor(port);
  const std::uint8_t value = device != nullptr ? device->Read(port) : 0xFF;
  DeliverInterrupts();
  return value;
}

void PcBus::Out(std::uint16_t port, std::uint8_t value) {
  if (BusDevice* device = DeviceFor(port)) device->Write(port, value);
  DeliverInterrupts();
}

void PcBus::EnableInterrupts() {
  interruptsEnabled_ = true;
  DeliverInterrupts();
}

void PcBus::DeliverInterrupts() {
  if (delivering_ || !PendingVector) return;
  delivering_ = true;  // a handler's own port accesses must not nest a second delivery
  for (int guard = 0; guard < 4096 && interruptsEnabled_; ++guard) {
    const int vector = PendingVector();
    if (vector < 0) break;
    InterruptHandler handler = vectors_[static_cast<std::size_t>(vector)];
    if (handler == nullptr) break;
    handler();
  }
  delivering_ = false;
}
