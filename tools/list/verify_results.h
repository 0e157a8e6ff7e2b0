// The tool's side of SKARNV.CHK: the local time a try is stamped with, the file read with its
// faults reported, and a run's tries stored under the registry lock. No state.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/board_checks.h"

// The moment in the machine's local time, with its offset from UTC.
CheckTime LocalCheckTime(std::chrono::system_clock::time_point moment);

// SKARNV.CHK as it is now (none without the file). A fault is one line on stderr saying what
// happens to the lines that could not be read (`consequence`), never a failure of the run.
BoardChecks ReadBoardChecksFile(std::string_view consequence);

struct BoardTry {
  std::string key;  // the board's BoardAddressKey
  bool reached = false;
  std::string reason;
  CheckTime when;
};

// Under the registry lock: the tries added to SKARNV.CHK as it is then, boards no longer in the
// registry left out, and the file put in place by new file and rename.
void StoreBoardTries(const std::vector<BoardTry>& tries);

// An entry's code page 437 text for a line of output: UTF-8, control bytes as "?".
std::string ShownText(std::string_view cp437);
// One line on standard output, written at once.
void PrintLine(std::string_view line);
