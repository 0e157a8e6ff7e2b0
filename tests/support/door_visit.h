// A whole door run in-process on the fake machine, in a temporary directory: write the
// configuration and data files, queue keys, run, then inspect screen, files and exit code.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/fake_machine.h"

// Copies the built SKARNV.OVR into the directory, so the door finds it there as it would on
// a node.
void CopyPromptTexts(const TemporaryDirectory& dir);

// A configuration file of ten lines, CR LF ended, with these values.
std::string ConfigText(const std::string& bbsType = "GAP", const std::string& minAddLevel = "10",
                       const std::string& sysopLevel = "100", const std::string& deleting = "Y",
                       const std::string& bell = "N");

// A DOOR.SYS for Ada Lovelace (alias Countess) on COM1 at the speed, with ANSI on or off;
// lines (numbered from 1) given in changes replace the usual ones.
std::string DoorSysText(bool ansi, const std::string& speed = "2400",
                        const std::map<int, std::string>& changes = {});

// A TCP port on the loopback that nobody listens on just now.
int FreeLoopbackPort();

struct DoorVisit {
  DoorVisit();  // SKARNV.OVR copied into the directory, SKARNV.CFG written with ConfigText()
  int Run(const std::vector<std::string>& parameters = {"SKARNV.CFG", "/L"});
  // The log's lines without their CR LF.
  std::vector<std::string> LogLines() const;
  // All 25 rows of the local screen, one string each, trailing blanks cut.
  std::string ScreenText() const;

  TemporaryDirectory dir;
  FakeMachine machine;
};
