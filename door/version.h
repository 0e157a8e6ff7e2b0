// Version of the door library (session, start-up, console, serial, sysop keys), as the
// credits show it.
#pragma once

#include <string_view>

inline constexpr std::string_view DoorLibraryVersion = "1.0";
