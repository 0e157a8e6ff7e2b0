// skarnvik-list import FORMAT FILE [--apply]: a list in the scene's formats taken into the
// door's list. Without --apply it prints what it would do and changes nothing; with it, the
// same plan, made again from the list as it is under the lock, in one rewrite.
#pragma once

#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view ImportSynopsis =
    "import csv|syncterm|json FILE [--apply] [--owner NAME]";

int RunImport(std::span<const std::string> arguments);
