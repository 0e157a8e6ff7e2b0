// The import plan: each board of a file matched to the entry it is, by address and then by
// name, only the import's own entries changed, nothing removed, and the plan's text.
#include "tools/list/import_plan.h"

#include <gtest/gtest.h>

namespace {

// The order is owner, name, address, speed and the three about lines; what is left out is an empty
// text.
EntryRecord Entry(std::string owner, std::string name, std::string phone, std::string speed = "",
                  std::string a3 = "", std::string a4 = "", std::string a5 = "") {
  return {owner, name, phone, speed, a3, a4, a5};
}

// Speed, about lines and comment stay unset, which means the file did not carry them. That differs
// from carrying empty texts, which would clear the entry's own.
SourceBoard Board(int line, std::string name, std::string phone, std::string problem = "") {
  SourceBoard board;
  board.line = line;
  board.name = std::move(name);
  board.phone = std::move(phone);
  board.problem = std::move(problem);
  return board;
}

// Once about is set, all three lines count: {"new", "", ""} replaces the first and empties the
// other two.
SourceBoard WithAbout(SourceBoard board, std::string a, std::string b, std::string c) {
  board.about = std::array<std::string, 3>{a, b, c};
  return board;
}

// Entries are numbered from 1 in a plan, so entry 1 is List[0]. Only Cold Iron belongs to someone
// else. Several tests share this list, so a change here shifts their expected numbers and texts.
const std::vector<EntryRecord> List = {
    Entry("Sysop", "Amber Halls", "telnet://amber.example.org:2323", "33600", "x", "y", "z"),
    Entry("Ann", "Cold Iron", "telnet://coldiron.example.net:23", "2400"),
    Entry("Sysop", "Moved Board", "telnet://old.example.net:23"),
    Entry("Sysop", "Dial Up", "555-123-4567", "14400"),
    Entry("Sysop", "Same", "telnet://same.example.net:23", "", "a", "b", "c"),
};

// What each board of the file becomes, in the file's order.
struct Step {
  // An entry number of 0 goes with a skipped board. The detail names the changed fields of an
  // update or the reason for a skip, and is empty otherwise.
  PlanAction action;
  std::int32_t entry;
  std::string detail;
};

void ExpectSteps(const ImportPlan& plan, const std::vector<Step>& expected) {
  // Guards the indexing below. A failed ASSERT leaves only this helper, not the test that called
  // it.
  ASSERT_EQ(plan.steps.size(), expected.size());
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    SCOPED_TRACE(plan.steps[i].line);
    EXPECT_EQ(plan.steps[i].action, expected[i].action);
    EXPECT_EQ(plan.steps[i].entry, expected[i].entry);
    EXPECT_EQ(plan.steps[i].detail, expected[i].detail);
  }
}

TEST(ImportPlan, MatchesByAddressThenByNameAndChangesOnlyItsOwnEntries) {
  const std::vector<SourceBoard> boards = {
      WithAbout(Board(2, "Amber Halls", "telnet://amber.example.org:2323"), "new", "", ""),
      Board(3, "Cold Iron", "telnet://coldiron.example.net:23"),
      Board(4, " moved BOARD ", "telnet://new.example.net:23"),
      Board(5, "Amber Again", "telnet://amber.example.org:2323"),
      Board(6, "Fresh", "ssh://fresh.example.net:22"),
      WithAbout(Board(7, "Same", "telnet://same.example.net:23"), "a", "b", "c"),
      Board(8, "  ", "telnet://noname.example.net:23"),
      Board(9, "Broken", "", "no address"),
      Board(10, "Amber Halls", "telnet://other.example.net:23"),
      Board(11, "Dial Up", "555-123-4567"),
      Board(12, "COLD IRON", "telnet://coldiron2.example.net:23"),
  };
  const ImportPlan plan = PlanImport(List, boards, "Sysop");
  ExpectSteps(
      plan,
      {
          {PlanAction::Updated, 1, "about lines"},
          {PlanAction::Skipped, 0, "entry 2 of the same address was added by a caller"},
          {PlanAction::Updated, 3, "name, address"},
          {PlanAction::Skipped, 0, "the same address as line 2"},
          {PlanAction::Added, 6, ""},
          {PlanAction::Unchanged, 5, ""},
          {PlanAction::Skipped, 0, "no name"},
          {PlanAction::Skipped, 0, "no address"},
          // Entry 1 is line 2's by its address: a board of that name elsewhere is another board.
          {PlanAction::Added, 7, ""},
          {PlanAction::Unchanged, 4, ""},
          {PlanAction::Skipped, 0, "entry 2 of the same name was added by a caller"},
      });
  // The four counts add up to the 11 boards of the file: 2 + 2 + 2 + 5.
  EXPECT_EQ(plan.added, 2);
  EXPECT_EQ(plan.updated, 2);
  EXPECT_EQ(plan.unchanged, 2);
  EXPECT_EQ(plan.skipped, 5);

  // A field the file does not carry keeps the entry's value; a caller's entry stays as it is;
  // nothing is removed and the new boards come last, owned by the import.
  const std::vector<EntryRecord> after = {
      Entry("Sysop", "Amber Halls", "telnet://amber.example.org:2323", "33600", "new"),
      List[1],
      Entry("Sysop", " moved BOARD ", "telnet://new.example.net:23"),  // blanks as given
      List[3],
      List[4],
      Entry("Sysop", "Fresh", "ssh://fresh.example.net:22"),
      Entry("Sysop", "Amber Halls", "telnet://other.example.net:23"),
  };
  EXPECT_EQ(PlannedList(List, plan), after);
  EXPECT_TRUE(plan.Changes());
  EXPECT_FALSE(plan.TooMany());
}

TEST(ImportPlan, AnOwnerMustMatchExactlyToBeTheImports) {
  const ImportPlan plan = PlanImport(
      List, std::vector{Board(2, "Moved Board", "telnet://new.example.net:23")}, "sysop");
  // "sysop" is not "Sysop", so the board that would have updated entry 3 is skipped and the list
  // comes back equal.
  EXPECT_EQ(plan.steps[0].action, PlanAction::Skipped);
  EXPECT_EQ(PlannedList(List, plan), List);
  EXPECT_FALSE(plan.Changes());
}

TEST(ImportPlan, TheTextSaysWhatEachBoardBecomesAndWhatWasCut) {
  std::vector<EntryRecord> list = {List[0]};
  // Each field breaks another rule: 55 characters against 50 for a name, 16 against 15 for a
  // speed, a tab in the second about line, and a euro sign, which has no glyph, in the third.
  SourceBoard cut = Board(3, std::string(55, 'N'), "telnet://cut.example.net:23");
  cut.speed = "1234567890123456";
  cut.about = std::array<std::string, 3>{"ok", "tab\there", "Caf\xC3\xA9 \xE2\x82\xAC"};
  const std::vector<SourceBoard> boards = {
      Board(2, "Amber Halls", "telnet://amber.example.org:2323"),
      cut,
      Board(4, "Bad\x1B[2J", "", "\"x y\" is not a host name or address"),
  };
  const ImportPlan plan = PlanImport(list, boards, "Sysop");
  // The notes follow the address, each with its field. The escape byte in the skipped board's name
  // is printed as "?", so a file's text cannot control the terminal.
  EXPECT_EQ(PlanText(plan),
            "line 2: unchanged entry 1 \"Amber Halls\" telnet://amber.example.org:2323\n"
            "line 3: added entry 2 \"" +
                std::string(50, 'N') +
                "\" telnet://cut.example.net:23"
                "; name: cut to 50 characters; speed: cut to 15 characters; about line 2: control "
                "characters left out; about line 3: characters without a PC glyph as '?'\n"
                "line 4: skipped \"Bad?[2J\": \"x y\" is not a host name or address\n"
                "1 added, 0 updated, 1 unchanged, 1 skipped; the list holds 2 entries after the "
                "import\n");
  // The é has a glyph, byte 82, and is converted; only the euro sign turns into "?".
  EXPECT_EQ(PlannedList(list, plan)[1].Answer5, "Caf\x82 ?");
}

TEST(ImportPlan, ACommentIsBrokenOverTheAboutLinesUnlessItIsTheEntrysOwn) {
  const std::vector<EntryRecord> list = {
      Entry("Sysop", "Kept", "telnet://kept.example.net:23", "", "First line", "", "third")};
  SourceBoard kept = Board(2, "Kept", "telnet://kept.example.net:23");
  // Equal to the entry's lines joined by blanks with the empty one left out. Breaking it afresh
  // would put everything on the first line and report a change where there is none.
  kept.comment = "First line third";  // as a dialling directory holds the entry's lines
  SourceBoard wrapped = Board(3, "New", "telnet://new.example.net:23");
  const std::string a(40, 'a'), b(30, 'b'), c(61, 'c');
  // A line holds 62 characters. a and b together need 40 + 1 + 30 = 71, so b starts the second
  // line, and c cannot join it. Adding " d" to c makes 61 + 2 = 63, one too many, so d and the e's
  // would need a fourth line and are dropped.
  wrapped.comment = a + " " + b + " " + c + " d " + std::string(70, 'e');
  const ImportPlan plan = PlanImport(list, std::vector{kept, wrapped}, "Sysop");
  EXPECT_EQ(plan.steps[0].action, PlanAction::Unchanged);
  EXPECT_EQ(PlannedList(list, plan)[0], list[0]);
  EXPECT_EQ(PlannedList(list, plan)[1],
            Entry("Sysop", "New", "telnet://new.example.net:23", "", a, b, c));
  EXPECT_EQ(plan.steps[1].notes, std::vector<std::string>{"about lines: cut to three lines of 62"});
}

// A long list is passed over by the hosts and names of the file's boards: an entry is found in
// any letter case of its address and name, and wherever it stands among the others.
TEST(ImportPlan, EntriesAreFoundInAnyLetterCaseAmongManyOthers) {
  std::vector<EntryRecord> list;
  for (int i = 0; i < 3000; ++i)
    list.push_back(Entry(i % 2 ? "Ann" : "Sysop", "Board " + std::to_string(i),
                         "telnet://board" + std::to_string(i) + ".example.net:23"));
  // The same address as board 2's once letter case, the dot after the host and the closing slash
  // are set aside. The stored text still differs, so the step is an update of the address.
  list[1200] = Entry("Sysop", "Amber", "TELNET://Amber.Example.ORG.:2323/");
  list[1700] = Entry("Ann", "Cold Iron", "telnet://[2001:DB8::7]:23");
  // Written differently, but the same digits as board 5's number, and it stands before entry 3000,
  // which has that number too.
  list[2500] = Entry("Sysop", "Dial", "(555) 123.4567");
  // Blanks after the owner's name do not make it a caller's entry. Its own name is found despite
  // the blanks around it and the letter case.
  list[2999] = Entry("Sysop  ", "  GREY Havens ", "555-123-4567");
  const std::vector<SourceBoard> boards = {
      Board(2, "Amber", "telnet://amber.example.org:2323"),
      Board(3, "Grey Havens", "telnet://grey.example.net:23"),
      Board(4, "Cold Iron", "telnet://[2001:db8::7]:23"),
      Board(5, "Dial", "555-123-4567"),
  };
  const ImportPlan plan = PlanImport(list, boards, "Sysop");
  ExpectSteps(plan,
              {
                  {PlanAction::Updated, 1201, "address"},
                  // Its number is board 5's, the first of that number: its name is this board's.
                  {PlanAction::Updated, 3000, "name, address"},
                  {PlanAction::Skipped, 0, "entry 1701 of the same address was added by a caller"},
                  {PlanAction::Updated, 2501, "address"},
              });
  // A board that missed its entry would have been added as a double, so zero shows that each one
  // was found.
  EXPECT_EQ(plan.added, 0);
}

TEST(ImportPlan, AListPastItsLimitIsPlannedButMarkedTooMany) {
  // 32766 entries leave room for exactly one more.
  const std::vector<EntryRecord> full(MaxEntries - 1, Entry("Ann", "Taken", "555-000-0000"));
  const std::vector<SourceBoard> boards = {Board(2, "One", "telnet://one.example.net:23"),
                                           Board(3, "Two", "telnet://two.example.net:23")};
  // One board makes 32767 entries, which is allowed; both make 32768. The second plan still counts
  // its two additions, so it can be shown before the import is refused.
  ImportPlan plan = PlanImport(full, std::span(boards).first(1), "Sysop");
  EXPECT_FALSE(plan.TooMany());
  plan = PlanImport(full, boards, "Sysop");
  EXPECT_EQ(plan.added, 2);
  EXPECT_TRUE(plan.TooMany());
}

}  // namespace
