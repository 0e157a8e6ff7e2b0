// A dialling directory of any bytes, read as skarnvik-list import reads it and planned over a small
// list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_import.h"
#include "tools/list/import_syncterm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzzimport::Check(ReadSynctermBoards(bytes), size);
  return 0;
}
