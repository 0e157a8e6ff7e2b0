// The input watch: runs while DoorReadKey waits; keeps the status line current and ends the
// door after three quiet minutes, when the time is used up, or when carrier is gone.
#pragma once

#include <cstdint>

struct InputWatchState {
  std::int32_t Mark = 0;              // second of the day at which the quiet minute began
  std::uint16_t InactivityTicks = 0;  // quiet minutes passed in this wait
};

inline InputWatchState InputWatch;

std::int32_t SecondOfDay();
void StartWaitCycle();
void CarrierCheck();
void WatchCheck();
