// The program settings, read once from lines 6 to 11 of the door configuration file.
// Leaf header: standard library only.
#pragma once

#include <cstdint>

#include "base/strings.h"

// What a caller gives for a board's way in (line 11): a phone number, as the door always
// asked, a net address, or either, chosen with one key.
enum class BoardAddressKind : std::uint8_t { Phone, Net, Both };

struct ProgramSettings {
  Str255 TextSetting;            // free text for the prompt-texts component
  std::int16_t MinAddLevel = 0;  // lowest level that may add an entry
  std::int16_t SysopLevel = 0;   // from this level on any entry may be deleted
  Str255 DeleteEnabled;          // "N" in either case switches deleting off
  Str255 BellEnabled;            // "Y" in either case lets the bell code sound
  BoardAddressKind AddressKind = BoardAddressKind::Phone;  // PHONE, NET or BOTH

  bool DeletingOn() const { return !(DeleteEnabled == "N" || DeleteEnabled == "n"); }
  bool BellOn() const { return BellEnabled == "Y" || BellEnabled == "y"; }
};

inline ProgramSettings Settings;
