// The application's own start, the menu loop and its end.
#include "app/application.h"

#include "app/activity_log.h"
#include "app/lock_out.h"
#include "app/main_menu.h"
#include "app/program_settings.h"
#include "app/prompt_texts.h"
#include "base/build_info.h"
#include "base/session.h"
#include "base/settings.h"
#include "door/command_line.h"

// Runs one visit: settings and prompt texts are loaded first, the entry is logged before the
// lock-out check, and the menu runs at least once, repeating until Menu.QuitRequested is set.
void RunApplication() {
  ReadProgramSettings();
  LoadPromptTexts();
  SessionInfo.ProgramName = ProgramTitle;
  LogEntered();
  CheckLockOut();
  BeginPrompts();
  ShowPrompt("23");
  if (LocalLogonRequested()) SessionInfo.SecurityLevel = Settings.SysopLevel;
  do MainMenu();
  while (!Menu.QuitRequested);
  LogExited();
  EndPrompts();
}
