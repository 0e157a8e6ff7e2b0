// Taking the host's options out of the command line, and the drop-file directory override.
#include "door/host_options.h"

#include "platform/machine.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "--comN=" with N from 1 to 4: the port's index, else -1.
int ComOption(std::string_view argument) {
  if (argument.size() < 7 || !StartsWith(argument, "--com") || argument[6] != '=') return -1;
  const char digit = argument[5];
  return digit >= '1' && digit <= '4' ? digit - '1' : -1;
}

constexpr std::string_view Parameters =
    "Parameters:\n"
    "  CONFIG-FILE         the door configuration (SKARNV.CFG): BBS type, drop-file directory,\n"
    "                      BBS name, sysop name, locked speed, then the door's own settings\n"
    "  /L                  a local logon: the sysop types a name; no drop file is read\n"
    "  IRQ                 the serial port's interrupt line, 0 to 15 (0: the port's own)\n";

constexpr std::string_view OptionsHelp =
    "Options (a BBS host may fill its placeholders into them):\n"
    "  --dropdir=DIR       the node's drop-file directory, in place of line 2 of CONFIG-FILE\n"
    "  --com1=ENDPOINT .. --com4=ENDPOINT\n"
    "                      what stands behind COM1 to COM4: a device (/dev/ttyS0), stdio,\n"
    "                      fd:N (an inherited socket or tty), connect:HOST:PORT (a port the\n"
    "                      BBS listens on) or tcp:HOST:PORT (listen for one telnet caller);\n"
    "                      all but a device may add ,telnet and ,utf8\n"
    "  --help              this text\n"
    "  --version           the version\n"
    "Environment:\n"
    "  SKARNV_COM1 .. SKARNV_COM4  the same as --com1 .. --com4 (an option wins)\n"
    "  SKARNV_DROPDIR      the same as --dropdir (the option wins)\n"
    "  SKARNV_SOCKET_TELNET=on  the socket DOOR32.SYS hands over speaks telnet (default:\n"
    "                      plain bytes, as a host that has done the telnet work gives it)\n"
    "  SKARNV_SYSLOG       off: no system log; a socket path: log there, not to /dev/log\n"
    "  COMSPEC, SHELL      the command interpreter of the sysop's drop to a shell\n"
    "  PATH                searched for SKARNV.OVR after the current and the program's\n"
    "                      directory\n";

}  // namespace

std::string UsageText(std::string_view program, std::string_view extra) {
  std::string text = "usage: " + std::string(program) + " [OPTION]... CONFIG-FILE [/L | IRQ]\n";
  text += Parameters;
  text += OptionsHelp;
  // The program's own options go in after the shared ones, before the environment.
  const std::size_t environment = text.find("Environment:\n");
  text.insert(environment, extra);
  return text;
}

HostOptions TakeHostOptions(const std::vector<std::string>& arguments) {
  HostOptions options;
  for (const std::string& argument : arguments) {
    const std::string_view text = argument;
    if (text == "--help") {
      options.help = true;
    } else if (text == "--version") {
      options.version = true;
    } else if (StartsWith(text, "--dropdir=")) {
      options.dropDir = std::string(text.substr(10));
      if (options.dropDir->empty() && options.refused.empty())
        options.refused = "--dropdir= needs a directory";
    } else if (const int port = ComOption(text); port >= 0) {
      auto& endpoint = options.endpoints[static_cast<std::size_t>(port)];
      endpoint = std::string(text.substr(7));
      if (endpoint->empty() && options.refused.empty())
        options.refused = std::string(text) + " needs an endpoint";
    } else if (StartsWith(text, "--")) {
      if (options.refused.empty()) options.refused = "unknown option '" + argument + "'";
    } else {
      options.parameters.push_back(argument);
    }
  }
  return options;
}

std::optional<std::string> DropDirOverride() {
  if (DoorOptions.DropDir) return DoorOptions.DropDir;
  std::optional<std::string> variable = GetEnvironment("SKARNV_DROPDIR");
  if (variable && variable->empty()) return std::nullopt;
  return variable;
}
