// Coded texts longer than the door's 255-byte string, written in pieces. Keeps no state.
#include "text/coded_pieces.h"

#include "text/coded_text.h"

// The code colours carry over from one piece to the next; a cut is moved back before a
// backquote that would lose its code letters.
void WriteCodedPieces(std::string_view rest, bool lineEnd) {
  while (rest.size() > Str255::Capacity) {
    std::size_t cut = Str255::Capacity;
    const std::size_t quote = rest.substr(0, cut).find_last_of('`');
    if (quote != std::string_view::npos && quote + LongestCode > cut) {
      // The whole run of backquotes moves to the next piece: "``" cut apart reads differently.
      cut = quote;
      while (cut > 0 && rest[cut - 1] == '`') --cut;
      if (cut == 0) cut = Str255::Capacity;
    }
    WriteCodedText(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
  if (lineEnd)
    WriteCodedTextLn(rest);
  else
    WriteCodedText(rest);
}
