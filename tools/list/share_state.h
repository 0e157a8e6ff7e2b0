// What the board echo remembers beside the registry (SKARNV.SHR): the stable id and update
// time of each entry it has posted or taken in, the board an entry came from, how the entry
// looked then (so the next post finds what was added, changed or deleted), the last MSGID
// serial, and the MSGIDs already read. Encoding, decoding and matching entries to what is
// remembered are pure functions; the file's format is in docs/board-echo.md.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry_file.h"

inline constexpr std::string_view ShareStateName = "SKARNV.SHR";
// MSGIDs read are remembered up to this many, the oldest let go first: the newest update
// still wins when a message forgotten long ago turns up again.
inline constexpr std::size_t SeenLimit = 20000;

struct ShareRecord {
  std::string id;             // "2:9/1#17"
  std::int64_t updated = 0;   // seconds since 1970 (UTC)
  std::string origin;         // the board it came from ("2:9/2"); empty for this board's own
  std::string fingerprint;    // of the entry as it was last posted or written
  std::string identity;       // owner and board key of that entry
  std::string name, address;  // its board name and phone field, for a deletion's message

  friend bool operator==(const ShareRecord&, const ShareRecord&) = default;
};

struct ShareState {
  std::string origin;        // this board's address at its last post ("2:9/1")
  std::uint32_t serial = 0;  // the last MSGID serial used
  std::uint32_t nextId = 1;  // the number of the next id this board gives out
  std::vector<ShareRecord> records;
  std::vector<std::string> seen;  // MSGIDs read, oldest first

  friend bool operator==(const ShareState&, const ShareState&) = default;
};

std::string EncodeShareState(const ShareState& state);

struct ShareStateRead {
  std::optional<ShareState> state;
  std::string error;  // with the line number
};
ShareStateRead DecodeShareState(std::string_view text);

// 16 hex digits over all seven fields.
std::string EntryFingerprint(const EntryRecord& entry);
// The owner (trimmed, upper case) and the board's address key, or its name when it has no
// address: what still names the entry when its other fields change.
std::string EntryIdentity(const EntryRecord& entry);

// Which remembered record each entry is, and which entry each record: first by an unchanged
// fingerprint, then by identity; each record goes with one entry at most. -1 for none.
struct EntryTracking {
  std::vector<int> recordOf;  // per entry
  std::vector<int> entryOf;   // per record
};
EntryTracking TrackEntries(std::span<const EntryRecord> entries,
                           std::span<const ShareRecord> records);
