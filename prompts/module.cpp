// SKARNV.OVR's exported operations. The door hands over its services when it loads the
// module; everything is written through them, so both screens show it.
#include <cstddef>
#include <string_view>

#include "prompts/services.h"
#include "prompts/texts.h"

namespace {

const PromptServices* Door = nullptr;

void Write(std::string_view text) { Door->DoorWrite(text.data(), text.size()); }
void WriteLn(std::string_view text) { Door->DoorWriteLn(text.data(), text.size()); }

// Writes a text of several lines: each "\r\n" becomes the door's own line end, so the
// colour is reset around it on both screens.
void WriteLines(std::string_view text, bool lineEnd) {
  for (;;) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) break;
    WriteLn(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  if (lineEnd) WriteLn(text);
  else if (!text.empty()) Write(text);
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
    WriteLines(prompt->text, prompt->lineEnd);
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
