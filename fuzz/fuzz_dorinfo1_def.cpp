// DORINFO1.DEF as the BBS might hand it over, any bytes at all, through ReadDorinfo1Def.
#include "door/drop_files.h"
#include "fuzz/fuzz_drop_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzdrop::StartSession("node\\");
  fuzzdrop::Rig().files.Put("node\\DORINFO1.DEF", fuzzdrop::Bytes(data, size));
  fuzzdrop::RunReader(ReadDorinfo1Def);
  return 0;
}
