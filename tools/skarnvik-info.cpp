// skarnvik-info: what the door would know about the caller. Reads the door configuration
// and the drop file through the door's own start-up code, then prints the caller's record
// on standard output, or the door's error message on standard error with status 1.
// It opens no serial port and asks for no name.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/session.h"
#include "base/stop.h"
#include "door/command_line.h"
#include "door/startup.h"
#include "platform/linux/cp437.h"
#include "platform/linux/dos_files.h"
#include "platform/linux/linux_modules.h"
#include "platform/linux/quiet_machine.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"

namespace {

constexpr std::string_view Usage =
    "usage: skarnvik-info [--json] CONFIG-FILE [/L]\n"
    "Reads lines 1 to 5 of the door configuration and the drop file they name, as the door\n"
    "does, and prints the caller's record. With /L (a local logon) the drop file is not read.\n"
    "Exit status 1, with the door's own message, when the door would stop at start-up.\n";

// The devices the start-up code never touches before the serial port opens: inert. What the
// door writes to its standard output is held, then written as UTF-8 to stderr.
using InfoMachine = QuietMachine<>;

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

std::vector<Field> RecordFields() {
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
  return {text("UserName", s.UserName),       text("UserAlias", s.UserAlias),
          text("CallingFrom", s.CallingFrom), text("PhoneNumber", s.PhoneNumber),
          flag("AnsiEnabled", s.AnsiEnabled), number("SecurityLevel", s.SecurityLevel),
          number("BaudRate", s.BaudRate),     number("MinutesLeft", s.MinutesLeft),
          number("ComPort", s.ComPort),       flag("ErrorCorrected", s.ErrorCorrected),
          number("NodeNumber", s.NodeNumber), text("DropFilePath", s.DropFilePath),
          text("BbsName", s.BbsName),         text("SysopName", s.SysopName),
          number("LockedBaud", s.LockedBaud)};
}

std::string RecordLines() {
  std::string out;
  for (const Field& f : RecordFields())
    out += std::string(f.name) + ": " + (f.isText ? LineText(f.text) : f.value) + "\n";
  return out;
}

std::string RecordJson() {
  std::string out;
  for (const Field& f : RecordFields()) {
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
  std::vector<std::string> parameters;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--json") {
      json = true;
    } else if (argument == "--help" || argument == "-h") {
      Write(stdout, Usage);
      return 0;
    } else if (argument.starts_with("--")) {
      Write(stderr, Usage);
      return 2;
    } else {
      parameters.emplace_back(argument);
    }
  }

  InfoMachine info;
  UseMachine(info.machine);
  CommandLine.Parameters = parameters;
  try {
    ReadConfigLines();
    if (!LocalLogonRequested()) ReadDropFile();
  } catch (const DoorStopped&) {
    Write(stderr, Cp437TextToUtf8(info.console.held));
    return 1;
  }
  // The door's notes that are not errors ("Serial port locked at: ...") go where it writes them.
  if (!info.console.held.empty()) Write(stderr, Cp437TextToUtf8(info.console.held));
  Write(stdout, json ? RecordJson() : RecordLines());
  return 0;
}
