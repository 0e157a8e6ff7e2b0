// The main menu: prompt "24", one of E, R, D, A or Q, echoed in upper case.
#pragma once

struct MenuState {
  bool QuitRequested = false;
};

inline MenuState Menu;

void MainMenu();
