// Net addresses: what a caller may type, the stored scheme://host:port form read back, and the
// key boards are matched by.
#include "app/net_address.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

namespace {

struct TypedCase {
  std::string typed;
  std::optional<std::string> stored;  // nothing: the address is refused
};

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// A DNS name of the given length: labels of 63 letters joined by dots, the last one shorter.
std::string NameOfLength(std::size_t length) {
  std::string name;
  while (name.size() < length) {
    if (!name.empty()) name += '.';
    name += Repeat('a', std::min<std::size_t>(63, length - name.size()));
  }
  return name;
}

TEST(NetAddress, TypedAddresses) {
  const std::string longest = NameOfLength(253);
  const TypedCase cases[] = {
      // DNS names of RFC 1123 labels: letters, digits, inner hyphens; a leading digit is fine.
      {"bbs.example.com", "telnet://bbs.example.com:23"},
      {"localhost", "telnet://localhost:23"},
      {"1st-bbs.example.org", "telnet://1st-bbs.example.org:23"},
      {"a-b--c.example", "telnet://a-b--c.example:23"},
      {"example.123", "telnet://example.123:23"},
      {"-bbs.example.com", std::nullopt},
      {"bbs-.example.com", std::nullopt},
      {"bbs..example.com", std::nullopt},
      {".example.com", std::nullopt},
      {"bbs_1.example.com", std::nullopt},
      {"bbs example.com", std::nullopt},
      {"", std::nullopt},
      {Repeat('a', 63) + ".com", "telnet://" + Repeat('a', 63) + ".com:23"},
      {Repeat('a', 64) + ".com", std::nullopt},
      {longest, "telnet://" + longest + ":23"},
      {NameOfLength(254), std::nullopt},
      // Case and the trailing dot of a fully qualified name.
      {"BBS.Example.COM", "telnet://bbs.example.com:23"},
      {"bbs.example.com.", "telnet://bbs.example.com:23"},
      {"bbs.example.com.:2323", "telnet://bbs.example.com:2323"},
      {longest + ".", "telnet://" + longest + ":23"},
      {"bbs.example.com..", std::nullopt},
      {".", std::nullopt},
      // IPv4: four octets 0-255 without leading zeros; all digits and dots is never a name.
      {"192.168.1.10", "telnet://192.168.1.10:23"},
      {"0.0.0.0:1", "telnet://0.0.0.0:1"},
      {"255.255.255.255", "telnet://255.255.255.255:23"},
      {"256.1.1.1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"01.2.3.4", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {"12345", std::nullopt},
      // IPv6 in brackets, lowered; never bare.
      {"[::1]", "telnet://[::1]:23"},
      {"[::1]:2323", "telnet://[::1]:2323"},
      {"[2001:DB8::A]:23", "telnet://[2001:db8::a]:23"},
      {"[1:2:3:4:5:6:7:8]", "telnet://[1:2:3:4:5:6:7:8]:23"},
      {"[::ffff:192.0.2.1]", "telnet://[::ffff:192.0.2.1]:23"},
      {"[1:2:3:4:5:6:7::]", "telnet://[1:2:3:4:5:6:7::]:23"},
      {"::1", std::nullopt},
      {"[1:2:3:4:5:6:7:8:9]", std::nullopt},
      {"[1:2:3:4:5:6:7]", std::nullopt},
      {"[1::2::3]", std::nullopt},
      {"[12345::1]", std::nullopt},
      {"[:1]", std::nullopt},
      {"[1:]", std::nullopt},
      {"[]", std::nullopt},
      {"[::1", std::nullopt},
      {"[::1]23", std::nullopt},
      {"[::1]:", std::nullopt},
      {"[bbs.example.com]", std::nullopt},
      // Ports 1 to 65535; the default when none is written.
      {"bbs.example.com:1", "telnet://bbs.example.com:1"},
      {"bbs.example.com:65535", "telnet://bbs.example.com:65535"},
      {"bbs.example.com:023", "telnet://bbs.example.com:23"},
      {"bbs.example.com:0", std::nullopt},
      {"bbs.example.com:65536", std::nullopt},
      {"bbs.example.com:99999", std::nullopt},
      {"bbs.example.com:100000", std::nullopt},
      {"bbs.example.com:", std::nullopt},
      {"bbs.example.com:+23", std::nullopt},
      {"bbs.example.com:23:24", std::nullopt},
      {":23", std::nullopt},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::optional<NetAddress> address = ParseTypedAddress(c.typed);
    ASSERT_EQ(address.has_value(), c.stored.has_value());
    if (address) {
      EXPECT_EQ(StoredAddress(*address), *c.stored);
      // What is stored reads back as the same address.
      EXPECT_EQ(ParseStoredAddress(StoredAddress(*address)), address);
    }
  }
}

TEST(NetAddress, StoredAddressesOfEachScheme) {
  const struct {
    std::string_view field;
    std::optional<NetAddress> address;
  } cases[] = {
      {"telnet://bbs.example.com:23", NetAddress{NetScheme::Telnet, "bbs.example.com", 23}},
      {"TELNET://BBS.Example.com:2323/", NetAddress{NetScheme::Telnet, "bbs.example.com", 2323}},
      {"telnet://bbs.example.com", NetAddress{NetScheme::Telnet, "bbs.example.com", 23}},
      {"ssh://bbs.example.com", NetAddress{NetScheme::Ssh, "bbs.example.com", 22}},
      {"rlogin://[::1]", NetAddress{NetScheme::Rlogin, "[::1]", 513}},
      {"Ssh://10.0.0.1:2222", NetAddress{NetScheme::Ssh, "10.0.0.1", 2222}},
      {"http://bbs.example.com", std::nullopt},
      {"telnet:/bbs.example.com", std::nullopt},
      {"telnet://", std::nullopt},
      {"telnet://bbs.example.com:0", std::nullopt},
      {"telnet://user@bbs.example.com", std::nullopt},
      {"555-123-4567", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field));
    EXPECT_EQ(ParseStoredAddress(c.field), c.address);
  }
  EXPECT_EQ(StoredAddress({NetScheme::Ssh, "bbs.example.com", 22}), "ssh://bbs.example.com:22");
}

TEST(NetAddress, BoardKeys) {
  const struct {
    std::string_view field, key, host;  // host: where the field's host stands
  } cases[] = {
      {"telnet://BBS.example.com.:23", "telnet://bbs.example.com:23", "BBS.example.com"},
      {"telnet://bbs.example.com", "telnet://bbs.example.com:23", "bbs.example.com"},
      {"SSH://bbs.example.com:22/", "ssh://bbs.example.com:22", "bbs.example.com"},
      {"rlogin://[2001:DB8::1]:0513", "rlogin://[2001:db8::1]:513", "[2001:DB8::1]"},
      {"telnet://10.0.0.1:2323", "telnet://10.0.0.1:2323", "10.0.0.1"},
      {"telnet://10.0.0.1.:23", "", "10.0.0.1"},  // found, but no address a resolver takes
      {"telnet://bad host:23", "", "bad host"},
      {"gopher://bbs.example.com:70", "", ""},
      {"555-123-4567", "phone:5551234567", ""},
      {"(555) 123.4567", "phone:5551234567", ""},
      {"555-123-456", "", ""},
      {"555-123-45678", "", ""},
      {"555-123-4567 x2", "", ""},
      {"", "", ""},
      {"bbs.example.com", "", ""},  // a bare host in the phone field is neither
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field));
    EXPECT_EQ(BoardAddressKey(c.field), c.key);
    std::string appended = "x";
    AppendBoardAddressKey(appended, c.field);
    EXPECT_EQ(appended, "x" + std::string(c.key));
    EXPECT_EQ(StoredAddressHost(c.field), c.host);
    // A list's entries are passed over by their host before their key is made.
    if (c.key.starts_with("telnet") || c.key.starts_with("ssh") || c.key.starts_with("rlogin")) {
      std::string lower(c.host);
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(StoredAddressHost(c.key), lower);
    }
  }
}

TEST(NetAddress, CharactersAnAddressCanHold) {
  std::string taken;
  for (int c = 0; c < 256; ++c) {
    if (IsNetAddressChar(static_cast<std::uint8_t>(c))) taken += static_cast<char>(c);
  }
  EXPECT_EQ(taken, "-.0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ[]abcdefghijklmnopqrstuvwxyz");
}

}  // namespace
