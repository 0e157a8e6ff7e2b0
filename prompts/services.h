// The table of the door's services that SKARNV.OVR receives when it is loaded, and the
// names of what it exports. Shared by the door and the module; both are built together.
#pragma once

#include <cstddef>
#include <cstdint>

struct Session;
struct ProgramSettings;

struct PromptServices {
  std::uint32_t Version;  // PromptServicesVersion
  void (*DoorWrite)(const char* bytes, std::size_t length);
  void (*DoorWriteLn)(const char* bytes, std::size_t length);
  void (*DoorSetColor)(std::int16_t foreground, std::int16_t background);
  void (*DoorClearScreen)();
  std::uint8_t (*DoorReadKey)();
  void (*WriteCoded)(const char* bytes, std::size_t length);  // colour and macro codes
  void (*WriteCodedLn)(const char* bytes, std::size_t length);
  const Session* SessionInfo;
  const ProgramSettings* Settings;  // TextSetting among them
};

inline constexpr std::uint32_t PromptServicesVersion = 1;

// Exported with C linkage by the module.
extern "C" {
using AttachPromptsFunction = int (*)(const PromptServices* services);  // 0 when accepted
using ShowPromptFunction = void (*)(const char* number, std::size_t length);
using PlainPromptFunction = void (*)();
}

inline constexpr const char* AttachPromptsSymbol = "SkarnvikAttachPrompts";
inline constexpr const char* ShowPromptSymbol = "ShowPrompt";
inline constexpr const char* FinishMessageSymbol = "FinishMessage";
inline constexpr const char* BeginPromptsSymbol = "BeginPrompts";
inline constexpr const char* EndPromptsSymbol = "EndPrompts";
