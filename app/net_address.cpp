// Parsing and writing net addresses; see net_address.h for the forms taken.
#include "app/net_address.h"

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

// A host as typed or stored, lowered, without a DNS name's trailing dot; nothing if invalid.
std::optional<std::string> NormalHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    if (!IsIpv6(host.substr(1, host.size() - 2))) return std::nullopt;
    return Lower(host);
  }
  if (IsIpv4(host)) return std::string(host);
  // Only a DNS name may end in the root's dot; "1.2.3.4." is no address a resolver takes.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (IsDnsName(host)) return Lower(host);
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
  const std::string lower = Lower(name);
  for (NetScheme scheme : {NetScheme::Telnet, NetScheme::Ssh, NetScheme::Rlogin}) {
    if (lower == SchemeName(scheme)) return scheme;
  }
  return std::nullopt;
}

bool IsNetAddressChar(std::uint8_t c) {
  return IsAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
}

std::optional<NetAddress> ParseTypedAddress(std::string_view typed, NetScheme scheme) {
  std::string_view host = typed;
  std::string_view port;
  if (!typed.empty() && typed.front() == '[') {
    const std::size_t close = typed.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = typed.substr(0, close + 1);
    const std::string_view rest = typed.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else if (const std::size_t colon = typed.find(':'); colon != std::string_view::npos) {
    host = typed.substr(0, colon);
    port = typed.substr(colon + 1);
    if (port.empty()) return std::nullopt;
  }
  const std::optional<std::string> normal = NormalHost(host);
  if (!normal) return std::nullopt;
  NetAddress address{scheme, *normal, DefaultPort(scheme)};
  if (!port.empty()) {
    const std::optional<std::uint16_t> number = ParsePort(port);
    if (!number) return std::nullopt;
    address.port = *number;
  }
  return address;
}

std::optional<NetAddress> ParseStoredAddress(std::string_view field) {
  const std::size_t mark = field.find("://");
  if (mark == std::string_view::npos) return std::nullopt;
  const std::optional<NetScheme> scheme = SchemeNamed(field.substr(0, mark));
  if (!scheme) return std::nullopt;
  std::string_view rest = field.substr(mark + 3);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  return ParseTypedAddress(rest, *scheme);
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

std::string BoardAddressKey(std::string_view phoneField) {
  if (const std::optional<NetAddress> address = ParseStoredAddress(phoneField)) {
    return StoredAddress(*address);
  }
  if (const std::optional<std::string> digits = PhoneDigits(phoneField)) return "phone:" + *digits;
  return {};
}
