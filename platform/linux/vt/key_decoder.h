// Turns the bytes a terminal sends for keys into what the PC keyboard gives: ASCII and code
// page 437 bytes (typed UTF-8 read by the one UTF-8 rule of utf8_decoder.h), 13 for Enter, 8 for
// Backspace, 27 for a lone Escape, and 0 followed by the scan code for extended keys. Holds the
// part of a sequence received so far.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/linux/vt/utf8_decoder.h"

class KeyDecoder {
 public:
  void Feed(std::uint8_t byte);
  // Nothing more came in time: a held ESC is the Escape key; other partial sequences go.
  void Timeout();
  bool Pending() const { return state_ != State::Ground; }
  bool HasKey() const { return !keys_.empty(); }
  std::size_t KeysWaiting() const { return keys_.size(); }
  std::uint8_t TakeKey();

 private:
  enum class State { Ground, Escape, Ss3, Csi, LinuxFunction, Utf8 };

  void GroundByte(std::uint8_t byte);
  void EscapeByte(std::uint8_t byte);
  void Ss3Byte(std::uint8_t byte);
  void CsiByte(std::uint8_t byte);
  void LinuxFunctionByte(std::uint8_t byte);
  void Utf8Byte(std::uint8_t byte);
  void CsiFinal(char final);
  void Key(std::uint8_t byte) { keys_.push_back(byte); }
  void Extended(std::uint8_t scanCode);

  State state_ = State::Ground;
  bool afterCr_ = false;
  std::string parameters_;  // of the CSI sequence being read
  Utf8Decoder utf8_;        // the UTF-8 sequence being read
  std::deque<std::uint8_t> keys_;
};
