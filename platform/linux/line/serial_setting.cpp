// Parsing of the endpoint settings: "stdio", "fd:N", "connect:HOST:PORT", "tcp:HOST:PORT"
// or a device path, each optionally followed by ",utf8" or ",auto", and all but a device by
// ",telnet".
#include "platform/linux/line/serial_setting.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace {

// Turns the text of one COM port's setting into a SerialSetting, and lets endpoints given per port
// override the lookup that supplies such texts. ParseSerialSetting first settles the endpoint
// before the first comma, then walks the options after it. A bad text is reported through
// setting.error, which holds the first fault found; fields filled before it stay filled.
// SerialSettingName makes the key that the override compares with, so both sides must build names
// through it.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// HOST:PORT, where HOST may be empty or a bracketed IPv6 address.
bool SplitHostPort(std::string_view text, SerialSetting& setting) {
  // The last colon divides, so an IPv6 host keeps its own: "[::1]:23" gives host "::1" and port
  // "23".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  int number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // from_chars stops at the first non-digit, so the end check is what refuses "23x"; a number too
  // big for int comes back as an error. Nothing is stored until all checks pass.
  if (port.empty() || error != std::errc{} || end != port.data() + port.size() || number < 1 ||
      number > 65535)
    return false;
  setting.host = std::string(host);
  setting.port = std::string(port);
  return true;
}

}  // namespace

std::string SerialSettingName(int comPort) { return "SKARNV_COM" + std::to_string(comPort); }

SerialSetting ParseSerialSetting(int comPort, const std::optional<std::string>& value) {
  SerialSetting setting;
  // An empty value counts as unset. Device numbers start at 0, so COM1 falls back to /dev/ttyS0.
  if (!value || value->empty()) {
    setting.path = "/dev/ttyS" + std::to_string(comPort - 1);
    setting.text = setting.path;
    return setting;
  }
  setting.text = *value;
  std::string_view text = *value;
  const std::size_t comma = text.find(',');
  const std::string_view endpoint = text.substr(0, comma);
  std::string_view options = comma == std::string_view::npos ? "" : text.substr(comma + 1);

  if (endpoint == "stdio") {
    setting.kind = SerialSetting::Kind::Stdio;
  } else if (StartsWith(endpoint, "fd:")) {
    setting.kind = SerialSetting::Kind::Descriptor;
    const std::string_view number = endpoint.substr(3);
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), setting.fd);
    // from_chars accepts a minus sign, so "fd:-1" parses and needs the range check.
    if (number.empty() || error != std::errc{} || end != number.data() + number.size() ||
        setting.fd < 0)
      setting.error = "not a descriptor number";
  } else if (StartsWith(endpoint, "connect:")) {
    setting.kind = SerialSetting::Kind::Connect;
    // A connection needs a host to call, while the listening form below lets it be empty.
    if (!SplitHostPort(endpoint.substr(8), setting) || setting.host.empty())
      setting.error = "expected connect:HOST:PORT";
  } else if (StartsWith(endpoint, "tcp:")) {
    setting.kind = SerialSetting::Kind::Listen;
    setting.telnet = true;  // a telnet client is what reaches a listening port
    if (!SplitHostPort(endpoint.substr(4), setting)) setting.error = "expected tcp:HOST:PORT";
  } else if (StartsWith(endpoint, "/")) {
    setting.kind = SerialSetting::Kind::Device;
    setting.path = std::string(endpoint);
  } else {
    setting.error = "not a device path, stdio, fd:N, connect:HOST:PORT or tcp:HOST:PORT";
  }

  // For "stdio,telnet,utf8" the passes see "telnet", then "utf8", and leave at the break. A
  // trailing comma yields an empty option, refused as unknown.
  while (setting.error.empty() && comma != std::string_view::npos) {
    const std::size_t next = options.find(',');
    const std::string_view option = options.substr(0, next);
    if (option == "telnet" && setting.kind == SerialSetting::Kind::Device)
      setting.error = "a device does not speak telnet";  // a modem line carries bytes as typed
    else if (option == "telnet")
      setting.telnet = true;
    else if (option == "utf8")
      setting.utf8 = true;
    else if (option == "auto")
      setting.utf8Auto = true;
    else
      setting.error = "unknown option '" + std::string(option) + "'";
    if (next == std::string_view::npos) break;
    options = options.substr(next + 1);
  }
  // Tested after the loop, so the order of the two options does not matter.
  if (setting.error.empty() && setting.utf8 && setting.utf8Auto)
    setting.error = "',utf8' and ',auto' do not go together";
  return setting;
}

SettingLookup WithGivenEndpoints(const GivenEndpoints& given, SettingLookup environment) {
  // The closure keeps its own copies of both sources, so it can outlive the arguments.
  return [given, environment = std::move(environment)](const std::string& name) {
    for (int port = 1; port <= 4; ++port)
      if (given[static_cast<std::size_t>(port - 1)] && name == SerialSettingName(port))
        return given[static_cast<std::size_t>(port - 1)];
    return environment(name);
  };
}
