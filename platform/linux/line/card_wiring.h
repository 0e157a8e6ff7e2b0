// How the Linux machine wires its serial cards to the interrupt controllers: no jumpers
// to read, so a card takes the line the door opens.
#pragma once

#include <span>

#include "platform/pc/pic.h"
#include "platform/pc/uart.h"

// A card whose OUT2 is up takes the line the door unmasks at the controller, since no BBS
// command line can be checked against real jumpers.
void WireToOpenedLines(Pic8259Pair& pic, std::span<Uart16550* const> uarts);
