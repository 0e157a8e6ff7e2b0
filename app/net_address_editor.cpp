// The net address editor: echoes like the line editor, keeps only address characters, and
// checks the address on Enter. No state between calls.
#include "app/net_address_editor.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/net_address.h"
#include "app/prompt_texts.h"
#include "terminal/console.h"
#include "terminal/line_input.h"

namespace {

constexpr std::uint8_t Enter = 13;

// "telnet://" and ":23" added to what was typed must still fit the 255 bytes of the entry's
// field, so the longest address typed is kept whole when stored.
constexpr std::size_t MostTyped = Str255::Capacity - 9 - 3;

// The host as the parser splits it off: up to the closing bracket, else up to the first colon.
std::string_view HostPart(std::string_view typed) {
  if (!typed.empty() && typed.front() == '[') {
    const std::size_t close = typed.find(']');
    return close == std::string_view::npos ? typed : typed.substr(0, close + 1);
  }
  return typed.substr(0, typed.find(':'));
}

// Why the typed text is no address: its port when the host alone would do, else its host.
Str255 RefusalPrompt(std::string_view typed) {
  const std::string_view host = HostPart(typed);
  return host.size() < typed.size() && ParseTypedAddress(host) ? "38" : "37";
}

}  // namespace

std::optional<Str255> ReadNetAddress() {
  ShowPrompt("35");
  Str255 typed;
  for (;;) {
    const std::uint8_t key = DoorReadKey();
    if (key == Enter) {
      if (typed.Empty()) return std::nullopt;
      if (const std::optional<NetAddress> address = ParseTypedAddress(typed.View())) {
        return Str255(StoredAddress(*address));
      }
      DoorWriteLn(Str255());
      ShowPrompt(RefusalPrompt(typed.View()));
      ShowPrompt("35");
      DoorWrite(typed);
    } else if (IsBackspaceKey(key)) {
      if (typed.Empty()) continue;
      typed.RemoveLast();
      DoorWrite("\b \b");
    } else if (IsNetAddressChar(key) && typed.Length() < MostTyped) {
      typed.Append(static_cast<char>(key));
      DoorWrite(Str255(static_cast<char>(key)));
    }
  }
}
