// Loadable code modules (the prompt texts' SKARNV.OVR) and where the program itself lives.
#pragma once

#include <string>
#include <string_view>

struct Modules {
  virtual ~Modules() = default;
  // The loaded module, or nullptr with the reason in why.
  virtual void* Load(const std::string& path, std::string& why) = 0;
  // Why the module at path must not be loaded (it, or a directory it is found through, is
  // not a regular file, or may be written by a user other than the program's and root);
  // empty when it may be.
  virtual std::string Refusal(const std::string& path) = 0;
  virtual void* Symbol(void* module, const char* name) = 0;
  // Directory of the running program's executable file, without a final separator.
  virtual std::string ExecutableDirectory() = 0;
};
