// I/O ports and interrupts of the PC: what the serial driver programs. Devices sit behind
// the ports as software models (platform/pc/); a port with nothing behind it reads FFh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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
  virtual void DisableInterrupts() = 0;
  virtual void EnableInterrupts() = 0;  // a pending, unmasked interrupt is delivered here
  virtual InterruptHandler GetVector(std::uint8_t vector) = 0;
  virtual void SetVector(std::uint8_t vector, InterruptHandler handler) = 0;
  // Why the line behind a serial port could not be reached (its endpoint failed to open);
  // empty when it is fine.
  virtual std::string LineFault(std::uint16_t /*portBase*/) { return {}; }
  // The caller's line that the drop file names for the port ("fd:N", "stdio"), given before
  // the port is opened; the machine's own setting for the port, when it has one, wins.
  virtual void AssignLine(std::uint16_t /*portBase*/, const std::string& /*endpoint*/) {}
  // What stands behind the port, as a sysop would write the setting; empty when unknown.
  virtual std::string LineName(std::uint16_t /*portBase*/) { return {}; }
  // A line that is to find out whether the caller's terminal takes UTF-8: the door asks the
  // terminal at the start and hands the line the answer. Until then it converts nothing.
  virtual bool LineAsksForUtf8(std::uint16_t /*portBase*/) { return false; }
  virtual void SetLineUtf8(std::uint16_t /*portBase*/, bool /*utf8*/) {}
};
