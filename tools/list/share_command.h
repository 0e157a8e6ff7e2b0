// skarnvik-list share: post this board's changed entries to the board echo, read the
// entries other boards posted into the list.
#pragma once

#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view ShareHelp =
    "share post --origin ZONE:NET/NODE (--area-dir DIR | --toss-dir DIR [--area TAG]) | "
    "share read --area-dir DIR [--origin ZONE:NET/NODE] [--apply]";

int RunShare(std::span<const std::string> arguments);
