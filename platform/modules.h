// Loadable code modules (the prompt texts' SKARNV.OVR) and where the program itself lives.
#pragma once

#include <string>
#include <string_view>

struct Modules {
  virtual ~Modules() = default;
  // The loaded module, or nullptr with the reason in why.
  virtual void* Load(const std::string& path, std::string& why) = 0;
  virtual void* Symbol(void* module, const char* name) = 0;
  // Directory of the running program's executable file, without a final separator.
  virtual std::string ExecutableDirectory() = 0;
};
