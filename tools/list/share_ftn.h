// FidoNet technology formats as bytes: node addresses, the *.MSG file of a message area, and
// the type 2+ packet a tosser tosses. Pure functions; no state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct FtnAddress {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;

  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
};

// "zone:net/node" or "zone:net/node.point", an "@domain" after it ignored; zone 1 to 32767,
// the others 0 to 32767.
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
// "2:9/1", with ".point" only when the point is not 0.
std::string FtnAddressText(const FtnAddress& address);

// Message attributes this program sets or reads.
inline constexpr std::uint16_t MsgAttrPrivate = 0x0001;
inline constexpr std::uint16_t MsgAttrSent = 0x0008;
inline constexpr std::uint16_t MsgAttrLocal = 0x0100;

// One message as both formats carry it. Texts are bytes (code page 437 unless a CHRS kludge
// says otherwise); the body's lines end in CR.
struct FtnMessage {
  std::string fromName;  // at most 35 bytes are stored
  std::string toName;    // 35
  std::string subject;   // 71
  std::string dateTime;  // "DD Mon YY  HH:MM:SS", 19
  FtnAddress from, to;
  std::uint16_t attributes = 0;
  std::string body;

  friend bool operator==(const FtnMessage&, const FtnMessage&) = default;
};

// The fixed-width date of both formats, from a broken-down time (month 1 to 12).
std::string FtnDateTime(int year, int month, int day, int hour, int minute, int second);

inline constexpr std::size_t MsgHeaderSize = 190;

// A *.MSG file: the 190-byte header, the body, a NUL. Texts longer than a field are cut.
std::string EncodeMsgFile(const FtnMessage& message);

struct MsgFileRead {
  std::optional<FtnMessage> message;
  std::string error;  // why there is no message
};
// Header fields end at their first NUL (whatever follows it is ignored: tossers leave junk
// there), the body at the first NUL or the end of the file.
MsgFileRead DecodeMsgFile(std::string_view bytes);

struct PacketHeader {
  FtnAddress from, to;
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;  // month 1 to 12
  std::string password;                                                   // at most 8 bytes

  friend bool operator==(const PacketHeader&, const PacketHeader&) = default;
};

inline constexpr std::size_t PacketHeaderSize = 58;

// A type 2+ packet: the header with the capability word for 2+, each message packed (its
// date as 20 fixed bytes, names and subject ending in NUL), two NULs at the end.
std::string EncodePacket(const PacketHeader& header, std::span<const FtnMessage> messages);

struct PacketRead {
  PacketHeader header;
  std::vector<FtnMessage> messages;
  std::string error;  // empty when the whole packet was read
};
// Reads a packet of type 2 or 2+ (zones and points from the 2+ fields when its capability
// word says so). What was read before an error stays in messages.
PacketRead DecodePacket(std::string_view bytes);
