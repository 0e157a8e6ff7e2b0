// The key: value text of a board entry message, and UTC times in ISO 8601 form.
#include "tools/list/share_board.h"

#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <map>

#include "app/net_address.h"
#include "tools/list/export_board.h"
#include "tools/list/import_text.h"

namespace {

// Reads exactly count decimal digits; a sign or a blank gives nullopt. There is no bounds check
// here, so the caller must know the text is long enough, as ParseUtcTime does.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The spelling used for writing; reading goes by the lower-case keys in TextKeys.
constexpr std::array<std::string_view, 3> AboutKeys = {"About1", "About2", "About3"};

// The field a value goes to, and its length in the entry (the door's question lengths).
struct TextKey {
  std::string_view key;
  std::size_t limit;
};
// The keys are lower case because ReadBoardLines lowers each key it reads. The rows pair by index
// with its fields array, so a row added or moved here needs the same change there.
constexpr std::array<TextKey, 5> TextKeys = {{{"name", NameLength},
                                              {"speed", SpeedLength},
                                              {"about1", AboutLength},
                                              {"about2", AboutLength},
                                              {"about3", AboutLength}}};

// Control bytes out, then cut to the field's length; each change noted. A text in UTF-8 is
// made code page 437 as an import makes it.
std::string Stored(std::string_view key, std::string_view value, std::size_t limit, bool utf8,
                   std::vector<std::string>& notes) {
  std::string text;
  bool dropped = false, cut = false;
  if (utf8) {
    // The import gets the limit and makes the cut itself. Its flags are turned into the same notes
    // that the code page 437 branch gives.
    FieldText field = ImportFieldText(value, limit);
    if (field.unmapped || field.malformed)
      notes.push_back(std::string(key) + ": characters without a code page 437 glyph as '?'");
    text = std::move(field.bytes);
    dropped = field.controls;
    cut = field.cut;
  } else {
    for (char c : value) {
      const auto byte = static_cast<std::uint8_t>(c);
      // Bytes from 128 up are code page 437 glyphs and stay. Without the unsigned cast they would
      // be negative where char is signed, and be dropped as smaller than 32.
      if (byte < 32 || byte == 127) {
        dropped = true;
        continue;
      }
      text += c;
    }
    // Measured after the control bytes are gone, so they use up no room: with a limit of 5, a tab
    // and five letters keep all five letters and get no cut note.
    cut = text.size() > limit;
    if (cut) text.resize(limit);
  }
  if (dropped) notes.push_back(std::string(key) + ": control bytes dropped");
  if (cut) notes.push_back(std::string(key) + ": cut to " + std::to_string(limit) + " characters");
  return text;
}

// A value on one line: a line end or other control byte in a field must not start a key.
std::string OneLine(std::string_view value) {
  // A name holding "Bob", a line feed and "Deleted: yes" comes out as "BobDeleted: yes", still one
  // value on the Name line.
  std::string out;
  for (char c : value)
    if (static_cast<std::uint8_t>(c) >= 32 && c != 127) out += c;
  return out;
}

}  // namespace

std::optional<std::int64_t> ParseUtcTime(std::string_view t) {
  // The length test has to come first: the fixed positions here and the calls to Digits index the
  // text without looking at its size.
  if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
      t[16] != ':' || t[19] != 'Z')
    return std::nullopt;
  const auto y = Digits(t, 0, 4), mo = Digits(t, 5, 2), d = Digits(t, 8, 2);
  const auto h = Digits(t, 11, 2), mi = Digits(t, 14, 2), s = Digits(t, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  // Second 60 is refused, so a leap second does not parse. The upper bound of the day is left to
  // the calendar check below.
  if (*mo < 1 || *mo > 12 || *d < 1 || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  // A day past the month's end (30 February) is no date.
  const std::chrono::year_month_day date{std::chrono::year(*y),
                                         std::chrono::month(static_cast<unsigned>(*mo)),
                                         std::chrono::day(static_cast<unsigned>(*d))};
  if (!date.ok()) return std::nullopt;
  // Whole days since 1970-01-01, negative for earlier dates. 2026-12-25 is day 20812, and 08:40:00
  // adds 31200 seconds, which makes 1798188000.
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return days * 86400 + *h * 3600 + *mi * 60 + *s;
}

// Writes what ReadBoardLines takes back. Deleted appears just when it is set, because the reader
// takes a missing Deleted as no.
std::vector<std::string> BoardLines(const BoardMessage& b) {
  std::vector<std::string> lines = {"Format: " + std::string(BoardFormatName),
                                    "Id: " + OneLine(b.id), "Updated: " + UtcTimeText(b.updated)};
  if (b.deleted) lines.emplace_back("Deleted: yes");
  lines.push_back("Name: " + OneLine(b.name));
  lines.push_back("Address: " + OneLine(b.address));
  lines.push_back("Speed: " + OneLine(b.speed));
  for (std::size_t i = 0; i < 3; ++i)
    lines.push_back(std::string(AboutKeys[i]) + ": " + OneLine(b.about[i]));
  return lines;
}

// Works in two passes: all keys are collected first, then the known ones are picked out, so the
// order of the lines does not matter. The first check that fails returns with error set and board
// empty; notes made before that stay in the result.
BoardRead ReadBoardLines(const std::vector<std::string>& lines, bool utf8) {
  BoardRead read;
  std::map<std::string, std::string, std::less<>> values;
  for (const std::string& line : lines) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = LowerAscii(TrimBlanks(std::string_view(line).substr(0, colon)));
    // A blank inside the key marks ordinary prose: "Please note: back soon" is passed over.
    if (key.empty() || key.find(' ') != std::string::npos) continue;
    // emplace refuses a key that is already there. This covers unknown keys too, since at this
    // point any word before a colon counts as a key.
    if (!values.emplace(key, std::string(TrimBlanks(std::string_view(line).substr(colon + 1))))
             .second) {
      read.error = "the key " + key + " is given twice";
      return read;
    }
  }
  const auto value = [&](std::string_view key) -> std::optional<std::string> {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
  // The value must match in full, letter case included. A missing key gives nullopt, which also
  // compares unequal.
  if (value("format") != std::string(BoardFormatName)) {
    read.error = "not a board entry (no \"Format: " + std::string(BoardFormatName) + "\")";
    return read;
  }
  BoardMessage b;
  const auto id = value("id");
  if (!id || id->empty() || id->size() > 64) {
    read.error = "no Id, or one longer than 64 characters";
    return read;
  }
  // An Id is taken unchanged or refused, never cut or filtered like the texts, because a shortened
  // one could equal the id of another entry. Bytes 33 to 126 pass.
  for (char c : *id) {
    if (static_cast<std::uint8_t>(c) <= 32 || static_cast<std::uint8_t>(c) >= 127) {
      read.error = "the Id holds a blank or a byte that is not printable ASCII";
      return read;
    }
  }
  b.id = *id;
  const auto updated = value("updated");
  const auto time = updated ? ParseUtcTime(*updated) : std::nullopt;
  if (!time) {
    read.error = "no Updated time of the form 2026-12-25T08:40:00Z";
    return read;
  }
  b.updated = *time;
  if (const auto deleted = value("deleted")) {
    const std::string flag = LowerAscii(*deleted);
    if (flag != "yes" && flag != "no") {
      read.error = "Deleted is neither yes nor no";
      return read;
    }
    b.deleted = flag == "yes";
  }
  std::string* fields[] = {&b.name, &b.speed, &b.about[0], &b.about[1], &b.about[2]};
  // A missing key leaves its field empty without an error; a missing Name is caught further down.
  for (std::size_t i = 0; i < TextKeys.size(); ++i)
    if (const auto text = value(TextKeys[i].key))
      *fields[i] = Stored(TextKeys[i].key, *text, TextKeys[i].limit, utf8, read.notes);
  const std::string address =
      Stored("address", value("address").value_or(""), 255, utf8, read.notes);
  // A net address is tried before a phone number. Phone digits are grouped three, three and the
  // rest, so 5551234567 becomes 555-123-4567. A deletion whose address is neither keeps an empty
  // one and is still accepted.
  if (const auto net = ParseStoredAddress(address)) {
    b.address = StoredAddress(*net);
  } else if (const auto digits = PhoneDigits(address)) {
    b.address = digits->substr(0, 3) + "-" + digits->substr(3, 3) + "-" + digits->substr(6);
  } else if (!b.deleted) {
    read.error =
        address.empty() ? "no Address" : "the Address is neither a net address nor a phone number";
    return read;
  }
  // Tested after Stored has run, so a Name left empty once its control bytes are dropped is
  // refused as well.
  if (b.name.empty() && !b.deleted) {
    read.error = "no Name";
    return read;
  }
  read.board = std::move(b);
  return read;
}
