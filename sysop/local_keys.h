// The sysop's keys at the local keyboard: extended keys act and give 0, others pass through.
#pragma once

#include <cstdint>

std::uint8_t HandleLocalKey();
