// skarnvik-list export FORMAT [--out FILE] [--with-owners]: the list in one of the formats
// other programs read, on standard output or into a new file renamed into place.
#pragma once

#include <span>
#include <string>
#include <string_view>

int RunExport(std::span<const std::string> arguments);
inline constexpr std::string_view ExportHelp =
    "export syncterm|csv|json|html [--out FILE] [--with-owners]";
