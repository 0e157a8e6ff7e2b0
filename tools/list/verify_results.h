// The tool's side of SKARNV.CHK: the local time a try is stamped with, the file read with its
// faults reported, and a run's tries stored under the registry lock. No state.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/board_checks.h"

// The moment in the machine's local time, with its offset from UTC.
CheckTime LocalCheckTime(std::chrono::system_clock::time_point moment);

// SKARNV.CHK as it is now (none without the file). A fault is never a failure of the run: it
// becomes the line for stderr in `warning`, saying what happens to the lines that could not
// be read (`consequence`); empty when the file was whole.
BoardChecks ReadBoardChecksFile(std::string_view consequence, std::string& warning);
// The warning, when there is one, on stderr.
void PrintWarning(const std::string& warning);

struct BoardTry {
  std::string key;  // the board's BoardAddressKey
  bool reached = false;
  std::string reason;
  CheckTime when;
};

// Under the registry lock: the tries added to SKARNV.CHK as it is then, boards no longer in the
// registry left out, and the file put in place by new file and rename. A fault of the file as
// it was is reported once the lock is let go.
void StoreBoardTries(const std::vector<BoardTry>& tries);

// An entry's code page 437 text for a line of output: UTF-8, control bytes as "?".
std::string ShownText(std::string_view cp437);
// One line on standard output, written at once.
void PrintLine(std::string_view line);
