// The address rules of the import readers; see import_source.h.
#include "tools/list/import_source.h"

#include "base/strings.h"
#include "platform/linux/vt/cp437.h"
#include "platform/linux/vt/utf8_decoder.h"
#include "tools/list/import_text.h"

namespace {

// Turns the address text of an imported board into the form the phone field holds, or into the
// reason it is refused. The setters trim their input, parse it and end in Store or Refuse, which
// each clear the other's field, so a board leaves with a phone or a problem but not both.
// SetAnyAddress chooses by the field's shape and hands over to the phone or net setter. File text
// quoted in a problem goes through ShownFileText first.
constexpr std::size_t ShownLimit = 60;

void Refuse(SourceBoard& board, std::string why) {
  board.phone.clear();
  board.problem = std::move(why);
}

void Store(SourceBoard& board, std::string field) {
  // A stored address longer than the field would be cut into another address.
  if (field.size() > Str255::Capacity) return Refuse(board, "the address is too long to store");
  board.phone = std::move(field);
  board.problem.clear();
}

std::size_t Colons(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += c == ':';
  return n;
}

}  // namespace

std::string_view WithoutByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

void SetNetAddress(SourceBoard& board, NetScheme scheme, std::string_view host,
                   std::string_view port) {
  host = TrimBlanks(host);
  port = TrimBlanks(port);
  if (host.empty()) return Refuse(board, "no address");
  // A URL carries its own scheme and port, so the ones given here are dropped. This cannot loop:
  // SetAnyAddress settles text with "://" itself and does not come back.
  if (host.find("://") != std::string_view::npos) return SetAnyAddress(board, host);
  std::string typed(host);
  // A bare IPv6 address beside a port of its own: the brackets are what tells them apart.
  if (Colons(typed) >= 2 && typed.front() != '[') typed = "[" + typed + "]";
  // Read after the brackets are added, so the colons inside an IPv6 address do not count as a
  // port: "::1" is by now "[::1]" and has none, while "[::1]:2323" has one.
  const bool ownPort = typed.front() == '[' ? typed.find("]:") != std::string::npos
                                            : typed.find(':') != std::string::npos;
  // The host is parsed without the separate port first, so that a failure here blames the host and
  // one below blames the port.
  std::optional<NetAddress> address = ParseTypedAddress(typed, scheme);
  if (!address)
    return Refuse(board, "\"" + ShownFileText(host) + "\" is not a host name or address");
  if (!ownPort && !port.empty()) {
    address = ParseTypedAddress(typed + ":" + std::string(port), scheme);
    if (!address)
      return Refuse(board, "the port \"" + ShownFileText(port) + "\" is not 1 to 65535");
  }
  Store(board, StoredAddress(*address));
}

void SetPhoneAddress(SourceBoard& board, std::string_view phone) {
  phone = TrimBlanks(phone);
  if (phone.empty()) return Refuse(board, "no address");
  const std::optional<std::string> digits = PhoneDigits(phone);
  if (!digits)
    return Refuse(board, "\"" + ShownFileText(phone) + "\" is not a phone number of 10 digits");
  Store(board, digits->substr(0, 3) + "-" + digits->substr(3, 3) + "-" + digits->substr(6));
}

void SetAnyAddress(SourceBoard& board, std::string_view field) {
  field = TrimBlanks(field);
  if (field.empty()) return Refuse(board, "no address");
  if (field.find("://") != std::string_view::npos) {
    const std::optional<NetAddress> address = ParseStoredAddress(field);
    if (!address) return Refuse(board, "\"" + ShownFileText(field) + "\" is not an address");
    return Store(board, StoredAddress(*address));
  }
  // Tried before the host reading, which would otherwise get a plain run of digits as a host name.
  if (PhoneDigits(field)) return SetPhoneAddress(board, field);
  SetNetAddress(board, NetScheme::Telnet, field, {});
}

std::string ShownFileText(std::string_view utf8) {
  // What reaches the sysop's terminal: no control character of either range, nothing that is
  // not UTF-8.
  std::string out;
  std::size_t characters = 0;
  Utf8Decoder decoder;
  const auto put = [&](char32_t c) {
    // Counts characters, not bytes: 60 are shown whole, and the 61st is left out and ends the text
    // with "...".
    if (++characters > ShownLimit) return false;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = U'?';
    AppendUtf8(out, c);
    return true;
  };
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(utf8[i]);
    bool more = true;
    if (byte < 0x80 && !decoder.Pending()) {
      more = put(byte);
    } else {
      switch (decoder.Feed(byte)) {
        case Utf8Decoder::Step::Pending:
          break;
        case Utf8Decoder::Step::Done:
          more = put(decoder.CodePoint());
          break;
        case Utf8Decoder::Step::Malformed:
          more = put(U'?');
          break;
        case Utf8Decoder::Step::BrokenBefore:
          more = put(U'?');
          // The byte that broke the sequence is not part of it, so it is read again as the start
          // of what follows. A sequence was pending, so i is at least 1 here.
          --i;
          break;
      }
    }
    if (!more) return out + "...";
  }
  if (decoder.Pending()) out += '?';
  return out;
}
