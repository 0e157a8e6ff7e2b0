// chain.txt as the BBS might hand it over, any bytes at all, through ReadChainTxt.
#include "door/drop_files.h"
#include "fuzz/fuzz_drop_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzdrop::StartSession("node\\");
  fuzzdrop::Rig().files.Put("node\\chain.txt", fuzzdrop::Bytes(data, size));
  fuzzdrop::RunReader(ReadChainTxt);
  return 0;
}
