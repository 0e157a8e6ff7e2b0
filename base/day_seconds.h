// Seconds of the day as the door's clock counts them, and spans that may cross midnight.
// Standard library only.
#pragma once

#include <cstdint>

inline constexpr std::int32_t SecondsPerDay = 86'400;

constexpr std::int32_t SecondsOfDay(std::int32_t hours, std::int32_t minutes,
                                    std::int32_t seconds) {
  return hours * 3600 + minutes * 60 + seconds;
}

// From one second of the day to a later one: a later second that reads smaller lies past
// midnight (a session or a wait is never a whole day long).
constexpr std::int32_t SecondsSince(std::int32_t earlier, std::int32_t now) {
  return now >= earlier ? now - earlier : now + SecondsPerDay - earlier;
}
