// Version of the text-code unit (the backquote code language), as the credits show it.
#pragma once

#include <string_view>

inline constexpr std::string_view TextCodeUnitVersion = "1.0";
