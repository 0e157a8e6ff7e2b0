// The one list of the door's module state, layer by layer from the ground floor up.
#include "app/door_state.h"

#include "app/main_menu.h"
#include "app/prompt_texts.h"
#include "base/current_attr.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/stop.h"
#include "door/command_line.h"
#include "door/host_options.h"
#include "door/startup.h"
#include "door/visit_log.h"
#include "sysop/chat_mode.h"
#include "sysop/drop_to_dos.h"
#include "sysop/status_line.h"
#include "terminal/ansi_interpreter.h"
#include "terminal/console.h"
#include "terminal/input_watch.h"
#include "terminal/serial.h"
#include "text/coded_text.h"

void ResetDoorState() {
  // base/
  SessionInfo = {};
  Settings = {};
  CurrentAttr = 0x07;  // grey on black, as a PC starts
  DoorEnd = {};
  // terminal/ and sysop/
  SerialDriver = {};
  Interpreter = {};
  Gathered = {};
  InputWatch = {};
  StatusLine = {};
  Shell = {};
  Chat = {};
  // text/
  CodedText = {};
  // door/
  CommandLine = {};
  DoorOptions = {};
  DoorConfig = {};
  ExitProcedure = {};
  VisitLog = {};
  // app/
  Menu = {};
  PromptTexts = {};
}
