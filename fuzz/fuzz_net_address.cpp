// Net addresses as callers type them and as lists store them: an address taken is written in
// one normal form that reads back as itself, and a board's key is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/net_address.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckTaken(const NetAddress& address) {
  const std::string stored = StoredAddress(address);
  Check(ParseStoredAddress(stored) == address);
  Check(BoardAddressKey(stored) == stored);
  Check(address.port != 0 && !address.host.empty());
  for (char c : address.host) {
    Check(IsNetAddressChar(static_cast<std::uint8_t>(c)) && !(c >= 'A' && c <= 'Z'));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto typed = ParseTypedAddress(text)) {
    CheckTaken(*typed);
    for (char c : text) Check(IsNetAddressChar(static_cast<std::uint8_t>(c)));
  }
  if (const auto stored = ParseStoredAddress(text)) CheckTaken(*stored);
  const std::string key = BoardAddressKey(text);
  if (!key.empty()) Check(BoardAddressKey(key) == key || key.starts_with("phone:"));
  // An import passes over a list's entries by their host: a field with a net key holds that
  // key's host, in some letter case.
  if (!key.empty() && !key.starts_with("phone:")) {
    const std::string_view host = StoredAddressHost(text), keyHost = StoredAddressHost(key);
    Check(host.size() == keyHost.size());
    for (std::size_t i = 0; i < host.size(); ++i)
      Check(host[i] == keyHost[i] ||
            (host[i] >= 'A' && host[i] <= 'Z' && host[i] + 32 == keyHost[i]));
  }
  return 0;
}
