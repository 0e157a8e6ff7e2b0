// One pass of the main menu. Keys other than the five are dropped without an echo.
#include "app/main_menu.h"

#include "app/operations.h"
#include "app/prompt_texts.h"
#include "base/strings.h"
#include "terminal/console.h"

void MainMenu() {
  ShowPrompt("24");
  Str255 key;
  for (;;) {
    key = UpperCase(Str255(static_cast<char>(DoorReadKey())));
    const char c = key.View()[0];
    if (c == 'D' || c == 'E' || c == 'R' || c == 'A' || c == 'Q') break;
  }
  DoorWriteLn(key);
  switch (key.View()[0]) {
    case 'E':
      AddEntry();
      break;
    case 'R':
      ListEntries();
      break;
    case 'D':
      DeleteEntry();
      break;
    case 'A':
      ShowCredits();
      break;
    case 'Q':
      Menu.QuitRequested = true;
      break;
    default:
      break;
  }
}
