// DOOR32.SYS as the BBS might hand it over, any bytes at all, through ReadDoor32Sys.
#include "door/drop_files.h"
#include "fuzz/fuzz_drop_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzdrop::StartSession("node\\");
  fuzzdrop::Rig().files.Put("node\\DOOR32.SYS", fuzzdrop::Bytes(data, size));
  fuzzdrop::RunReader(ReadDoor32Sys);
  return 0;
}
