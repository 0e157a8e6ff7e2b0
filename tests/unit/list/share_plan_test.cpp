// What a post sends and what a read does: each change posted once, the newest update wins,
// and nothing a stranger sends touches this board's own entries or its callers'.
#include "tools/list/share_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/list/share_body.h"

namespace {

EntryRecord Entry(std::string owner, std::string name, std::string phone,
                  std::string speed = "33600") {
  EntryRecord e;
  e.OwnerName = owner;
  e.Answer1 = name;
  e.EntryPhone = phone;
  e.Answer2 = speed;
  e.Answer3 = "about";
  return e;
}

const ShareBoard BoardA{{2, 9, 1, 0}, "Board A", "Sysop A"};
const ShareBoard BoardB{{2, 9, 2, 0}, "Board B", "Sysop B"};
constexpr std::int64_t Now = 1798188000;

// What A's post sends, as B's tosser writes it into B's area.
std::vector<IncomingMessage> Posted(const PostPlan& plan, const ShareBoard& from,
                                    std::uint32_t serial = 100) {
  std::vector<IncomingMessage> out;
  for (const PostItem& item : plan.items)
    out.push_back({std::to_string(out.size() + 2) + ".msg",
                   PostMessage(item, from, serial++, "25 Dec 26  08:40:00", "")});
  return out;
}

TEST(SharePost, PostsEachChangeOnceAndRemembersIt) {
  std::vector<EntryRecord> list = {Entry("Sysop A", "Imported", "telnet://imp.org:23"),
                                   Entry("Kim", "Kim's board", "555-123-4567")};
  const PostPlan first = PlanPost(list, {}, BoardA, Now);
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0].kind, "added");
  EXPECT_EQ(first.items[0].board.id, "2:9/1#1");
  EXPECT_EQ(first.items[1].board.id, "2:9/1#2");
  EXPECT_EQ(first.items[1].board.address, "555-123-4567");
  EXPECT_TRUE(PlanPost(list, first.state, BoardA, Now + 5).items.empty());

  list[1].Answer2 = "14400";  // changed (an import rewrote it)
  list.erase(list.begin());   // deleted
  list.push_back(Entry("Lee", "New", "telnet://new.org:23"));
  const PostPlan second = PlanPost(list, first.state, BoardA, Now - 100);  // the clock went back
  ASSERT_EQ(second.items.size(), 3u);
  EXPECT_EQ(second.items[0].kind, "deleted");
  EXPECT_TRUE(second.items[0].board.deleted);
  EXPECT_EQ(second.items[0].board.id, "2:9/1#1");
  EXPECT_EQ(second.items[0].board.name, "Imported");
  EXPECT_EQ(second.items[1].kind, "changed");
  EXPECT_EQ(second.items[1].board.id, "2:9/1#2");
  EXPECT_GT(second.items[1].board.updated, Now);
  EXPECT_EQ(second.items[2].board.id, "2:9/1#3");
  EXPECT_TRUE(PlanPost(list, second.state, BoardA, Now).items.empty());
}

TEST(SharePost, NeverPostsWhatAnotherBoardSent) {
  const PostPlan a =
      PlanPost(std::vector{Entry("Kim", "Kim's", "telnet://kim.org:23")}, {}, BoardA, Now);
  const ReadPlan atB = PlanRead({}, {}, Posted(a, BoardA), BoardB);
  ASSERT_EQ(atB.added, 1);
  EXPECT_TRUE(PlanPost(atB.entries, atB.state, BoardB, Now).items.empty());
}

TEST(SharePost, WritesTheMessageTossersExpect) {
  const PostPlan a =
      PlanPost(std::vector{Entry("Kim", "Kim's", "telnet://kim.org:23")}, {}, BoardA, Now);
  const FtnMessage m = PostMessage(a.items[0], BoardA, 0x2a, "25 Dec 26  08:40:00", "BOARDS");
  const EchoBody body = SplitEchoBody(m.body);
  EXPECT_EQ(body.area, "BOARDS");
  EXPECT_EQ(KludgeValue(body, "MSGID"), "2:9/1 0000002a");
  EXPECT_EQ(KludgeValue(body, "PID")->rfind("skarnvik-list ", 0), 0u);
  EXPECT_FALSE(body.hasSeenBy);
  EXPECT_EQ(m.body.find("PATH"), std::string::npos);
  EXPECT_EQ(body.originText, "Board A");
  EXPECT_EQ(body.originAddress, BoardA.origin);
  EXPECT_EQ(m.subject, "Board: Kim's");
  // A long BBS name is cut so that the origin line stays within 79 characters.
  ShareBoard longName = BoardA;
  longName.bbsName = std::string(90, 'L');
  const std::string text = PostMessage(a.items[0], longName, 1, "", "").body;
  const std::size_t origin = text.find(" * Origin:");
  EXPECT_LE(text.find('\r', origin) - origin, 79u);
}

// A message B's area holds: from A unless told otherwise.
IncomingMessage Message(const std::string& msgid, const std::vector<std::string>& lines,
                        const std::string& origin = " * Origin: Board A (2:9/1)") {
  std::string body = "\x01MSGID: " + msgid + "\r";
  for (const std::string& line : lines) body += line + "\r";
  body += "--- x\r" + origin + "\r";
  FtnMessage m;
  m.body = body;
  return {"9.msg", m};
}

std::vector<std::string> Board(const std::string& id, const std::string& updated,
                               const std::string& name, const std::string& address,
                               bool deleted = false) {
  std::vector<std::string> lines = {"Format: skarnvik-board 1", "Id: " + id,
                                    "Updated: " + updated,      "Name: " + name,
                                    "Address: " + address,      "Speed: 9600"};
  if (deleted) lines.push_back("Deleted: yes");
  return lines;
}

TEST(ShareRead, TheNewestUpdateWinsAndNothingChangesTwice) {
  const std::vector<IncomingMessage> messages = {
      Message("2:9/1 1", Board("2:9/1#1", "2026-12-25T08:00:00Z", "Anchor", "telnet://a.org")),
      Message("2:9/1 2", Board("2:9/1#1", "2026-12-25T09:00:00Z", "Anchor II", "telnet://a.org")),
      Message("2:9/1 3", Board("2:9/1#1", "2026-12-25T08:30:00Z", "Anchor old", "telnet://a.org")),
      // The same update again under another MSGID (posted twice): unchanged.
      Message("2:9/1 4", Board("2:9/1#1", "2026-12-25T09:00:00Z", "Anchor II", "telnet://a.org")),
      Message("2:9/1 2", Board("2:9/1#1", "2026-12-25T10:00:00Z", "dupe", "telnet://a.org")),
  };
  const ReadPlan plan = PlanRead({}, {}, messages, BoardB);
  ASSERT_EQ(plan.entries.size(), 1u);
  EXPECT_EQ(plan.entries[0].Answer1, "Anchor II");
  EXPECT_EQ(plan.entries[0].OwnerName, "Board A");
  EXPECT_EQ(plan.entries[0].EntryPhone, "telnet://a.org:23");
  EXPECT_EQ(plan.added, 1);
  EXPECT_EQ(plan.updated, 1);
  EXPECT_EQ(plan.skipped, 1);  // the older one
  EXPECT_EQ(plan.unchanged, 1);
  EXPECT_EQ(plan.alreadyRead, 1);
  // Read again: every message is known, nothing changes.
  const ReadPlan again = PlanRead(plan.entries, plan.state, messages, BoardB);
  EXPECT_FALSE(again.changed);
  EXPECT_EQ(again.alreadyRead, 5);
  EXPECT_TRUE(again.lines.empty());
}

TEST(ShareRead, ADeletionRemovesOnlyWhatTheSameOriginSent) {
  const std::vector<EntryRecord> local = {Entry("Kim", "Kim's", "telnet://kim.org:23")};
  const ReadPlan added = PlanRead(
      local, {},
      std::vector{
          Message("2:9/1 1", Board("2:9/1#1", "2026-12-25T08:00:00Z", "A's", "telnet://a.org")),
          Message("2:9/3 1", Board("2:9/3#1", "2026-12-25T08:00:00Z", "C's", "telnet://c.org"),
                  " * Origin: Board C (2:9/3)")},
      BoardB);
  ASSERT_EQ(added.entries.size(), 3u);
  const std::vector<IncomingMessage> deletions = {
      // C may not delete A's entry, nor (by its address) Kim's.
      Message("2:9/3 2", Board("2:9/1#1", "2026-12-25T09:00:00Z", "A's", "", true),
              " * Origin: Board C (2:9/3)"),
      Message("2:9/3 3", Board("2:9/3#9", "2026-12-25T09:00:00Z", "x", "telnet://kim.org", true),
              " * Origin: Board C (2:9/3)"),
      Message("2:9/1 2", Board("2:9/1#1", "2026-12-25T09:00:00Z", "A's", "", true)),
  };
  const ReadPlan plan = PlanRead(added.entries, added.state, deletions, BoardB);
  ASSERT_EQ(plan.entries.size(), 2u);
  EXPECT_EQ(plan.entries[0], local[0]);
  EXPECT_EQ(plan.entries[1].Answer1, "C's");
  EXPECT_EQ(plan.deleted, 1);
  EXPECT_EQ(plan.skipped, 2);
  // An older copy of A's entry does not bring it back.
  const ReadPlan late =
      PlanRead(plan.entries, plan.state,
               std::vector{Message(
                   "2:9/1 9", Board("2:9/1#1", "2026-12-25T08:00:00Z", "A's", "telnet://a.org"))},
               BoardB);
  EXPECT_FALSE(late.changed);
}

TEST(ShareRead, AStrangerChangesNoneOfThisBoardsEntries) {
  // B's own entries, posted once so that they have ids.
  const std::vector<EntryRecord> own = {Entry("Sysop B", "B's import", "telnet://imp.org:23"),
                                        Entry("Kim", "Kim's", "555-123-4567")};
  const PostPlan posted = PlanPost(own, {}, BoardB, Now);
  const std::string overlong(300, 'x');
  const std::vector<IncomingMessage> forged = {
      // B's own address in MSGID and origin, with B's ids: a forgery of B.
      Message("2:9/2 77",
              Board("2:9/2#1", "2030-01-01T00:00:00Z", "pwned", "telnet://imp.org", true),
              " * Origin: Board B (2:9/2)"),
      // Another address, but B's ids.
      Message("2:9/66 1", Board("2:9/2#2", "2030-01-01T00:00:00Z", "pwned", "555-123-4567"),
              " * Origin: Stranger (2:9/66)"),
      // B's callers' address under a new id.
      Message("2:9/66 2", Board("2:9/66#1", "2030-01-01T00:00:00Z", "pwned", "555 123 4567"),
              " * Origin: Stranger (2:9/66)"),
      // The origin line names B.
      Message("2:9/66 3", Board("2:9/66#2", "2030-01-01T00:00:00Z", "x", "telnet://x.org"),
              " * Origin: board b (2:9/66)"),
      // Origin and MSGID disagree.
      Message("2:9/66 4", Board("2:9/66#3", "2030-01-01T00:00:00Z", "x", "telnet://x.org"),
              " * Origin: Stranger (2:9/1)"),
      Message("2:9/66 5", Board("2:9/66#4", "2030-01-01T00:00:00Z", "x", "telnet://x.org"), ""),
      // Control bytes and overlong fields: taken in cut and cleaned, as the stranger's own.
      Message(
          "2:9/66 6",
          {"Format: skarnvik-board 1", "Id: 2:9/66#5", "Updated: 2030-01-01T00:00:00Z",
           "Name: \x1b[2J" + overlong, "Address: telnet://stranger.org", "About1: \x07" + overlong},
          " * Origin: Stranger\x1b (2:9/66)"),
  };
  const ReadPlan plan = PlanRead(own, posted.state, forged, BoardB);
  EXPECT_EQ(plan.skipped, 6) << ::testing::PrintToString(plan.lines);
  ASSERT_EQ(plan.entries.size(), 3u);
  EXPECT_EQ(plan.entries[0], own[0]);
  EXPECT_EQ(plan.entries[1], own[1]);
  EXPECT_EQ(plan.entries[2].OwnerName, "Stranger");
  EXPECT_EQ(plan.entries[2].Answer1, "[2J" + std::string(47, 'x'));
  EXPECT_EQ(plan.entries[2].Answer3.Length(), 62u);
  // Nothing of B's own is posted as changed afterwards.
  EXPECT_EQ(PlanPost(plan.entries, plan.state, BoardB, Now).items.size(), 0u);
}

TEST(ShareRead, MalformedMessagesAreSkippedWithTheirReason) {
  FtnMessage empty;
  const std::vector<IncomingMessage> messages = {
      {"2.msg", empty},
      Message("no-address 1", Board("x", "2026-12-25T08:00:00Z", "x", "telnet://x.org")),
      Message("2:9/1 5", {"Format: skarnvik-board 1", "Id: 2:9/1#1", "Name: x"}),
      Message("2:9/1 6", {"just a chat message"}),
  };
  const ReadPlan plan = PlanRead({}, {}, messages, BoardB);
  ASSERT_EQ(plan.lines.size(), 4u);
  EXPECT_EQ(plan.lines[0], "2.msg: skipped: no MSGID");
  for (const std::string& line : plan.lines) EXPECT_NE(line.find(": skipped: "), std::string::npos);
  EXPECT_FALSE(plan.changed);
  EXPECT_EQ(plan.state.seen.size(), 3u);  // those with a MSGID are not reported again
}

}  // namespace
