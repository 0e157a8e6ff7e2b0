// The door's numbered texts, "1" to "34", as the module holds them.
#pragma once

#include <string_view>

struct PromptText {
  std::string_view text;  // may hold several lines, each ended by "\r\n"
  bool lineEnd;           // a line end after the text (labels and questions have none)
};

// The text of prompt number n (1 to 34); nullptr for any other number.
const PromptText* FindPrompt(std::string_view number);

inline constexpr std::string_view TitleText =
    "\r\n"
    "                         Skarnvik v2.0  -  The BBS List\r\n"
    "\r\n"
    "   Callers keep this list of bulletin boards for each other: add the boards\r\n"
    "   you know, page through the ones others have found, and tidy up your own.\r\n";
inline constexpr std::string_view FinishText = "Press any key to continue...";
inline constexpr std::string_view GoodbyeText =
    "Thanks for stopping by the BBS list. Returning you to the BBS...";
