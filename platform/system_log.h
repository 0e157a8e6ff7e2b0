// The host's system log: one line per event a sysop of a headless node wants to read back
// (a visit's start and end, a refused start). The door speaks code page 437; the machine
// turns the line into what its log takes. Holds the log in use, none by default.
#pragma once

#include <string_view>

struct SystemLog {
  virtual ~SystemLog() = default;
  virtual void Write(std::string_view line) = 0;
};

// Once, in main.cpp or a test fixture; nullptr takes it away again.
void UseSystemLog(SystemLog* log);
// A line to the log in use; nothing when there is none.
void WriteSystemLog(std::string_view line);
