// The caller's line on Linux, behind the UART model: a tty device through termios, the
// door's standard input and output, an inherited descriptor, a connection to the BBS, or
// one caller accepted on a listening port. Each holds its descriptors and what it changed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/line/serial_setting.h"
#include "platform/pc/uart.h"

class HostEndpoint : public SerialEndpoint {
 public:
  virtual int WaitFd() const = 0;   // readable (or hung up) when something arrives; -1 none
  virtual int WriteFd() const = 0;  // writable when it takes more; -1 none
  virtual bool HungUp() const = 0;
  // Writes what is still held, waiting at most this long; for the door's last words.
  virtual void Drain(int milliseconds) = 0;
  // A line that finds out for itself whether the caller takes UTF-8, and the answer.
  virtual bool AsksForUtf8() const { return false; }
  virtual void SetUtf8(bool /*utf8*/) {}
};

// Non-blocking reads and writes on descriptors; end of file, an error or a broken pipe
// is the caller hanging up, after which everything sent is dropped at once.
class FdEndpoint : public HostEndpoint {
 public:
  // A socket or a pipe buffers far more than a terminal's output queue: it is handed
  // this much at a time.
  static constexpr std::size_t StreamHandOver = 16384;

  ~FdEndpoint() override;
  std::size_t Send(std::span<const std::uint8_t> bytes) override;
  std::size_t Receive(std::span<std::uint8_t> into) override;
  bool Carrier() override { return !hungUp_ && readFd_ >= 0; }
  int WaitFd() const override { return hungUp_ ? -1 : readFd_; }
  int WriteFd() const override { return hungUp_ ? -1 : writeFd_; }
  bool HungUp() const override { return hungUp_; }
  void Drain(int) override {}
  std::size_t HandOverSize() const override {
    return streamOut_ ? StreamHandOver : SerialBatchSize;
  }

 protected:
  // Takes the descriptors over: non-blocking from here, flags given back at the end.
  // A terminal is put in raw mode and given back its settings.
  std::string Adopt(int readFd, int writeFd, bool owned);
  int readFd_ = -1, writeFd_ = -1;
  bool hungUp_ = false;
  bool streamOut_ = false;  // the output is a socket or a pipe

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// stop says the host wants the door to end (a listener waiting for a caller gives up).
// A line for the local console (a listener says where it waits); without the 0xFE.
using EndpointNotice = std::function<void(const std::string&)>;
std::unique_ptr<HostEndpoint> MakeEndpoint(const SerialSetting& setting, std::function<bool()> stop,
                                           EndpointNotice notice = {});
// True when the setting puts the caller on the door's standard input or output.
bool CallerOnStandardIo(const SerialSetting& setting);
