// The program settings, read once from lines 6 to 10 of the door configuration file.
// Leaf header: standard library only.
#pragma once

#include <cstdint>

#include "base/strings.h"

struct ProgramSettings {
  Str255 TextSetting;            // free text for the prompt-texts component
  std::int16_t MinAddLevel = 0;  // lowest level that may add an entry
  std::int16_t SysopLevel = 0;   // from this level on any entry may be deleted
  Str255 DeleteEnabled;          // "N" in either case switches deleting off
  Str255 BellEnabled;            // "Y" in either case lets the bell code sound

  bool DeletingOn() const { return !(DeleteEnabled == "N" || DeleteEnabled == "n"); }
  bool BellOn() const { return BellEnabled == "Y" || BellEnabled == "y"; }
};

inline ProgramSettings Settings;
