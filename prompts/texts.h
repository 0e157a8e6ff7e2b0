// The door's numbered texts, "1" to "44", as the module holds them, with backquote codes
// for their colours and fields.
#pragma once

#include <string_view>

inline constexpr std::string_view BellCode = "`BU";
inline constexpr std::string_view FirstNameCode = "`UF";

// Whether the text holds a code that the module replaces before the door sees it.
constexpr bool NeedsPreparing(std::string_view text) {
  return text.find(BellCode) != std::string_view::npos ||
         text.find(FirstNameCode) != std::string_view::npos;
}

struct PromptText {
  std::string_view text;  // may hold several lines, each ended by "\r\n"
  bool lineEnd;           // a line end after the text (labels and questions have none)
  bool prepared = NeedsPreparing(text);  // known when the module is built
};

// The text of prompt number n (1 to 44); nullptr for any other number. 1 to 34 are the
// registry's own; 35 to 39 ask for, refuse and label a board's net address; 40 to 44 tell
// when a net board last answered the board checks, or since when it has failed them.
const PromptText* FindPrompt(std::string_view number);

inline constexpr std::string_view TitleText =
    "\r\n"
    "                         `%S`!karnvik `9v`!2`9.`!0  `9-  `%T`!he `%BBS `%L`!ist\r\n"
    "\r\n"
    "   `3Callers keep this list of bulletin boards for each other: add the boards\r\n"
    "   you know, page through the ones others have found, and tidy up your own.\r\n";
inline constexpr std::string_view FinishText = "`9Press any key to continue`3...";
inline constexpr std::string_view GoodbyeText =
    "`3Thanks for stopping by, `%`UF`3. Returning you to the BBS...";
