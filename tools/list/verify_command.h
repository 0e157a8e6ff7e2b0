// skarnvik-list verify: every board with a net address tried, the results kept in SKARNV.CHK;
// skarnvik-list prune: the boards that keep failing taken off the list, a plan first.
#pragma once

#include <span>
#include <string>
#include <string_view>

int RunVerify(std::span<const std::string> arguments);
inline constexpr std::string_view VerifyHelp = "verify [--timeout SECONDS] [--parallel N]";

int RunPrune(std::span<const std::string> arguments);
inline constexpr std::string_view PruneHelp =
    "prune [--failures K] [--days N] [--apply] [--include-callers]";
