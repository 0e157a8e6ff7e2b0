// The board echo's state file as text lines, and matching registry entries to its records.
#include "tools/list/share_state.h"

#include <charconv>
#include <map>

#include "app/net_address.h"

namespace {

constexpr std::string_view Header = "skarnvik-share 1";
constexpr char Hex[] = "0123456789abcdef";

// A field of a line: bytes outside printable ASCII, blanks and '%' as %XX.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Blanks separate fields and line ends separate records, so neither may appear inside a field;
    // '%' is escaped because it starts an escape. "a b" becomes "a%20b".
    if (byte <= 32 || byte >= 127 || c == '%') {
      out += '%';
      out += Hex[byte >> 4];
      out += Hex[byte & 15];
    } else {
      out += c;
    }
  }
  // Words drops empty fields, which would leave the line one word short, so an empty text needs a
  // mark of its own.
  return out.empty() ? "-" : out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes Escaped and returns nothing when a '%' is not followed by two hex digits.
std::optional<std::string> Unescaped(std::string_view field) {
  if (field == "-") return std::string();
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // Both digits must be inside the field: "%41" has its last at index 2 of size 3 and passes,
    // "%4" does not.
    if (i + 2 >= field.size()) return std::nullopt;
    const int high = HexValue(field[i + 1]), low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
    // Passes over the two digits; the loop's own step passes the '%'.
    i += 2;
  }
  return out;
}

// The words are views into line and last only as long as its text. Several blanks in a row yield
// no empty words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The whole text must be the number: "12x", an empty text, a value too large for the type and a
// minus sign for an unsigned type all give nothing.
template <typename Number>
std::optional<Number> NumberOf(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string TrimmedName(const Str255& name) {
  std::string_view text = name.View();
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return Lower(text);
}

}  // namespace

std::string EncodeShareState(const ShareState& state) {
  std::string out = std::string(Header) + "\n";
  if (!state.origin.empty()) out += "origin " + Escaped(state.origin) + "\n";
  out += "serial " + std::to_string(state.serial) + "\n";
  out += "next-id " + std::to_string(state.nextId) + "\n";
  for (const ShareRecord& r : state.records)
    out += "entry " + Escaped(r.id) + " " + std::to_string(r.updated) + " " + Escaped(r.origin) +
           " " + Escaped(r.fingerprint) + " " + Escaped(r.identity) + " " + Escaped(r.name) + " " +
           Escaped(r.address) + "\n";
  // Written in their stored order, oldest first, which the trimming in Finish depends on.
  for (const std::string& msgid : state.seen) out += "seen " + Escaped(msgid) + "\n";
  return out;
}

ShareStateRead DecodeShareState(std::string_view text) {
  ShareStateRead read;
  ShareState state;
  std::size_t number = 0;
  // Returns the result with an error and no state: state is handed over only after the last line,
  // so a bad line never yields half a file.
  const auto fail = [&](std::string_view why) {
    read.error = "line " + std::to_string(number) + ": " + std::string(why);
    return read;
  };
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    // The last line may lack its line end; end + 1 would then lie past the text, hence the min.
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (number == 1) {
      if (line != Header) return fail("not a share state file of this version");
      continue;
    }
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    if (words[0] == "origin" && words.size() == 2) {
      const auto origin = Unescaped(words[1]);
      if (!origin) return fail("a bad origin");
      state.origin = *origin;
    } else if (words[0] == "serial" && words.size() == 2) {
      const auto value = NumberOf<std::uint32_t>(words[1]);
      if (!value) return fail("a bad serial");
      state.serial = *value;
    } else if (words[0] == "next-id" && words.size() == 2) {
      const auto value = NumberOf<std::uint32_t>(words[1]);
      if (!value) return fail("a bad next id");
      state.nextId = *value;
    } else if (words[0] == "entry" && words.size() == 8) {
      // The fields are in the order EncodeShareState writes them, seven after the keyword. Adding
      // one means changing both functions and the word count.
      ShareRecord r;
      const auto id = Unescaped(words[1]);
      const auto updated = NumberOf<std::int64_t>(words[2]);
      const auto origin = Unescaped(words[3]);
      const auto fingerprint = Unescaped(words[4]);
      const auto identity = Unescaped(words[5]);
      const auto name = Unescaped(words[6]);
      const auto address = Unescaped(words[7]);
      if (!id || !updated || !origin || !fingerprint || !identity || !name || !address)
        return fail("a bad entry");
      state.records.push_back({*id, *updated, *origin, *fingerprint, *identity, *name, *address});
    } else if (words[0] == "seen" && words.size() == 2) {
      const auto msgid = Unescaped(words[1]);
      if (!msgid) return fail("a bad MSGID");
      state.seen.push_back(*msgid);
    } else {
      // An unknown keyword or a wrong number of words stops the read instead of being passed over.
      return fail("not a line of a share state file");
    }
  }
  if (number == 0) return fail("empty");
  read.state = std::move(state);
  return read;
}

// Hashes the owner and the entry's texts to notice any edit. The result is kept in the state file,
// so another hash or field order would make every own entry look changed at the next post.
std::string EntryFingerprint(const EntryRecord& e) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const Str255* field :
       {&e.OwnerName, &e.Answer1, &e.EntryPhone, &e.Answer2, &e.Answer3, &e.Answer4, &e.Answer5}) {
    // Mixing in the length marks where a field ends, so "ab" then "c" differs from "a" then "bc".
    hash = (hash ^ field->Length()) * 1099511628211ull;
    for (char c : field->View()) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
  }
  std::string out(16, '0');
  for (std::size_t i = 16; i-- > 0; hash >>= 4) out[i] = Hex[hash & 15];
  return out;
}

// Names an entry by owner and address, or by board name when the address gives no key. Edits to
// the other texts keep it the same. An entry whose address key changes matches neither way, so it
// is posted as a deletion and an addition.
std::string EntryIdentity(const EntryRecord& e) {
  std::string key = BoardAddressKey(e.EntryPhone.View());
  if (key.empty()) key = "name:" + TrimmedName(e.Answer1);
  return UpperCase(TrimRight(e.OwnerName)).String() + "\t" + key;
}

EntryTracking TrackEntries(std::span<const EntryRecord> entries,
                           std::span<const ShareRecord> records) {
  // -1 means unmatched on either side. Links are one to one: take sets both vectors together.
  EntryTracking t{std::vector<int>(entries.size(), -1), std::vector<int>(records.size(), -1)};
  std::multimap<std::string, int> byFingerprint, byIdentity;
  for (std::size_t r = 0; r < records.size(); ++r) {
    byFingerprint.emplace(records[r].fingerprint, static_cast<int>(r));
    byIdentity.emplace(records[r].identity, static_cast<int>(r));
  }
  const auto take = [&](std::multimap<std::string, int>& index, const std::string& key,
                        std::size_t entry) {
    // Equal keys come in the order they were inserted, and records already taken are passed over,
    // so two identical entries get the first and the second record.
    for (auto [at, end] = index.equal_range(key); at != end; ++at) {
      if (t.entryOf[static_cast<std::size_t>(at->second)] >= 0) continue;
      t.entryOf[static_cast<std::size_t>(at->second)] = static_cast<int>(entry);
      t.recordOf[entry] = at->second;
      return;
    }
  };
  // All exact matches come first. If an edited entry could match by identity before them, it might
  // take the record of an unchanged entry further down, and both would then look changed.
  for (std::size_t e = 0; e < entries.size(); ++e)
    take(byFingerprint, EntryFingerprint(entries[e]), e);
  for (std::size_t e = 0; e < entries.size(); ++e)
    if (t.recordOf[e] < 0) take(byIdentity, EntryIdentity(entries[e]), e);
  return t;
}
