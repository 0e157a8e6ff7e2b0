// One yes/no reader for saving, going on with the list and deleting.
#include "app/yes_no.h"

#include <cstdint>

#include "base/strings.h"
#include "terminal/console.h"

bool AskYesNo(bool enterMeansYes) {
  // A listing asks after every entry: the answers' texts are made once.
  static const Str255 Yes("Y"), No("N");
  for (;;) {
    const std::uint8_t key = DoorReadKey();
    const std::uint8_t upper = key >= 'a' && key <= 'z' ? key - ('a' - 'A') : key;
    bool yes;
    if (upper == 'Y')
      yes = true;
    else if (upper == 'N')
      yes = false;
    else if (upper == '\r')
      yes = enterMeansYes;
    else
      continue;
    DoorWriteLn(yes ? Yes : No);
    return yes;
  }
}
