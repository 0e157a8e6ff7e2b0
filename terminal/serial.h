// The serial port driver: an 8250/16550 UART programmed by its registers, a receive
// interrupt that fills a 1024-byte ring, polled sending with CTS and XON/XOFF.
#pragma once

#include <cstdint>

void SerialOpen(std::int16_t port);
void SerialClose();
void SerialSetSpeed(std::int32_t speed);
void SerialSetFormat(std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits);
void SerialConfigure(std::int32_t speed, std::int16_t dataBits, std::int16_t parity,
                     std::int16_t stopBits);
void SerialSetFifo(std::int16_t triggerLevel);
bool SerialCharReady();
std::uint8_t SerialReadChar();
void SerialSendChar(std::uint8_t c);
bool SerialCarrier();
void SerialInterrupt();
