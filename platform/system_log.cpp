// The system log in use, picked by main.cpp or a test fixture.
#include "platform/system_log.h"

namespace {
SystemLog* InUse = nullptr;
}

void UseSystemLog(SystemLog* log) { InUse = log; }

void WriteSystemLog(std::string_view line) {
  if (InUse != nullptr) InUse->Write(line);
}
