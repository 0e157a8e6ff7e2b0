// What stands behind COM1 to COM4 on Linux: the machine's own setting SKARNV_COM1 to
// SKARNV_COM4, parsed. No setting means /dev/ttyS0 to /dev/ttyS3, as on a Linux PC.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

struct SerialSetting {
  enum class Kind { Device, Stdio, Descriptor, Connect, Listen };
  Kind kind = Kind::Device;
  std::string path;        // a device
  int fd = -1;             // an inherited descriptor
  std::string host, port;  // connect or listen; an empty host listens on every address
  bool telnet = false;
  bool utf8 = false;
  bool utf8Auto = false;  // the door asks the caller's terminal whether it takes UTF-8
  std::string text;       // the setting as given, for messages
  std::string error;      // why the setting cannot be used; empty when it can
};

// The environment variable that names the port's endpoint.
std::string SerialSettingName(int comPort);
SerialSetting ParseSerialSetting(int comPort, const std::optional<std::string>& value);

// Where the settings of COM1 to COM4 are looked up by name (SKARNV_COMn).
using SettingLookup = std::function<std::optional<std::string>(const std::string&)>;
// Endpoints named on the command line for COM1 to COM4; each given one wins over its
// SKARNV_COMn, which environment looks up otherwise.
using GivenEndpoints = std::array<std::optional<std::string>, 4>;
SettingLookup WithGivenEndpoints(const GivenEndpoints& given, SettingLookup environment);
