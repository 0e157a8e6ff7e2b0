// Loading SKARNV.OVR with dlopen, and the executable's own directory.
#pragma once

#include <optional>

#include "platform/modules.h"

class LinuxModules final : public Modules {
 public:
  void* Load(const std::string& path, std::string& why) override;
  std::string Refusal(const std::string& path) override;
  void* Symbol(void* module, const char* name) override;
  std::string ExecutableDirectory() override;
  // Tests point this elsewhere; otherwise /proc/self/exe decides.
  std::optional<std::string> executableDirectory;
};
