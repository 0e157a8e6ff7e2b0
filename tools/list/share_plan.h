// What a post sends and what a read does to the registry, worked out from the entries, the
// state file and the messages, without touching any file. Pure functions; no state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/entry_file.h"
#include "tools/list/share_board.h"
#include "tools/list/share_ftn.h"
#include "tools/list/share_state.h"

// This board as the echo knows it.
struct ShareBoard {
  FtnAddress origin;
  std::string bbsName;      // line 3 of the configuration: the origin line's text
  std::string importOwner;  // the sysop's name the tools use as owner
};

struct PostItem {
  BoardMessage board;
  std::string kind;  // "added", "changed" or "deleted"
};
struct PostPlan {
  std::vector<PostItem> items;
  ShareState state;  // as it is once every item is posted
};
// Every entry added, changed or deleted since the last post, apart from those other boards
// sent: new entries get the next id of this board and the time now; a change the time now
// (later than the last one, whatever the clock did).
PostPlan PlanPost(std::span<const EntryRecord> entries, const ShareState& state,
                  const ShareBoard& self, std::int64_t now);

// The echomail message of one item, for a *.MSG area or a packet (then with its AREA line).
FtnMessage PostMessage(const PostItem& item, const ShareBoard& self, std::uint32_t serial,
                       const std::string& dateTime, const std::string& area);

struct IncomingMessage {
  std::string file;  // "12.msg": named in the plan's lines
  FtnMessage message;
};
struct ReadPlan {
  std::vector<EntryRecord> entries;  // the registry as planned
  bool changed = false;
  ShareState state;
  std::vector<std::string> lines;  // one per message that is not already read
  int added = 0, updated = 0, deleted = 0, unchanged = 0, skipped = 0, alreadyRead = 0;
};
// Applies the messages in their order: a message is skipped (with its reason) when it has no
// MSGID or one already read, comes from this board or claims to, lacks an origin line that
// agrees with its MSGID, or is not a well-formed board entry. A board entry changes only an
// entry the same origin sent (found by its id, then by its address), never this board's own
// or its callers', and only when it is newer; Deleted: yes removes only such an entry.
ReadPlan PlanRead(std::span<const EntryRecord> entries, const ShareState& state,
                  std::span<const IncomingMessage> messages, const ShareBoard& self);
