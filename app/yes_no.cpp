// One yes/no reader for saving, going on with the list and deleting.
#include "app/yes_no.h"

#include "base/strings.h"
#include "terminal/console.h"

bool AskYesNo(bool enterMeansYes) {
  for (;;) {
    const Str255 key = UpperCase(Str255(static_cast<char>(DoorReadKey())));
    bool yes;
    if (key == "Y")
      yes = true;
    else if (key == "N")
      yes = false;
    else if (key == "\r")
      yes = enterMeansYes;
    else
      continue;
    DoorWriteLn(yes ? "Y" : "N");
    return yes;
  }
}
