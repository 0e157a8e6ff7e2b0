// skarnvik-info: what the door would know about the caller. Reads the door configuration
// and the drop file through the door's own start-up code, then prints the caller's record
// on standard output, or the door's error message on standard error with status 1.
// It opens no serial port and asks for no name. It takes the door's own options, and also
// reads lines 6 to 10 as the door will, so that a bad level shows before a caller meets it.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_settings.h"
#include "app/prompt_texts.h"
#include "base/build_info.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/stop.h"
#include "door/command_line.h"
#include "door/host_options.h"
#include "door/startup.h"
#include "platform/linux/host/dos_files.h"
#include "platform/linux/host/modules.h"
#include "platform/linux/line/serial_setting.h"
#include "platform/linux/quiet_machine.h"
#include "platform/linux/vt/cp437.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"

namespace {

constexpr std::string_view About =
    "Reads the door configuration and the drop file it names, as the door does, and\n"
    "prints the caller's record, the line the caller would be on and the settings of\n"
    "lines 6 to 10. With /L (a local logon) the drop file is not read. Exit status\n"
    "1, with the door's own message, when the door would stop at start-up or on a\n"
    "bad line 7 or 8; 2 when the command line is refused.\n";
constexpr std::string_view JsonOption = "  --json            the record as one JSON object\n";

std::string Usage() {
  std::string text = UsageText("skarnvik-info", JsonOption);
  return text.insert(text.find('\n') + 1, About);
}

// The devices the start-up code never touches before the serial port opens: inert. What the
// door writes to its standard output is held, then written as UTF-8 to stderr.
using InfoMachine = QuietMachine<LinuxFiles, NoKeyboard, EnvironmentHost>;

// Control bytes as ^@ to ^_ (^? for 127), so that a record's line stays one line.
std::string LineText(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32 || byte == 127) {
      out += '^';
      out += static_cast<char>(byte == 127 ? '?' : byte + 64);
    } else if (byte < 128) {
      out += c;
    } else {
      AppendUtf8(out, Cp437Glyph(byte));
    }
  }
  return out;
}

std::string JsonText(std::string_view bytes) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32) {
      out += "\\u00";
      out += Hex[byte >> 4];
      out += Hex[byte & 15];
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 128) {
      out += c;
    } else {
      AppendUtf8(out, Cp437Glyph(byte));
    }
  }
  return out + '"';
}

struct Field {
  std::string_view name;
  std::string text;   // a text field's bytes
  std::string value;  // a number or flag, already written out
  bool isText;
};

// What would stand behind the caller's port: the sysop's setting, else the line the drop
// file names, else the port's default device.
std::string CallerLine(const HostOptions& options) {
  const int port = SessionInfo.ComPort;
  if (port < 1 || port > 4 || !SessionInfo.Remote()) return "none";
  std::optional<std::string> given = options.endpoints[static_cast<std::size_t>(port - 1)];
  if (!given) given = GetEnvironment(SerialSettingName(port));
  if (given && !given->empty()) return *given;
  if (!DoorConfig.Line.empty()) return DoorConfig.Line;
  return ParseSerialSetting(port, std::nullopt).text;
}

// The line's setting through the door's own parser: one the door would refuse at start-up is
// refused here with the door's message. Nothing is opened.
void CheckCallerLine(const HostOptions& options) {
  const std::string line = CallerLine(options);
  if (line == "none") return;
  const SerialSetting setting = ParseSerialSetting(SessionInfo.ComPort, line);
  if (!setting.error.empty()) LineOpenError("'" + setting.text + "': " + setting.error);
}

std::vector<Field> RecordFields(const HostOptions& options, bool settingsRead,
                                const std::string& module) {
  const Session& s = SessionInfo;
  const auto text = [](std::string_view name, const Str255& value) {
    return Field{name, value.String(), {}, true};
  };
  const auto number = [](std::string_view name, std::int64_t value) {
    return Field{name, {}, std::to_string(value), false};
  };
  const auto flag = [](std::string_view name, bool value) {
    return Field{name, {}, value ? "true" : "false", false};
  };
  std::vector<Field> fields = {
      text("UserName", s.UserName),       text("UserAlias", s.UserAlias),
      text("CallingFrom", s.CallingFrom), text("PhoneNumber", s.PhoneNumber),
      flag("AnsiEnabled", s.AnsiEnabled), number("SecurityLevel", s.SecurityLevel),
      number("BaudRate", s.BaudRate),     number("MinutesLeft", s.MinutesLeft),
      number("ComPort", s.ComPort),       flag("ErrorCorrected", s.ErrorCorrected),
      number("NodeNumber", s.NodeNumber), text("DropFilePath", s.DropFilePath),
      text("BbsName", s.BbsName),         text("SysopName", s.SysopName),
      number("LockedBaud", s.LockedBaud), text("CallerLine", Str255(CallerLine(options)))};
  if (!settingsRead) return fields;
  fields.push_back(text("TextSetting", Settings.TextSetting));
  fields.push_back(number("MinAddLevel", Settings.MinAddLevel));
  fields.push_back(number("SysopLevel", Settings.SysopLevel));
  fields.push_back(flag("DeleteEnabled", Settings.DeletingOn()));
  fields.push_back(flag("BellEnabled", Settings.BellOn()));
  fields.push_back(text("PromptTexts", Str255(module)));
  return fields;
}

std::string RecordLines(const std::vector<Field>& fields) {
  std::string out;
  for (const Field& f : fields)
    out += std::string(f.name) + ": " + (f.isText ? LineText(f.text) : f.value) + "\n";
  return out;
}

std::string RecordJson(const std::vector<Field>& fields) {
  std::string out;
  for (const Field& f : fields) {
    out += out.empty() ? "{" : ",";
    out += "\"" + std::string(f.name) + "\":" + (f.isText ? JsonText(f.text) : f.value);
  }
  return out + "}\n";
}

void Write(std::FILE* stream, std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--json")
      json = true;
    else if (argument == "-h")
      arguments.emplace_back("--help");
    else
      arguments.emplace_back(argument);
  }
  const HostOptions options = TakeHostOptions(arguments);
  if (options.help) {
    Write(stdout, Usage());
    return 0;
  }
  if (options.version) {
    Write(stdout, "skarnvik-info (" + std::string(ProgramTitle) + ")\n");
    return 0;
  }
  if (!options.refused.empty()) {
    Write(stderr, "skarnvik-info: " + options.refused + " (skarnvik-info --help lists them)\n");
    return 2;
  }

  InfoMachine info;
  UseMachine(info.machine);
  CommandLine.Parameters = options.parameters;
  DoorOptions.DropDir = options.dropDir;
  DoorOptions.Endpoints = options.endpoints;
  bool settingsRead = false;
  PromptTextsSearch module;
  try {
    // The door's own steps, in the door's order, up to where it would open the line.
    ReadConfigLines();
    if (!LocalLogonRequested()) ReadDropFile();
    ReadInterruptLine();
    CheckCallerLine(options);
    ReadProgramSettings();
    settingsRead = true;
    LoadedPromptTexts loaded;
    module = OpenPromptTexts(loaded);
    if (module.found.empty() || !module.failure.empty()) {
      WriteStandardOutput(OverlayErrorText(module));
      StopDoor(0);
    }
  } catch (const DoorStopped&) {
    Write(stderr, Cp437TextToUtf8(info.console.held));
    return 1;
  }
  // The door's notes that are not errors ("Serial port locked at: ...") go where it writes them.
  if (!info.console.held.empty()) Write(stderr, Cp437TextToUtf8(info.console.held));
  const std::vector<Field> fields = RecordFields(options, settingsRead, module.found);
  Write(stdout, json ? RecordJson(fields) : RecordLines(fields));
  return 0;
}
