// DOS error numbers, as sysops know them from run-time error reports. 0 is success.
#pragma once

#include <cstdint>

using DosError = std::uint16_t;

namespace DosErrors {
inline constexpr DosError None = 0;
inline constexpr DosError FileNotFound = 2;
inline constexpr DosError PathNotFound = 3;
inline constexpr DosError TooManyOpenFiles = 4;
inline constexpr DosError AccessDenied = 5;
inline constexpr DosError InvalidHandle = 6;
inline constexpr DosError NotEnoughMemory = 8;
inline constexpr DosError InvalidAccessCode = 12;
inline constexpr DosError NotSameDevice = 17;
inline constexpr DosError LockViolation = 33;  // another holds the lock
inline constexpr DosError DiskRead = 100;
inline constexpr DosError DiskWrite = 101;
inline constexpr DosError FileNotAssigned = 102;
inline constexpr DosError FileNotOpen = 103;
inline constexpr DosError NotOpenForInput = 104;
inline constexpr DosError NotOpenForOutput = 105;
inline constexpr DosError InvalidNumericFormat = 106;
inline constexpr DosError DiskFull = 101;  // DOS reports a full disk as a write fault
inline constexpr DosError DriveNotReady = 152;
inline constexpr DosError GeneralFailure = 162;
}  // namespace DosErrors
