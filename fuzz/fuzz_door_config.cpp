// The door configuration, any bytes, read as the door reads it at start-up: lines 1 to 5,
// then the drop file of the BBS type it names, from a directory holding one of each kind.
#include "door/command_line.h"
#include "door/startup.h"
#include "fuzz/fuzz_drop_machine.h"

namespace {
void ReadConfiguration() {
  ReadConfigLines();
  if (!LocalLogonRequested()) ReadDropFile();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzdrop::StartSession("");
  auto& files = fuzzdrop::Rig().files;
  CommandLine.Parameters = {"SKARNV.CFG"};
  files.Put("SKARNV.CFG", fuzzdrop::Bytes(data, size));
  files.Put("node1\\door.sys", "COM1:\r\n2400\r\n8\r\n1\r\n");
  files.Put("node1\\DORINFO1.DEF", "BBS\r\nA\r\nB\r\nCOM1\r\n2400 BAUD,N,8,1\r\n");
  files.Put("node1\\CALLINFO.BBS", "NAME\r\n0\r\n");
  files.Put("node1\\SFDOORS.DAT", "1\r\nNAME\r\n");
  files.Put("node1\\CHAIN.TXT", "1\r\nALIAS\r\nNAME\r\n");
  files.Put("node1\\TRIBBS.SYS", "1\r\nNAME\r\n");
  files.Put("node1\\PCBOARD.SYS", std::string(128, ' '));
  files.Put("node1\\USERS", std::string(400, ' '));
  fuzzdrop::RunReader(ReadConfiguration);
  return 0;
}
