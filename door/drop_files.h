// The BBS drop-file readers: each fills the caller's fields of SessionInfo from its file in
// DropFilePath, or writes its error message and stops the door.
#pragma once

void ReadDoorSys();
void ReadDorinfo1Def();
void ReadCallinfoBbs();
void ReadSfdoorsDat();
void ReadChainTxt();
void ReadTribbsSys();
void ReadPcboardSys();
