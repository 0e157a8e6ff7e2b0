// Planning a post (which entries changed since the last one) and a read (what the echo's
// messages do to the registry), over the entries, the state and the messages.
#include "tools/list/share_plan.h"

#include <algorithm>
#include <set>

#include "app/net_address.h"
#include "base/build_info.h"
#include "tools/list/import_text.h"
#include "tools/list/share_body.h"

namespace {

constexpr std::string_view PosterName = "skarnvik-list";
constexpr std::size_t OriginLineLimit = 79;

// The id and time come from the record, not the entry, so r must have its new id and time before
// this is called. The owner is not sent: a reader takes it from the origin line.
BoardMessage BoardOf(const ShareRecord& r, const EntryRecord& e) {
  BoardMessage b;
  b.id = r.id;
  b.updated = r.updated;
  b.name = e.Answer1.String();
  b.address = e.EntryPhone.String();
  b.speed = e.Answer2.String();
  b.about[0] = e.Answer3.String();
  b.about[1] = e.Answer4.String();
  b.about[2] = e.Answer5.String();
  return b;
}

// Brings the record in step with its entry but leaves id, updated and origin alone. The name and
// address are kept so that a deletion can still name the board once its entry is gone.
void Describe(ShareRecord& r, const EntryRecord& e) {
  r.fingerprint = EntryFingerprint(e);
  r.identity = EntryIdentity(e);
  r.name = e.Answer1.String();
  r.address = e.EntryPhone.String();
}

std::string Hex8(std::uint32_t value) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out(8, '0');
  // Fills from the last digit back to the first, so 42 gives "0000002a".
  for (std::size_t i = 8; i-- > 0; value >>= 4) out[i] = Hex[value & 15];
  return out;
}

// The origin's board name as an owner: control bytes out, blanks at either end trimmed, at
// most the length of a board name.
std::string OwnerFromOrigin(std::string_view text) {
  std::string out;
  for (char c : text)
    if (static_cast<std::uint8_t>(c) >= 32 && c != 127) out += c;
  const std::size_t first = out.find_first_not_of(' ');
  // Nothing but blanks or control bytes gives an empty owner, which a read refuses and a post
  // replaces with the program's name.
  if (first == std::string::npos) return {};
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  // The cut can leave a blank at the end, for instance when it falls just after a word, so blanks
  // are trimmed once more below.
  if (out.size() > NameLength) out.resize(NameLength);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Builds the whole entry a message asks for. Apply compares it with the listed one to see whether
// anything would change.
EntryRecord EntryOf(const BoardMessage& b, const std::string& owner) {
  EntryRecord e;
  e.OwnerName = owner;
  e.Answer1 = b.name;
  e.EntryPhone = b.address;
  e.Answer2 = b.speed;
  e.Answer3 = b.about[0];
  e.Answer4 = b.about[1];
  e.Answer5 = b.about[2];
  return e;
}

// The registry while a read is planned: entries, and for each the record it belongs to.
struct WorkingList {
  // entries, keys and recordOf share one index and must grow and shrink together. Records are only
  // appended during a read, so the indexes held in recordOf stay valid.
  std::vector<EntryRecord> entries;
  std::vector<std::string> keys;  // each entry's BoardAddressKey, found once
  // An index into records, or -1 for an entry without a record.
  std::vector<int> recordOf;
  std::vector<ShareRecord> records;
  std::vector<bool> recordKept;

  // Returns -1 when the record has outlived its entry, as it does after a deletion.
  int EntryOfRecord(int record) const {
    for (std::size_t e = 0; e < recordOf.size(); ++e)
      if (recordOf[e] == record) return static_cast<int>(e);
    return -1;
  }
  int RecordWithId(std::string_view id) const {
    for (std::size_t r = 0; r < records.size(); ++r)
      if (recordKept[r] && records[r].id == id) return static_cast<int>(r);
    return -1;
  }
};

// Works on a copy of the registry, so each message sees what earlier ones did. Call Read once per
// message in order, then Finish once, since it moves the result out. The ShareBoard is held by
// reference and must outlive the planner.
class ReadPlanner {
 public:
  ReadPlanner(std::span<const EntryRecord> entries, const ShareState& state, const ShareBoard& self)
      : self_(self), plan_{} {
    plan_.state = state;
    list_.entries.assign(entries.begin(), entries.end());
    list_.records = state.records;
    list_.recordKept.assign(state.records.size(), true);
    list_.recordOf = TrackEntries(entries, state.records).recordOf;
    for (const EntryRecord& entry : entries)
      list_.keys.push_back(BoardAddressKey(entry.EntryPhone.View()));
    // The set is for lookup only; plan_.state.seen keeps the order of arrival, which Finish needs
    // to drop the oldest.
    seen_.insert(state.seen.begin(), state.seen.end());
  }

  void Read(const IncomingMessage& incoming) {
    file_ = incoming.file;
    const EchoBody body = SplitEchoBody(incoming.message.body);
    const std::optional<std::string> msgid = KludgeValue(body, "MSGID");
    if (!msgid || msgid->empty()) return Skip("no MSGID");
    if (seen_.contains(*msgid)) {
      // Only counted: a message already read gets no line.
      ++plan_.alreadyRead;
      return;
    }
    // Noted before the checks that follow, so a message skipped below is not reported again by the
    // next read, and a second copy in the same read counts as already read.
    seen_.insert(*msgid);
    plan_.state.seen.push_back(*msgid);
    // The address is what stands before the first blank: "2:9/1 0000002a" gives 2:9/1.
    const std::optional<FtnAddress> from = ParseFtnAddress(msgid->substr(0, msgid->find(' ')));
    if (!from) return Skip("the MSGID names no node address");
    const std::string origin = FtnAddressText(*from);
    if (*from == self_.origin)
      return Skip("its MSGID claims this board (" + origin + "), which did not post it");
    if (!body.hasOrigin) return Skip("no origin line");
    if (body.originAddress != from)
      return Skip("the origin line's address does not match the MSGID's (" + origin + ")");
    const std::string owner = OwnerFromOrigin(body.originText);
    if (owner.empty()) return Skip("the origin line names no board");
    // The name becomes the owner of the entry, so a message bearing this board's name or its
    // sysop's would be listed as if it were local. Case is ignored.
    if (LowerAscii(owner) == LowerAscii(self_.bbsName) ||
        LowerAscii(owner) == LowerAscii(self_.importOwner))
      return Skip("the origin line names this board (\"" + owner + "\")");
    // Only the start is compared because a level follows the name, as in "UTF-8 4".
    const std::string charset = LowerAscii(KludgeValue(body, "CHRS").value_or(""));
    const BoardRead read = ReadBoardLines(body.lines, charset.starts_with("utf-8"));
    if (!read.board) return Skip(read.error);
    Apply(*read.board, origin, owner, read.notes);
  }

  ReadPlan Finish() {
    plan_.entries = std::move(list_.entries);
    plan_.state.records.clear();
    for (std::size_t r = 0; r < list_.records.size(); ++r)
      if (list_.recordKept[r]) plan_.state.records.push_back(list_.records[r]);
    // New ids are appended, so the front holds the oldest. With three more than SeenLimit, the
    // first three go.
    if (plan_.state.seen.size() > SeenLimit)
      plan_.state.seen.erase(plan_.state.seen.begin(),
                             plan_.state.seen.end() - static_cast<std::ptrdiff_t>(SeenLimit));
    return std::move(plan_);
  }

 private:
  void Line(const std::string& text) { plan_.lines.push_back(file_ + ": " + text); }
  void Skip(const std::string& why) {
    ++plan_.skipped;
    Line("skipped: " + why);
  }

  // The record of this board's entry the message is about; -1 for a new board. Sets why when
  // the message may not touch what it names.
  int Target(const BoardMessage& b, const std::string& origin, std::string& why) {
    // The id decides first. An id that belongs to another origin is refused outright and never
    // tried by address.
    const int byId = list_.RecordWithId(b.id);
    if (byId >= 0) {
      const ShareRecord& r = list_.records[static_cast<std::size_t>(byId)];
      // This board's own records have an empty origin and a message's origin is never empty, so
      // own entries are refused here too.
      if (r.origin != origin)
        why = "the entry " + b.id + " belongs to " +
              (r.origin.empty() ? std::string("this board") : "the board at " + r.origin);
      return byId;
    }
    const std::string key = BoardAddressKey(b.address);
    // Without a key there is nothing to compare, so the message counts as a new board.
    if (key.empty()) return -1;
    for (std::size_t e = 0; e < list_.entries.size(); ++e) {
      if (list_.keys[e] != key) continue;
      const int r = list_.recordOf[e];
      if (r >= 0 && list_.records[static_cast<std::size_t>(r)].origin == origin) {
        // Stored at once so that later messages of this read find the record by the new id.
        list_.records[static_cast<std::size_t>(r)].id = b.id;  // the board gave it a new id
        return r;
      }
      // The first entry with the same address that this origin did not send blocks the message,
      // whether or not it has a record. Entries are numbered from 1 in the text.
      why = b.address + " is listed here already, as entry " + std::to_string(e + 1) + " of " +
            TrimRight(list_.entries[e].OwnerName).String();
      return -1;
    }
    return -1;
  }

  void Apply(const BoardMessage& b, const std::string& origin, const std::string& owner,
             const std::vector<std::string>& notes) {
    std::string why;
    const int record = Target(b, origin, why);
    if (!why.empty()) return Skip(why);
    const std::string label = "\"" + b.name + "\" (" + b.id + ") from " + origin;
    // A record without an entry is normal: the entry was removed here or deleted by an earlier
    // message.
    const int entry = record >= 0 ? list_.EntryOfRecord(record) : -1;
    const EntryRecord wanted = EntryOf(b, owner);
    if (record >= 0) {
      ShareRecord& r = list_.records[static_cast<std::size_t>(record)];
      if (b.updated < r.updated) return Skip("older than what is listed for " + b.id);
      const bool same = b.deleted ? entry < 0 : entry >= 0 && list_.entries[entry] == wanted;
      // An equal time counts as unchanged only if the list already shows what the message says;
      // otherwise the message goes on and is applied.
      if (b.updated == r.updated && same) {
        ++plan_.unchanged;
        return Line("unchanged " + label);
      }
      // The time is kept for a deletion too, and the record stays. After a deletion at 200, a late
      // message of time 150 for the same id is skipped as older.
      r.updated = b.updated;
      if (b.deleted) {
        if (entry >= 0) Erase(static_cast<std::size_t>(entry));
        ++plan_.deleted;
        return Line("deleted " + label);
      }
    } else if (b.deleted) {
      return Skip("a deletion of " + b.id + ", which is not listed");
    }
    for (const std::string& note : notes) Line("note: " + note);
    if (entry >= 0) {
      list_.entries[static_cast<std::size_t>(entry)] = wanted;
      // The address may have changed, and Target searches by these keys.
      list_.keys[static_cast<std::size_t>(entry)] = BoardAddressKey(b.address);
      Describe(list_.records[static_cast<std::size_t>(record)], wanted);
      ++plan_.updated;
      Line("updated " + label);
    } else {
      // A known record whose entry is gone is used again, so the board keeps its id; otherwise a
      // new record is made.
      int r = record;
      if (r < 0) {
        // The four empty fields are the ones Describe fills in just below.
        list_.records.push_back({b.id, b.updated, origin, {}, {}, {}, {}});
        list_.recordKept.push_back(true);
        r = static_cast<int>(list_.records.size() - 1);
      }
      Describe(list_.records[static_cast<std::size_t>(r)], wanted);
      list_.entries.push_back(wanted);
      list_.keys.push_back(BoardAddressKey(b.address));
      list_.recordOf.push_back(r);
      ++plan_.added;
      Line("added " + label);
    }
    plan_.changed = true;
  }

  void Erase(std::size_t entry) {
    list_.entries.erase(list_.entries.begin() + static_cast<std::ptrdiff_t>(entry));
    list_.recordOf.erase(list_.recordOf.begin() + static_cast<std::ptrdiff_t>(entry));
    list_.keys.erase(list_.keys.begin() + static_cast<std::ptrdiff_t>(entry));
    // Apply returns from a deletion before it reaches its own setting of this flag.
    plan_.changed = true;
  }

  const ShareBoard& self_;
  ReadPlan plan_;
  WorkingList list_;
  std::set<std::string, std::less<>> seen_;
  std::string file_;
};

}  // namespace

PostPlan PlanPost(std::span<const EntryRecord> entries, const ShareState& state,
                  const ShareBoard& self, std::int64_t now) {
  PostPlan plan;
  plan.state = state;
  // Only the records are built anew; the next id and the seen MSGIDs carry over from the copy.
  plan.state.records.clear();
  const EntryTracking t = TrackEntries(entries, state.records);
  for (std::size_t i = 0; i < state.records.size(); ++i) {
    const ShareRecord& r = state.records[i];
    // An own record without an entry is a deletion. The record is not carried into the new state,
    // so the deletion is posted once.
    if (t.entryOf[i] >= 0 || !r.origin.empty()) continue;
    BoardMessage gone;
    gone.id = r.id;
    // Readers skip anything older than what they have, so the time must grow even if the clock
    // went back: last time 105 and now 100 give 106.
    gone.updated = std::max(now, r.updated + 1);
    gone.deleted = true;
    gone.name = r.name;
    gone.address = r.address;
    plan.items.push_back({gone, "deleted"});
  }
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const int index = t.recordOf[e];
    ShareRecord r;
    if (index < 0) {
      // The counter lives in the state and only goes up, so the id of a deleted entry is not given
      // out again. With 7 as the next id, origin 2:9/1 gives "2:9/1#7".
      r.id = FtnAddressText(self.origin) + "#" + std::to_string(plan.state.nextId++);
      r.updated = now;
      Describe(r, entries[e]);
      plan.items.push_back({BoardOf(r, entries[e]), "added"});
    } else {
      r = state.records[static_cast<std::size_t>(index)];
      // Only own entries are posted; one from another board may differ from its record without
      // being sent on.
      if (r.origin.empty() && r.fingerprint != EntryFingerprint(entries[e])) {
        r.updated = std::max(now, r.updated + 1);
        Describe(r, entries[e]);
        plan.items.push_back({BoardOf(r, entries[e]), "changed"});
      }
      // Done for entries of other boards too, so that one edited here is matched by its new
      // contents next time.
      Describe(r, entries[e]);
    }
    plan.state.records.push_back(std::move(r));
  }
  // What other boards sent and the sysop removed here stays known, so that an older message
  // about it does not bring it back.
  for (std::size_t i = 0; i < state.records.size(); ++i)
    if (t.entryOf[i] < 0 && !state.records[i].origin.empty())
      plan.state.records.push_back(state.records[i]);
  return plan;
}

// The serial must differ for each message of this board, because readers drop an MSGID they have
// already seen.
FtnMessage PostMessage(const PostItem& item, const ShareBoard& self, std::uint32_t serial,
                       const std::string& dateTime, const std::string& area) {
  EchoBody body;
  body.area = area;
  const std::string origin = FtnAddressText(self.origin);
  body.kludges = {{"MSGID", origin + " " + Hex8(serial)},
                  {"PID", std::string(PosterName) + " " + std::string(ProgramVersion)},
                  {"CHRS", "CP437 2"}};
  body.lines = BoardLines(item.board);
  body.tearLine = std::string(PosterName) + " " + std::string(ProgramVersion);
  // " * Origin: " name " (" address ")" within the line's 79 characters.
  const std::size_t room = OriginLineLimit - 11 - 3 - origin.size();
  body.originText = OwnerFromOrigin(self.bbsName).substr(0, room);
  // A reader skips an origin line that names no board, so it must not be empty.
  if (body.originText.empty()) body.originText = std::string(PosterName);
  body.originAddress = self.origin;
  FtnMessage m;
  m.fromName = std::string(PosterName);
  m.toName = "All";
  m.subject = (item.board.deleted ? "Deleted: " : "Board: ") + item.board.name;
  m.dateTime = dateTime;
  m.from = self.origin;
  // Echomail goes to everyone, so the address is only this board's net with node 0.
  m.to = {self.origin.zone, self.origin.net, 0, 0};
  // Without an area the message is meant for a *.MSG file and is marked as written here; in a
  // packet it carries no attributes.
  m.attributes = area.empty() ? MsgAttrLocal : 0;
  m.body = JoinEchoBody(body);
  return m;
}

ReadPlan PlanRead(std::span<const EntryRecord> entries, const ShareState& state,
                  std::span<const IncomingMessage> messages, const ShareBoard& self) {
  ReadPlanner planner(entries, state, self);
  for (const IncomingMessage& message : messages) planner.Read(message);
  return planner.Finish();
}
