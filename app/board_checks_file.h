// SKARNV.CHK read by the door for the listing. Nothing about it can stop the door: a file
// that is missing, unreadable, too large or of another layout is as good as none.
#pragma once

#include <optional>

#include "app/board_checks.h"

// The checks, or nothing when there is no usable SKARNV.CHK; lines that cannot be read are
// left out.
std::optional<BoardChecks> ReadBoardChecksQuietly();
