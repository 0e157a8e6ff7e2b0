// A failed file operation of the application: one report line on the local console with
// the error number, what failed and the file, then the stop with that number as exit code.
#pragma once

#include <string_view>

#include "platform/dos_error.h"

[[noreturn]] void RunTimeError(DosError error, std::string_view what, std::string_view file);
// The report alone, for the end that unwinds on its own (memory ran out); gives the exit code.
int ReportRunTimeError(DosError error, std::string_view what, std::string_view file);
// Checks a file operation's result: returns on success, else the run-time error.
inline void CheckFile(DosError error, std::string_view what, std::string_view file) {
  if (error != DosErrors::None) RunTimeError(error, what, file);
}
// The sysop's words for a DOS error number.
std::string_view DosErrorText(DosError error);
