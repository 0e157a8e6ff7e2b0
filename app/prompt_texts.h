// The prompt-texts component as the application sees it: loaded from SKARNV.OVR at start-up,
// then its four operations. Texts are numbered "1" to "44".
#pragma once

#include <string_view>

#include "base/strings.h"
#include "prompts/services.h"

// The loaded module's operations; empty until LoadPromptTexts has found it.
struct LoadedPromptTexts {
  ShowPromptFunction Show = nullptr;
  PlainPromptFunction Finish = nullptr;
  PlainPromptFunction Begin = nullptr;
  PlainPromptFunction End = nullptr;
};

inline LoadedPromptTexts PromptTexts;

void LoadPromptTexts();
void ShowPrompt(const Str255& number);
void FinishMessage();
void BeginPrompts();
void EndPrompts();
