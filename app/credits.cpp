// The credits screen behind A at the main menu: a few coloured lines, then the prompt
// texts' closing message. Keeps no state.
#include <string>
#include <string_view>

#include "app/activity_log.h"
#include "app/operations.h"
#include "app/prompt_texts.h"
#include "base/build_info.h"
#include "door/version.h"
#include "terminal/console.h"
#include "text/coded_text.h"
#include "text/version.h"

namespace {

constexpr std::size_t RuleWidth = 53;

// A word in white, light cyan, then cyan for the rest, which the next text keeps.
std::string Name(std::string_view word) {
  std::string coded = "`%";
  coded += word.substr(0, 1);
  if (word.size() > 1) coded += "`!" + std::string(word.substr(1, 1));
  if (word.size() > 2) coded += "`3" + std::string(word.substr(2));
  return coded;
}

// Digits in light cyan, the points between them in light blue.
std::string Version(std::string_view number) {
  std::string coded;
  bool inDigits = false;
  for (char c : number) {
    if (c == '.') {
      coded += "`9.";
      inDigits = false;
    } else {
      if (!inDigits) coded += "`!";
      coded += c;
      inDigits = true;
    }
  }
  return coded;
}

// The compiler that built this program, as the build itself reports it.
std::string Compiler() { return Name(CompilerName) + " C++ compiler v" + Version(CompilerVersion); }

std::string Product() { return Name("Skarnvik") + " v" + Version(ProgramVersion); }

void Line(const std::string& coded) { WriteCodedLn(Str255(coded)); }

}  // namespace

void ShowCredits() {
  WriteLog(" Read About Screen.");
  DoorWriteLn("");
  Line(Name("About") + " " + Product());
  Line("`9" + std::string(RuleWidth, '\xC4'));
  Line(Product());
  Line(Name("Written") + " by the `!Skarnvik developers`3 and its `!contributors`9.");
  Line(Name("Members") + " Of " + Name("Ulvmark") + " Technologies");
  DoorWriteLn("");
  Line(Product() + "`3 is built with the " + Compiler() + "`9,");
  Line("`3the " + Name("Skarnvik") + " door library v" + Version(DoorLibraryVersion) + "`9,");
  Line("`3and " + Name("Ulvmark") + " Technologies' text-code unit v" +
       Version(TextCodeUnitVersion) + "`9.");
  Line(Name("Thanks") + " for calling, from all of us at " + Name("Ulvmark") + " Technologies`9.");
  WriteCodedLn("");
  FinishMessage();
}
