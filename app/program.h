// The whole door: start-up, the application, and the one exit procedure on every end.
#pragma once

#include <string>
#include <vector>

// Runs the door with its command-line parameters (without the program name) on the machine
// in use and gives back the exit code. The exit procedure has run when it returns.
int RunProgram(const std::vector<std::string>& parameters);
