// PCBOARD.SYS and USERS from one input: the first byte chooses how much of the rest is
// PCBOARD.SYS (mostly a whole record, sometimes a short one), the remainder is USERS.
#include "door/drop_files.h"
#include "fuzz/fuzz_drop_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzzdrop::Bytes(data + 1, size - 1);
  const std::size_t doorSize =
      std::min<std::size_t>(rest.size(), (data[0] & 1) ? data[0] >> 1 : 128);
  fuzzdrop::StartSession("pcb\\");
  fuzzdrop::Rig().files.Put("pcb\\PCBOARD.SYS", rest.substr(0, doorSize));
  if ((data[0] & 2) == 0) fuzzdrop::Rig().files.Put("pcb\\USERS", rest.substr(doorSize));
  fuzzdrop::RunReader(ReadPcboardSys);
  return 0;
}
