// The wording of every prompt. Each line fits 79 columns: a line of 80 followed by a line
// end shows differently on DOS-style and VT-style terminals.
#include "prompts/texts.h"

#include <array>

namespace {

constexpr std::array<PromptText, 34> Prompts{{
    /* 1 */ {"Sorry, you have been locked out of the BBS list. Please see your sysop.", true},
    /* 2 */ {"Sorry, the BBS list is full: no more boards can be added.", true},
    /* 3 */ {"One moment, please...", true},
    /* 4 */ {"\r\nNobody has added a board to the list yet. Be the first: choose E!", true},
    /* 5 */ {"\r\nEntry #     : ", false},
    /* 6 */ {"BBS Name    : ", false},
    /* 7 */ {"Phone       : ", false},
    /* 8 */ {"Top Speed   : ", false},
    /* 9 */ {"About       : ", false},
    /* 10 */ {"            : ", false},
    /* 11 */ {"            : ", false},
    /* 12 */ {"(You added this board.)", true},
    /* 13 */ {"Continue the list (Y/n)? ", false},
    /* 14 */ {"\r\nThat is the end of the list.", true},
    /* 15 */ {"\r\nName of the BBS (Enter alone to stop):\r\n> ", false},
    /* 16 */ {"Its phone number (10 digits): ", false},
    /* 17 */ {"Its top connection speed (e.g. 33600):\r\n> ", false},
    /* 18 */ {"Three lines about the board: what it carries, its software, its hours.\r\n> ",
              false},
    /* 19 */ {"> ", false},
    /* 20 */ {"> ", false},
    /* 21 */ {"Saving your board to the list...", true},
    /* 22 */ {"Done.", true},
    /* 23 */ {"\r\nWelcome to the BBS list.", true},
    /* 24 */ {"\r\n"
              "Main Menu\r\n"
              "  [E] Add a board to the list\r\n"
              "  [R] Read the list\r\n"
              "  [D] Delete a board you added\r\n"
              "  [A] About Skarnvik\r\n"
              "  [Q] Quit to the BBS\r\n"
              "Your choice: ",
              false},
    /* 25 */ {"Save this board to the list (Y/n)? ", false},
    /* 26 */ {"Sorry, your security level is too low to add a board to the list.", true},
    /* 27 */ {"Added By    : ", false},
    /* 28 */ {"\r\nNumber of the entry to delete: ", false},
    /* 29 */ {"Delete this entry (y/N)? ", false},
    /* 30 */ {"Deleting the entry...", true},
    /* 31 */ {"\r\nThe list is empty: there is nothing to delete.", true},
    /* 32 */ {"There is no entry with that number.", true},
    /* 33 */ {"Sorry, deleting entries is switched off on this BBS.", true},
    /* 34 */ {"Sorry, that board was added by another caller: you can only delete your own.",
              true},
}};

}  // namespace

const PromptText* FindPrompt(std::string_view number) {
  if (number.empty() || number.size() > 2) return nullptr;
  int n = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return nullptr;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > static_cast<int>(Prompts.size()) || number[0] == '0') return nullptr;
  return &Prompts[static_cast<std::size_t>(n - 1)];
}
