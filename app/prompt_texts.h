// The prompt-texts component as the application sees it: loaded from SKARNV.OVR at start-up,
// then its four operations. Texts are numbered "1" to "34".
#pragma once

#include "app/strings.h"

void LoadPromptTexts();
void ShowPrompt(const Str255& number);
void FinishMessage();
void BeginPrompts();
void EndPrompts();
