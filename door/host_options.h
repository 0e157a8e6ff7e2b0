// The options a BBS host can put in the door's arguments, taken out before the door's own
// parameters are read, so that the configuration file stays parameter 1 and "/L" or the
// interrupt line parameter 2. Holds the drop-file directory they give.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HostOptions {
  std::vector<std::string> parameters;                  // what is left for the door, in order
  std::optional<std::string> dropDir;                   // --dropdir=DIR
  std::array<std::optional<std::string>, 4> endpoints;  // --com1= .. --com4=
  bool help = false;
  bool version = false;
  std::string refused;  // the one line that refuses the command line; empty when accepted
};

HostOptions TakeHostOptions(const std::vector<std::string>& arguments);

// The drop-file directory that replaces line 2 of the configuration: --dropdir, else
// SKARNV_DROPDIR, else none. The --com options as given, for the drop file readers that
// must know whether the sysop named a port's line.
struct DoorOptionsState {
  std::optional<std::string> DropDir;
  std::array<std::optional<std::string>, 4> Endpoints;
};
inline DoorOptionsState DoorOptions;
std::optional<std::string> DropDirOverride();
// Whether --comN or SKARNV_COMn names what stands behind the port (1 to 4), not empty.
bool SysopNamesLine(int comPort);

// The --help text of a program that takes the door's parameters and options; extra lists
// options of its own, each line ending in a line feed.
std::string UsageText(std::string_view program, std::string_view extra = {});
