// SKARNV.OVR's exported operations. The door hands over its services when it loads the
// module; every text is written through them as a coded text, so both screens show it.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/session.h"
#include "base/settings.h"
#include "prompts/services.h"
#include "prompts/texts.h"

namespace {

const PromptServices* Door = nullptr;

void Replace(std::string& text, std::string_view code, std::string_view by) {
  if (code == by) return;
  std::size_t at = 0;
  while ((at = text.find(code, at)) != std::string::npos) {
    text.replace(at, code.size(), by);
    at += by.size();
  }
}

// The door shows a bell code as text while the bell is off, and an empty first name as its
// code: the texts then lose their bell and call a caller without one "caller".
std::string Prepared(std::string_view text) {
  std::string coded(text);
  const bool bellOn = Door->Settings != nullptr && Door->Settings->BellOn();
  const bool named =
      Door->SessionInfo != nullptr && !TrimRight(Door->SessionInfo->FirstName).Empty();
  Replace(coded, BellCode, bellOn ? BellCode : "");
  Replace(coded, FirstNameCode, named ? FirstNameCode : "caller");
  return coded;
}

// Most texts need nothing replaced: they go as they stand. mayNeed: false when the whole
// text the line comes from is known to need nothing.
void Write(std::string_view text, bool mayNeed = true) {
  if (!mayNeed || !NeedsPreparing(text)) {
    Door->WriteCoded(text.data(), text.size());
    return;
  }
  const std::string coded = Prepared(text);
  Door->WriteCoded(coded.data(), coded.size());
}
void WriteLn(std::string_view text, bool mayNeed = true) {
  if (!mayNeed || !NeedsPreparing(text)) {
    Door->WriteCodedLn(text.data(), text.size());
    return;
  }
  const std::string coded = Prepared(text);
  Door->WriteCodedLn(coded.data(), coded.size());
}

// Writes a text of several lines: each "\r\n" becomes the door's own line end, so the
// colour is reset around it on both screens.
void WriteLines(std::string_view text, bool lineEnd, bool mayNeed = true) {
  for (;;) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) break;
    WriteLn(text.substr(0, end), mayNeed);
    text.remove_prefix(end + 2);
  }
  if (lineEnd)
    WriteLn(text, mayNeed);
  else if (!text.empty())
    Write(text, mayNeed);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int SkarnvikAttachPrompts(const PromptServices* services) {
  if (services == nullptr || services->Version != PromptServicesVersion) return 1;
  Door = services;
  return 0;
}

__attribute__((visibility("default"))) void ShowPrompt(const char* number, std::size_t length) {
  if (Door == nullptr) return;
  if (const PromptText* prompt = FindPrompt(std::string_view(number, length)))
    WriteLines(prompt->text, prompt->lineEnd, prompt->prepared);
}

__attribute__((visibility("default"))) void FinishMessage() {
  if (Door == nullptr) return;
  WriteLn("");
  Write(FinishText);
  (void)Door->DoorReadKey();
  WriteLn("");
}

__attribute__((visibility("default"))) void BeginPrompts() {
  if (Door == nullptr) return;
  Door->DoorClearScreen();
  WriteLines(TitleText, false);
}

__attribute__((visibility("default"))) void EndPrompts() {
  if (Door == nullptr) return;
  WriteLn("");
  WriteLn(GoodbyeText);
}

}  // extern "C"
