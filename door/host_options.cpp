// Taking the host's options out of the command line, and the drop-file directory override.
#include "door/host_options.h"

#include "platform/machine.h"

namespace {

// Sorts a program's arguments into host options and the door's own parameters, builds the help
// text, and answers what the options or the environment say about the drop-file directory and the
// COM lines. TakeHostOptions only fills the HostOptions it returns. DropDirOverride and
// SysopNamesLine read the shared DoorOptions instead, so that has to be filled before they are
// asked. Both turn to the environment only when the option was not given.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "--comN=" with N from 1 to 4: the port's index, else -1.
int ComOption(std::string_view argument) {
  // "--com1=" is 7 characters long, so the size test must come first to keep indexes 5 and 6
  // inside the text. "--com10=" fails because its character 6 is '0'.
  if (argument.size() < 7 || !StartsWith(argument, "--com") || argument[6] != '=') return -1;
  const char digit = argument[5];
  return digit >= '1' && digit <= '4' ? digit - '1' : -1;
}

// Every line fits an 80-column terminal.
constexpr std::string_view Parameters =
    "Parameters:\n"
    "  CONFIG-FILE       the door configuration (SKARNV.CFG): BBS type, drop-file\n"
    "                    directory, BBS name, sysop name, locked speed, then the\n"
    "                    door's own settings\n"
    "  /L                a local logon: the sysop types a name; no drop file is read\n"
    "  IRQ               the serial port's interrupt line, 0 to 15 (0: its own)\n";

// UsageText searches for the "Environment:" heading with its line feed; reword it there too, or
// the insert throws.
constexpr std::string_view OptionsHelp =
    "Options (a BBS host may fill its placeholders into them):\n"
    "  --dropdir=DIR     the node's drop-file directory, in place of line 2 of\n"
    "                    CONFIG-FILE\n"
    "  --com1=ENDPOINT .. --com4=ENDPOINT\n"
    "                    what stands behind COM1 to COM4:\n"
    "                      /dev/ttyS0         a serial device or modem (any device)\n"
    "                      stdio              standard input and output\n"
    "                      fd:N               descriptor N: a socket or tty given\n"
    "                      connect:HOST:PORT  the BBS hands the caller over there\n"
    "                      tcp:HOST:PORT      listen for one telnet caller\n"
    "                    and after it\n"
    "                      ,telnet            speak telnet (not on a device)\n"
    "                      ,utf8              the caller's terminal is UTF-8\n"
    "                      ,auto              ask the caller's terminal: UTF-8?\n"
    "                    (,utf8 and ,auto do not go together)\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "Environment:\n"
    "  SKARNV_COM1 .. SKARNV_COM4\n"
    "                    the same as --com1 .. --com4 (an option wins)\n"
    "  SKARNV_DROPDIR    the same as --dropdir (the option wins)\n"
    "  SKARNV_SOCKET_TELNET=on\n"
    "                    the socket DOOR32.SYS hands over speaks telnet (default:\n"
    "                    plain bytes, as from a host that did the telnet work)\n"
    "  SKARNV_SYSLOG     off: no system log; a socket path: the log goes there, not\n"
    "                    to /dev/log\n"
    "  SKARNV_SYSOP      off: no sysop console (skarnvik-sysop) for this door\n"
    "  SKARNV_SYSOP_DIR  the directory of the sysop consoles' sockets (default:\n"
    "                    $XDG_RUNTIME_DIR/skarnvik, else /tmp/skarnvik-USER)\n"
    "  COMSPEC, SHELL    the command interpreter of the sysop's drop to a shell\n"
    "  PATH              searched for SKARNV.OVR after the current and the\n"
    "                    program's directory; ../lib/skarnvik and\n"
    "                    ../lib/MULTIARCH/skarnvik beside the program's come last\n";

}  // namespace

std::string UsageText(std::string_view program, std::string_view extra) {
  std::string text = "usage: " + std::string(program) + " [OPTION]... CONFIG-FILE [/L | IRQ]\n";
  text += Parameters;
  text += OptionsHelp;
  // The program's own options go in after the shared ones, before the environment.
  const std::size_t environment = text.find("Environment:\n");
  // The heading follows extra directly, so extra's last line needs its line feed; an empty extra
  // changes nothing.
  text.insert(environment, extra);
  return text;
}

// Goes through every argument even after a fault, and refused keeps the first one. A repeated
// option overwrites the earlier value but does not lift a refusal.
HostOptions TakeHostOptions(const std::vector<std::string>& arguments) {
  HostOptions options;
  for (const std::string& argument : arguments) {
    const std::string_view text = argument;
    if (text == "--help") {
      options.help = true;
    } else if (text == "--version") {
      options.version = true;
    } else if (StartsWith(text, "--dropdir=")) {
      // 10 is the length of "--dropdir=".
      options.dropDir = std::string(text.substr(10));
      if (options.dropDir->empty() && options.refused.empty())
        options.refused = "--dropdir= needs a directory";
    } else if (const int port = ComOption(text); port >= 0) {
      // "--com2=stdio" gives port 1, so the second endpoint becomes "stdio".
      auto& endpoint = options.endpoints[static_cast<std::size_t>(port)];
      endpoint = std::string(text.substr(7));
      if (endpoint->empty() && options.refused.empty())
        options.refused = std::string(text) + " needs an endpoint";
    } else if (StartsWith(text, "--")) {
      // Must stay behind the known options; "--com5=stdio" and "--dropdir" without its '=' end
      // here.
      if (options.refused.empty()) options.refused = "unknown option '" + argument + "'";
    } else {
      // "SKARNV.CFG --com1=stdio /L" leaves "/L" as parameter 2; a single dash is not an option
      // either.
      options.parameters.push_back(argument);
    }
  }
  // The parameters and values are filled in even when refused is set, so the caller has to look at
  // refused first.
  return options;
}

std::optional<std::string> DropDirOverride() {
  // A given option is returned as it stands; only an empty variable counts as unset, which leaves
  // the configuration's directory in force.
  if (DoorOptions.DropDir) return DoorOptions.DropDir;
  std::optional<std::string> variable = GetEnvironment("SKARNV_DROPDIR");
  if (variable && variable->empty()) return std::nullopt;
  return variable;
}

bool SysopNamesLine(int comPort) {
  // Keeps the index below within the four endpoints, and answers false for port 0, a local
  // session.
  if (comPort < 1 || comPort > 4) return false;
  std::optional<std::string> given = DoorOptions.Endpoints[static_cast<std::size_t>(comPort - 1)];
  // An option given empty still hides the variable, and the answer is then false.
  if (!given) given = GetEnvironment("SKARNV_COM" + std::to_string(comPort));
  return given && !given->empty();
}
