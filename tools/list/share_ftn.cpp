// FidoNet technology formats: node addresses, *.MSG files and type 2+ packets, as bytes.
#include "tools/list/share_ftn.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// Takes the number off the front of text, or leaves text untouched when it returns nothing.
// Leading zeros count as digits, so "00012" gives 12 and "000012" is refused.
std::optional<std::uint16_t> TakeNumber(std::string_view& text, std::uint16_t least) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // Five digits at most means 99999 at most, which an unsigned holds, so from_chars below cannot
  // overflow and its result needs no check.
  if (digits == 0 || digits > 5) return std::nullopt;
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + digits, value);
  if (value < least || value > 32767) return std::nullopt;
  text.remove_prefix(digits);
  return static_cast<std::uint16_t>(value);
}

// Consumes c only when it is next, so a caller can use it both to demand a separator and to probe
// for an optional one.
bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// Low byte first: 0x0102 is stored as 02 01. It overwrites two bytes that must already exist in
// out and never makes it longer.
void PutWord(std::string& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8);
}

// Reads what PutWord writes. The casts through uint8_t keep a byte of 128 or more from turning
// negative where char is signed. The caller must have checked that at + 1 is inside bytes.
std::uint16_t Word(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// A NUL-ended text in a field of `size` bytes: at most size - 1 bytes are kept.
void PutField(std::string& out, std::size_t at, std::string_view text, std::size_t size) {
  text = text.substr(0, size - 1);
  // As many bytes go out as come in, so out keeps its length and every later offset stays right.
  // The ending NUL is not written: it is there because the callers start from a string of NULs.
  out.replace(at, text.size(), text);
}

// A field filled to its last byte has no NUL; find then returns npos and all size bytes are the
// text.
std::string FieldText(std::string_view bytes, std::size_t at, std::size_t size) {
  std::string_view field = bytes.substr(at, size);
  return std::string(field.substr(0, field.find('\0')));
}

// A NUL-ended text of at most `limit` bytes before its NUL, taken from the front.
std::optional<std::string> TakeCString(std::string_view& bytes, std::size_t limit) {
  const std::size_t end = bytes.find('\0');
  // On failure bytes is left as it was. A limit of npos means no limit, since no position is
  // greater than it.
  if (end == std::string_view::npos || end > limit) return std::nullopt;
  std::string text(bytes.substr(0, end));
  bytes.remove_prefix(end + 1);
  return text;
}

void AppendCString(std::string& out, std::string_view text, std::size_t limit) {
  text = text.substr(0, limit);
  // A NUL inside the text would end the field early for a reader, which would then take the rest
  // as the next field, so the text stops there.
  out.append(text.substr(0, text.find('\0')));
  out += '\0';
}

constexpr std::array<std::string_view, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Keeps the last two digits, which is how a year is shortened: 1995 gives "95" and 2000 gives
// "00". The second modulo brings negative values into range, so -1 gives "99".
std::string TwoDigits(int value) {
  const int v = ((value % 100) + 100) % 100;
  return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// Seven words of two bytes: the type, two nodes, two nets, the attribute and the cost.
constexpr std::size_t PackedHeaderSize = 14;  // type, nodes, nets, attribute, cost
constexpr std::size_t PackedDateSize = 20;

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  // The domain goes before parsing starts, because the check at the end accepts no leftover text.
  if (const std::size_t at = text.find('@'); at != std::string_view::npos)
    text = text.substr(0, at);
  FtnAddress address;
  const auto zone = TakeNumber(text, 1);
  if (!zone || !TakeChar(text, ':')) return std::nullopt;
  const auto net = TakeNumber(text, 0);
  if (!net || !TakeChar(text, '/')) return std::nullopt;
  const auto node = TakeNumber(text, 0);
  if (!node) return std::nullopt;
  address = {*zone, *net, *node, 0};
  if (TakeChar(text, '.')) {
    const auto point = TakeNumber(text, 0);
    if (!point) return std::nullopt;
    address.point = *point;
  }
  // Refuses a valid address with something behind it, such as "2:9/1x".
  if (!text.empty()) return std::nullopt;
  return address;
}

// Each address has one spelling here: "2:9/1.0@somenet" parsed and written again is "2:9/1". The
// planner compares origins as such texts and relies on this.
std::string FtnAddressText(const FtnAddress& a) {
  std::string text =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) text += "." + std::to_string(a.point);
  return text;
}

std::string FtnDateTime(int year, int month, int day, int hour, int minute, int second) {
  // Month 1 gives 12 % 12 = 0, "Jan", and month 12 gives 23 % 12 = 11, "Dec".
  const std::string_view name = MonthNames[static_cast<std::size_t>((month + 11) % 12)];
  // Two blanks stand between year and hour. The result is always 19 characters, which with a NUL
  // fills the 20-byte date field exactly.
  return TwoDigits(day) + " " + std::string(name) + " " + TwoDigits(year) + "  " + TwoDigits(hour) +
         ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

std::string EncodeMsgFile(const FtnMessage& m) {
  // Starting from NULs ends every text field and leaves the words not written below at zero.
  std::string out(MsgHeaderSize, '\0');
  PutField(out, 0, m.fromName, 36);
  PutField(out, 36, m.toName, 36);
  PutField(out, 72, m.subject, 72);
  PutField(out, 144, m.dateTime, 20);
  // The two nodes are stored recipient first but the two nets sender first, so the order of these
  // lines cannot be made uniform without changing the format.
  PutWord(out, 166, m.to.node);
  PutWord(out, 168, m.from.node);
  PutWord(out, 172, m.from.net);
  PutWord(out, 174, m.to.net);
  PutWord(out, 176, m.to.zone);
  PutWord(out, 178, m.from.zone);
  PutWord(out, 180, m.to.point);
  PutWord(out, 182, m.from.point);
  PutWord(out, 186, m.attributes);
  out.append(m.body.substr(0, m.body.find('\0')));
  out += '\0';
  return out;
}

MsgFileRead DecodeMsgFile(std::string_view bytes) {
  // This one check covers all the fixed offsets below, the last of which ends at byte 187.
  if (bytes.size() < MsgHeaderSize) return {std::nullopt, "shorter than a message header"};
  FtnMessage m;
  m.fromName = FieldText(bytes, 0, 36);
  m.toName = FieldText(bytes, 36, 36);
  m.subject = FieldText(bytes, 72, 72);
  m.dateTime = FieldText(bytes, 144, 20);
  m.to.node = Word(bytes, 166);
  m.from.node = Word(bytes, 168);
  m.from.net = Word(bytes, 172);
  m.to.net = Word(bytes, 174);
  m.to.zone = Word(bytes, 176);
  m.from.zone = Word(bytes, 178);
  m.to.point = Word(bytes, 180);
  m.from.point = Word(bytes, 182);
  m.attributes = Word(bytes, 186);
  // A file of exactly the header's size is accepted and has an empty body.
  const std::string_view body = bytes.substr(MsgHeaderSize);
  m.body = std::string(body.substr(0, body.find('\0')));
  return {std::move(m), {}};
}

std::string EncodePacket(const PacketHeader& h, std::span<const FtnMessage> messages) {
  std::string out(PacketHeaderSize, '\0');
  PutWord(out, 0, h.from.node);
  PutWord(out, 2, h.to.node);
  PutWord(out, 4, static_cast<std::uint16_t>(h.year));
  // The packet counts months from 0, so December is stored as 11; DecodePacket adds the 1 back.
  PutWord(out, 6, static_cast<std::uint16_t>(h.month - 1));
  PutWord(out, 8, static_cast<std::uint16_t>(h.day));
  PutWord(out, 10, static_cast<std::uint16_t>(h.hour));
  PutWord(out, 12, static_cast<std::uint16_t>(h.minute));
  PutWord(out, 14, static_cast<std::uint16_t>(h.second));
  PutWord(out, 18, 2);  // packet type
  PutWord(out, 20, h.from.net);
  PutWord(out, 22, h.to.net);
  out[24] = static_cast<char>(0xFE);  // product code: none assigned
  out[25] = 2;                        // revision, major
  // A password of 8 bytes fills its field without a NUL. PutField would cut it to 7, hence the
  // direct replace, which swaps equal lengths and so keeps the header's size.
  out.replace(26, std::min<std::size_t>(h.password.size(), 8), h.password.substr(0, 8));
  PutWord(out, 34, h.from.zone);  // the zones where type 2 readers look for them
  PutWord(out, 36, h.to.zone);
  PutWord(out, 40, 0x0100);  // the capability word byte-swapped, its validation copy
  PutWord(out, 44, 0x0001);  // capability word: type 2+
  PutWord(out, 46, h.from.zone);
  PutWord(out, 48, h.to.zone);
  PutWord(out, 50, h.from.point);
  PutWord(out, 52, h.to.point);
  // A packed message carries only nets and nodes. Zones and points are in the packet header alone,
  // so messages from different zones need separate packets to keep their zones.
  for (const FtnMessage& m : messages) {
    std::string packed(PackedHeaderSize, '\0');
    PutWord(packed, 0, 2);
    PutWord(packed, 2, m.from.node);
    PutWord(packed, 4, m.to.node);
    PutWord(packed, 6, m.from.net);
    PutWord(packed, 8, m.to.net);
    PutWord(packed, 10, m.attributes);
    std::string date(PackedDateSize, '\0');
    PutField(date, 0, m.dateTime, PackedDateSize);
    packed += date;
    // The recipient's name comes before the sender's, the reverse of the *.MSG header.
    // DecodePacket takes the fields in this same order.
    AppendCString(packed, m.toName, 35);
    AppendCString(packed, m.fromName, 35);
    AppendCString(packed, m.subject, 71);
    AppendCString(packed, m.body, std::string_view::npos);
    out += packed;
  }
  // The reader finds a zero word where the next message's type would be and stops.
  out.append(2, '\0');
  return out;
}

PacketRead DecodePacket(std::string_view bytes) {
  PacketRead read;
  if (bytes.size() < PacketHeaderSize) {
    read.error = "shorter than a packet header";
    return read;
  }
  if (Word(bytes, 18) != 2) {
    read.error = "not a type 2 packet";
    return read;
  }
  PacketHeader& h = read.header;
  h.from.node = Word(bytes, 0);
  h.to.node = Word(bytes, 2);
  h.year = Word(bytes, 4);
  h.month = Word(bytes, 6) + 1;
  h.day = Word(bytes, 8);
  h.hour = Word(bytes, 10);
  h.minute = Word(bytes, 12);
  h.second = Word(bytes, 14);
  h.from.net = Word(bytes, 20);
  h.to.net = Word(bytes, 22);
  h.password = FieldText(bytes, 26, 8);
  const std::uint16_t capability = Word(bytes, 44);
  const std::uint16_t swapped = Word(bytes, 40);
  // The bit alone is not enough: the copy must match with its bytes swapped. EncodePacket's 0x0100
  // swaps to 0x0001 and matches; the cast drops the bits the left shift pushes above 16.
  const bool twoPlus = (capability & 1) != 0 &&
                       capability == static_cast<std::uint16_t>(swapped >> 8 | swapped << 8);
  if (twoPlus) {
    h.from.zone = Word(bytes, 46);
    h.to.zone = Word(bytes, 48);
    h.from.point = Word(bytes, 50);
    h.to.point = Word(bytes, 52);
  } else {
    // A plain type 2 header has zones but no points, which stay 0.
    h.from.zone = Word(bytes, 34);
    h.to.zone = Word(bytes, 36);
  }
  std::string_view rest = bytes.substr(PacketHeaderSize);
  while (true) {
    if (rest.size() < 2) {
      read.error = "packet ends without its end mark";
      return read;
    }
    const std::uint16_t type = Word(rest, 0);
    // The only way out without an error; bytes after the end mark are not looked at.
    if (type == 0) return read;
    if (type != 2) {
      read.error = "message " + std::to_string(read.messages.size() + 1) + " is not of type 2";
      return read;
    }
    if (rest.size() < PackedHeaderSize + PackedDateSize) {
      read.error = "message " + std::to_string(read.messages.size() + 1) + " is cut short";
      return read;
    }
    FtnMessage m;
    // The zone is the packet's, and the point is 0 because the packed header has none.
    m.from = {h.from.zone, Word(rest, 6), Word(rest, 2), 0};
    m.to = {h.to.zone, Word(rest, 8), Word(rest, 4), 0};
    m.attributes = Word(rest, 10);
    m.dateTime = FieldText(rest, PackedHeaderSize, PackedDateSize);
    // The date takes its full 20 bytes even when its text ends sooner, so the names start at a
    // fixed place.
    rest.remove_prefix(PackedHeaderSize + PackedDateSize);
    // Each field is taken only if the one before it was, so testing body alone covers all four.
    // The limits allow one byte more than EncodePacket writes.
    auto to = TakeCString(rest, 36);
    auto from = to ? TakeCString(rest, 36) : std::nullopt;
    auto subject = from ? TakeCString(rest, 72) : std::nullopt;
    auto body = subject ? TakeCString(rest, std::string_view::npos) : std::nullopt;
    if (!body) {
      read.error = "message " + std::to_string(read.messages.size() + 1) +
                   " has a field without its end or longer than its limit";
      return read;
    }
    m.toName = std::move(*to);
    m.fromName = std::move(*from);
    m.subject = std::move(*subject);
    m.body = std::move(*body);
    read.messages.push_back(std::move(m));
  }
}
