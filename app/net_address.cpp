// Parsing and writing net addresses; see net_address.h for the forms taken.
#include "app/net_address.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

constexpr std::size_t MaxHostLength = 253;  // a DNS name, without its trailing dot
constexpr std::size_t MaxLabelLength = 63;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAlnum(char c) { return IsDigit(c) || (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'z'); }

// Four decimal octets 0-255, no leading zeros (which some resolvers read as octal).
bool IsIpv4(std::string_view text) {
  int octets = 0;
  while (true) {
    std::size_t n = 0;
    while (n < text.size() && IsDigit(text[n])) ++n;
    if (n == 0 || n > 3 || (n > 1 && text[0] == '0')) return false;
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value * 10 + (text[i] - '0');
    if (value > 255) return false;
    ++octets;
    text.remove_prefix(n);
    if (text.empty()) return octets == 4;
    if (text[0] != '.' || octets == 4) return false;
    text.remove_prefix(1);
  }
}

// RFC 4291 text form: up to eight groups of 1-4 hex digits, one "::" at most, and an IPv4
// address in place of the last two groups.
bool IsIpv6(std::string_view text) {
  if (text.empty()) return false;
  int groups = 0;
  bool compressed = false;
  std::size_t i = 0;
  if (text.substr(0, 2) == "::") {
    compressed = true;
    i = 2;
    if (i == text.size()) return true;
  } else if (text[0] == ':') {
    return false;
  }
  while (i < text.size()) {
    std::size_t n = 0;
    while (i + n < text.size() && IsHexDigit(text[i + n])) ++n;
    if (i + n < text.size() && text[i + n] == '.') {  // the embedded IPv4 tail
      if (!IsIpv4(text.substr(i))) return false;
      groups += 2;
      i = text.size();
      break;
    }
    if (n == 0 || n > 4) return false;
    ++groups;
    i += n;
    if (i == text.size()) break;
    if (text[i] != ':') return false;
    if (i + 1 < text.size() && text[i + 1] == ':') {
      if (compressed) return false;
      compressed = true;
      i += 2;
      if (i == text.size()) break;
    } else {
      ++i;
      if (i == text.size()) return false;  // a trailing single colon
    }
  }
  return compressed ? groups < 8 : groups == 8;
}

// Labels of letters, digits and inner hyphens, 1-63 each, 253 in all; a name wholly of digits
// and dots is not a name (it would be a malformed IPv4 address).
bool IsDnsName(std::string_view text) {
  if (text.empty() || text.size() > MaxHostLength) return false;
  bool allNumeric = true;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t dot = text.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
    const std::string_view label = text.substr(start, end - start);
    if (label.empty() || label.size() > MaxLabelLength) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!IsAlnum(c) && c != '-') return false;
      if (!IsDigit(c)) allNumeric = false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return !allNumeric;
}

// A host as typed or stored without a DNS name's trailing dot, not yet lowered; nothing if
// invalid.
std::optional<std::string_view> ValidHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    if (!IsIpv6(host.substr(1, host.size() - 2))) return std::nullopt;
    return host;
  }
  if (IsIpv4(host)) return host;
  // Only a DNS name may end in the root's dot; "1.2.3.4." is no address a resolver takes.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (IsDnsName(host)) return host;
  return std::nullopt;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
  }
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string_view SchemeName(NetScheme scheme) {
  switch (scheme) {
    case NetScheme::Telnet:
      return "telnet";
    case NetScheme::Ssh:
      return "ssh";
    case NetScheme::Rlogin:
      return "rlogin";
  }
  return "telnet";
}

std::uint16_t DefaultPort(NetScheme scheme) {
  switch (scheme) {
    case NetScheme::Telnet:
      return 23;
    case NetScheme::Ssh:
      return 22;
    case NetScheme::Rlogin:
      return 513;
  }
  return 23;
}

std::optional<NetScheme> SchemeNamed(std::string_view name) {
  for (NetScheme scheme : {NetScheme::Telnet, NetScheme::Ssh, NetScheme::Rlogin}) {
    const std::string_view known = SchemeName(scheme);
    if (name.size() == known.size() &&
        std::equal(name.begin(), name.end(), known.begin(),
                   [](char a, char b) { return LowerAscii(a) == b; }))
      return scheme;
  }
  return std::nullopt;
}

bool IsNetAddressChar(std::uint8_t c) {
  return IsAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
}

namespace {

// Where host and port stand in host[:port], before either is checked.
struct AddressText {
  std::string_view host, port;  // no port given: empty
};

std::optional<AddressText> SplitAddressText(std::string_view typed) {
  AddressText text{typed, {}};
  if (!typed.empty() && typed.front() == '[') {
    const std::size_t close = typed.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    text.host = typed.substr(0, close + 1);
    const std::string_view rest = typed.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      text.port = rest.substr(1);
      if (text.port.empty()) return std::nullopt;
    }
  } else if (const std::size_t colon = typed.find(':'); colon != std::string_view::npos) {
    text.host = typed.substr(0, colon);
    text.port = typed.substr(colon + 1);
    if (text.port.empty()) return std::nullopt;
  }
  return text;
}

// scheme://host[:port][/] as its scheme and what follows the scheme.
struct StoredText {
  NetScheme scheme = NetScheme::Telnet;
  std::string_view address;
};

std::optional<StoredText> SplitStoredText(std::string_view field) {
  const std::size_t mark = field.find("://");
  if (mark == std::string_view::npos) return std::nullopt;
  const std::optional<NetScheme> scheme = SchemeNamed(field.substr(0, mark));
  if (!scheme) return std::nullopt;
  std::string_view rest = field.substr(mark + 3);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  return StoredText{*scheme, rest};
}

// An address taken apart where it stands: keys of a whole list are made without a copy each.
struct AddressParts {
  NetScheme scheme = NetScheme::Telnet;
  std::string_view host;  // valid, in the letter case it was given
  std::uint16_t port = 23;
};

std::optional<AddressParts> SplitTypedAddress(std::string_view typed, NetScheme scheme) {
  const std::optional<AddressText> text = SplitAddressText(typed);
  if (!text) return std::nullopt;
  const std::optional<std::string_view> valid = ValidHost(text->host);
  if (!valid) return std::nullopt;
  AddressParts parts{scheme, *valid, DefaultPort(scheme)};
  if (!text->port.empty()) {
    const std::optional<std::uint16_t> number = ParsePort(text->port);
    if (!number) return std::nullopt;
    parts.port = *number;
  }
  return parts;
}

std::optional<AddressParts> SplitStoredAddress(std::string_view field) {
  const std::optional<StoredText> stored = SplitStoredText(field);
  if (!stored) return std::nullopt;
  return SplitTypedAddress(stored->address, stored->scheme);
}

std::optional<NetAddress> AddressOf(const std::optional<AddressParts>& parts) {
  if (!parts) return std::nullopt;
  return NetAddress{parts->scheme, Lower(parts->host), parts->port};
}

}  // namespace

std::optional<NetAddress> ParseTypedAddress(std::string_view typed, NetScheme scheme) {
  return AddressOf(SplitTypedAddress(typed, scheme));
}

std::optional<NetAddress> ParseStoredAddress(std::string_view field) {
  return AddressOf(SplitStoredAddress(field));
}

std::string StoredAddress(const NetAddress& address) {
  std::string out(SchemeName(address.scheme));
  out += "://";
  out += address.host;
  out += ':';
  out += std::to_string(address.port);
  return out;
}

std::optional<std::string> PhoneDigits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (IsDigit(c)) {
      digits += c;
    } else if (c != '-' && c != ' ' && c != '.' && c != '(' && c != ')') {
      return std::nullopt;
    }
  }
  if (digits.size() != 10) return std::nullopt;
  return digits;
}

void AppendBoardAddressKey(std::string& out, std::string_view phoneField) {
  if (const std::optional<AddressParts> address = SplitStoredAddress(phoneField)) {
    out += SchemeName(address->scheme);
    out += "://";
    for (const char c : address->host) out += LowerAscii(c);
    out += ':';
    char port[8];
    const auto written = std::to_chars(port, port + sizeof port, address->port);
    out.append(port, written.ptr);
    return;
  }
  if (const std::optional<std::string> digits = PhoneDigits(phoneField)) {
    out += "phone:";
    out += *digits;
  }
}

std::string_view StoredAddressHost(std::string_view phoneField) {
  const std::optional<StoredText> stored = SplitStoredText(phoneField);
  if (!stored) return {};
  const std::optional<AddressText> text = SplitAddressText(stored->address);
  if (!text) return {};
  std::string_view host = text->host;
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);  // as a DNS name's is
  return host;
}

std::string BoardAddressKey(std::string_view phoneField) {
  std::string key;
  AppendBoardAddressKey(key, phoneField);
  return key;
}
