// The wording of every prompt, its colours and fields as backquote codes. Each line fits 79
// columns as shown, with a first name of up to 20 letters: a line of 80 followed by a line
// end shows differently on DOS-style and VT-style terminals.
#include "prompts/texts.h"

#include <array>

namespace {

constexpr std::array<PromptText, 44> Prompts{{
    /* 1 */ {"`BU`@Sorry, `UF: you have been locked out of the BBS list.\r\n"
             "`3Please see your sysop.",
             true},
    /* 2 */ {"`@Sorry, the BBS list is full: no more boards can be added.", true},
    /* 3 */ {"`3One moment, please...", true},
    /* 4 */ {"\r\n`$Nobody has added a board to the list yet. Be the first: choose `%E`$!", true},
    /* 5 */ {"\r\n`3Entry #     `9: `%", false},
    /* 6 */ {"`3BBS Name    `9: `%", false},
    /* 7 */ {"`3Phone       `9: `%", false},
    /* 8 */ {"`3Top Speed   `9: `%", false},
    /* 9 */ {"`3About       `9: `%", false},
    /* 10 */ {"            `9: `%", false},
    /* 11 */ {"            `9: `%", false},
    /* 12 */ {"`0(You added this board.)", true},
    /* 13 */ {"`!Continue the list `9(`%Y`9/`%n`9)`!? `%", false},
    /* 14 */ {"\r\n`$That is the end of the list.", true},
    /* 15 */ {"\r\n`!Name of the BBS `3(Enter alone to stop)`9:\r\n`9> `%", false},
    /* 16 */ {"`!Its phone number `3(10 digits)`9: `%", false},
    /* 17 */ {"`!Its top connection speed `3(e.g. 33600)`9:\r\n`9> `%", false},
    /* 18 */
    {"`!Three lines about the board: `3what it carries, its software, its hours.\r\n"
     "`9> `%",
     false},
    /* 19 */ {"`9> `%", false},
    /* 20 */ {"`9> `%", false},
    /* 21 */ {"`3Saving your board to the list...", true},
    /* 22 */ {"`0Done.", true},
    /* 23 */ {"\r\n`3Welcome to the BBS list, `%`UF`3.", true},
    /* 24 */
    {"\r\n"
     "`%Main Menu\r\n"
     "  `9[`%E`9] `3Add a board to the list\r\n"
     "  `9[`%R`9] `3Read the list\r\n"
     "  `9[`%D`9] `3Delete a board you added\r\n"
     "  `9[`%A`9] `3About Skarnvik\r\n"
     "  `9[`%Q`9] `3Quit to the BBS\r\n"
     "`!Your choice, `UF`9: `%",
     false},
    /* 25 */ {"`!Save this board to the list `9(`%Y`9/`%n`9)`!? `%", false},
    /* 26 */ {"`BU`@Sorry, `UF: your security level is too low to add a board.", true},
    /* 27 */ {"`3Added By    `9: `%", false},
    /* 28 */ {"\r\n`!Number of the entry to delete`9: `%", false},
    /* 29 */ {"`!Delete this entry `9(`%y`9/`%N`9)`!? `%", false},
    /* 30 */ {"`3Deleting the entry...", true},
    /* 31 */ {"\r\n`$The list is empty: there is nothing to delete.", true},
    /* 32 */ {"`@There is no entry with that number.", true},
    /* 33 */ {"`@Sorry, deleting entries is switched off on this BBS.", true},
    /* 34 */
    {"`@Sorry, that board was added by another caller: you can only delete your own.", true},
    // Net addresses (configuration line 11 NET or BOTH): 35 asks for one, 36 lets the caller
    // choose, 37 and 38 say why an address was not taken, 39 labels one in the listing.
    /* 35 */
    {"`!Its telnet address `3(host or host:port, Enter alone to stop)`9:\r\n`9> `%", false},
    /* 36 */ {"`!Is it reached by `9[`%P`9]`3hone or by `9[`%N`9]`3et address`9? `%", false},
    /* 37 */ {"`@That is not a host name, an IPv4 address or an [IPv6] address.", true},
    /* 38 */ {"`@The port after the colon must be a number from 1 to 65535.", true},
    /* 39 */ {"`3Address     `9: `%", false},
    // Board checks (line 11 NET or BOTH, and a SKARNV.CHK from skarnvik-list verify): one line
    // under a net address. 40 labels the date it last answered; 41 the date it has failed
    // since, ended by 43 and the date it last answered, or by 44; 42 a board not tried yet.
    /* 40 */ {"`3Last Up     `9: `%", false},
    /* 41 */ {"`3Down Since  `9: `@", false},
    /* 42 */ {"`3Checked     `9: `%not yet", true},
    /* 43 */ {"`9, last up `%", false},
    /* 44 */ {"`9, never reached", true},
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
