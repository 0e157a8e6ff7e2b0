// The BBS drop-file readers: each fills the caller's fields of SessionInfo from its file in
// DropFilePath, or writes its error message and stops the door.
#pragma once

#include <string_view>

#include "base/strings.h"

void ReadDoorSys();
void ReadDorinfo1Def();
void ReadCallinfoBbs();
void ReadSfdoorsDat();
void ReadChainTxt();
void ReadTribbsSys();
void ReadPcboardSys();
void ReadDoor32Sys();

// True when the file can be opened for reading and writing and closed again: a read-only file
// counts as missing, as it always did for the door.
bool FileExists(const Str255& name);
// The readers' message: lead, DropFilePath in capitals, tail; then the stop.
[[noreturn]] void DropFileError(std::string_view lead, std::string_view tail);
