// Net addresses of boards: what a caller may type, the form stored in an entry's phone field
// ("telnet://host:port"), and the key a board is known by when lists are matched.
// Pure functions over text; no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class NetScheme : std::uint8_t { Telnet, Ssh, Rlogin };

struct NetAddress {
  NetScheme scheme = NetScheme::Telnet;
  std::string host;  // lower case, no trailing dot; an IPv6 address keeps its brackets
  std::uint16_t port = 23;

  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

std::string_view SchemeName(NetScheme scheme);                // "telnet", "ssh", "rlogin"
std::uint16_t DefaultPort(NetScheme scheme);                  // 23, 22, 513
std::optional<NetScheme> SchemeNamed(std::string_view name);  // any letter case

// Letters, digits and what a host and port can hold: '-', '.', ':', '[', ']'.
bool IsNetAddressChar(std::uint8_t c);

// host[:port] as a caller types it: a DNS name of RFC 1123 labels, an IPv4 address or a
// bracketed IPv6 address; the port 1 to 65535, the scheme's default when missing.
std::optional<NetAddress> ParseTypedAddress(std::string_view typed,
                                            NetScheme scheme = NetScheme::Telnet);
// scheme://host:port (any letter case in scheme and host; the port may be missing).
std::optional<NetAddress> ParseStoredAddress(std::string_view field);
// "telnet://host:port" with the port always written. A host near the 253 characters a DNS
// name may have gives more than the 255 an entry's field holds: check before storing it.
std::string StoredAddress(const NetAddress& address);

// The ten digits of a phone number NNN-NNN-NNNN (dashes, blanks, dots and brackets ignored),
// or nothing when the text holds anything else or another count of digits.
std::optional<std::string> PhoneDigits(std::string_view text);

// What a board is known by when lists meet: "telnet://host:port" for a net address,
// "phone:NNNNNNNNNN" for a phone number, empty for a field that is neither.
std::string BoardAddressKey(std::string_view phoneField);
// The same key appended to out: a whole list's keys are made in one reused text.
void AppendBoardAddressKey(std::string& out, std::string_view phoneField);
// Where the host of a stored address stands, without a trailing dot, neither checked nor
// lowered: a field whose key is a net address holds that key's host here, in some letter
// case. Empty for a field without a scheme.
std::string_view StoredAddressHost(std::string_view phoneField);
