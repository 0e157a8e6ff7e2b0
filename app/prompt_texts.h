// The prompt-texts component as the application sees it: loaded from SKARNV.OVR at start-up,
// then its four operations. Texts are numbered "1" to "44".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/strings.h"
#include "prompts/services.h"

// The loaded module's operations; empty until LoadPromptTexts has found it.
struct LoadedPromptTexts {
  AttachPromptsFunction Attach = nullptr;
  ShowPromptFunction Show = nullptr;
  PlainPromptFunction Finish = nullptr;
  PlainPromptFunction Begin = nullptr;
  PlainPromptFunction End = nullptr;
};

inline LoadedPromptTexts PromptTexts;

// Where SKARNV.OVR was looked for, in order, each place with why it was not taken
// ("missing", or why it was refused or failed to load); found is the module's path.
struct PromptTextsSearch {
  std::vector<std::pair<std::string, std::string>> passed;
  std::string found;
  std::string failure;  // why the found module could not be used; empty when it can
};

// The search and load the door makes, without attaching the module: skarnvik-info runs it
// to report what the door would find.
PromptTextsSearch OpenPromptTexts(LoadedPromptTexts& loaded);
// The overlay error's lines, naming every place looked and why each was passed over.
std::string OverlayErrorText(const PromptTextsSearch& search);

void LoadPromptTexts();
void ShowPrompt(const Str255& number);
void FinishMessage();
void BeginPrompts();
void EndPrompts();
