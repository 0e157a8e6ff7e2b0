// The sysop's drop to a shell (Alt+D): the caller is told and waits, the sysop runs the
// command interpreter, and both screens come back as they stood. Holds the saved screen.
#pragma once

#include "sysop/screen_rect.h"

struct ShellState {
  ScreenImage ShellScreen{};  // the whole local screen at the last drop
};

inline ShellState Shell;

void DropToDos();
