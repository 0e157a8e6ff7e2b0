// Reading the program settings from lines 6 to 11 of the door configuration file.
#pragma once

void ReadProgramSettings();
