// Loading SKARNV.OVR: from the current directory, the executable's directory, each PATH
// directory, then the installed library directories beside the executable's. Any failure is the
// overlay error and the door ends with exit code 0.
#include "app/prompt_texts.h"

#include <filesystem>
#include <string>
#include <vector>

#include "base/build_info.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/stop.h"
#include "platform/machine.h"
#include "prompts/services.h"
#include "terminal/console.h"
#include "text/coded_pieces.h"

namespace {

constexpr const char* ModuleName = "SKARNV.OVR";

// The module may hand over texts longer than the door's 255-byte string: write them in pieces.
void WritePieces(const char* bytes, std::size_t length, bool lineEnd) {
  std::string_view rest(bytes, length);
  while (rest.size() > Str255::Capacity) {
    DoorWrite(Str255(rest.substr(0, Str255::Capacity)));
    rest.remove_prefix(Str255::Capacity);
  }
  if (lineEnd)
    DoorWriteLn(Str255(rest));
  else
    DoorWrite(Str255(rest));
}

void ServiceWrite(const char* bytes, std::size_t length) { WritePieces(bytes, length, false); }
void ServiceWriteLn(const char* bytes, std::size_t length) { WritePieces(bytes, length, true); }

void ServiceWriteCoded(const char* bytes, std::size_t length) {
  WriteCodedPieces({bytes, length}, false);
}
void ServiceWriteCodedLn(const char* bytes, std::size_t length) {
  WriteCodedPieces({bytes, length}, true);
}
void ServiceSetColor(std::int16_t foreground, std::int16_t background) {
  DoorSetColor(foreground, background);
}
void ServiceClearScreen() { DoorClearScreen(); }
std::uint8_t ServiceReadKey() { return DoorReadKey(); }

const PromptServices Services{
    PromptServicesVersion, ServiceWrite,   ServiceWriteLn,    ServiceSetColor,
    ServiceClearScreen,    ServiceReadKey, ServiceWriteCoded, ServiceWriteCodedLn,
    &SessionInfo,          &Settings,
};

std::vector<std::string> Candidates() {
  std::vector<std::string> found{std::string("./") + ModuleName};
  Modules& modules = CurrentMachine().modules;
  const std::string executable = modules.ExecutableDirectory();
  found.push_back(executable + "/" + ModuleName);
  if (auto path = GetEnvironment("PATH")) {
    std::size_t at = 0;
    for (;;) {
      const std::size_t colon = path->find(':', at);
      std::string directory =
          path->substr(at, colon == std::string::npos ? std::string::npos : colon - at);
      if (directory.empty()) directory = ".";  // an empty PATH entry is the current directory
      found.push_back(directory + "/" + ModuleName);
      if (colon == std::string::npos) break;
      at = colon + 1;
    }
  }
  // Last, where an installed door keeps it: a program in PREFIX/bin has it in PREFIX/lib/...
  // found from the executable, so a door installed under any prefix finds its own module.
  for (const std::string_view directory : InstalledModuleDirectories)
    found.push_back(
        (std::filesystem::path(executable) / directory / ModuleName).lexically_normal().string());
  return found;
}

constexpr std::string_view OverlayLines =
    "\a\xFE Overlay Error!\r\n\xFE Cannot Initialize Overlay File.\r\n";

// A place named as the sysop would find it: the door's directory in full.
std::string Shown(const std::string& candidate) {
  if (!candidate.starts_with("./")) return candidate;
  std::string directory;
  if (DosFiles().CurrentDirectory(directory) != DosErrors::None || directory.empty())
    return candidate;
  return directory + candidate.substr(1);
}

}  // namespace

std::string OverlayErrorText(const PromptTextsSearch& search) {
  std::string text(OverlayLines);
  text += "\xFE " + std::string(ModuleName) + " was looked for in:\r\n";
  for (const auto& [place, why] : search.passed) text += "\xFE   " + place + ": " + why + "\r\n";
  if (!search.found.empty()) text += "\xFE   " + search.found + ": " + search.failure + "\r\n";
  return text;
}

namespace {

// The system log's one line: the two lines' texts and every place with its reason.
std::string OverlayLogText(const PromptTextsSearch& search) {
  std::string text = "start-up error: Overlay Error! Cannot Initialize Overlay File.";
  std::string separator = " " + std::string(ModuleName) + ": ";
  for (const auto& [place, why] : search.passed) {
    text += separator + place + " " + why;
    separator = "; ";
  }
  if (!search.found.empty()) text += separator + search.found + " " + search.failure;
  return text;
}

[[noreturn]] void OverlayError(const PromptTextsSearch& search) {
  WriteStandardOutput(OverlayErrorText(search));
  StopDoor(0, OverlayLogText(search));
}

template <typename Function>
Function Find(Modules& modules, void* module, const char* name, std::string& failure) {
  void* symbol = modules.Symbol(module, name);
  if (symbol == nullptr && failure.empty()) failure = std::string("it has no ") + name;
  return reinterpret_cast<Function>(symbol);
}

}  // namespace

PromptTextsSearch OpenPromptTexts(LoadedPromptTexts& loaded) {
  Modules& modules = CurrentMachine().modules;
  PromptTextsSearch search;
  for (const std::string& candidate : Candidates()) {
    if (!DosFiles().Exists(candidate)) {
      search.passed.emplace_back(Shown(candidate), "missing");
      continue;
    }
    // Code that anyone but the door's user and root may change is not run: refused, it
    // counts as missing and the search goes on.
    if (std::string why = modules.Refusal(candidate); !why.empty()) {
      search.passed.emplace_back(Shown(candidate), "refused: " + why);
      continue;
    }
    search.found = Shown(candidate);
    std::string why;
    void* module = modules.Load(candidate, why);
    if (module == nullptr) {  // found but unusable: not a working overlay
      search.failure = why.empty() ? "cannot load" : why;
      return search;
    }
    loaded.Attach =
        Find<AttachPromptsFunction>(modules, module, AttachPromptsSymbol, search.failure);
    loaded.Show = Find<ShowPromptFunction>(modules, module, ShowPromptSymbol, search.failure);
    loaded.Finish = Find<PlainPromptFunction>(modules, module, FinishMessageSymbol, search.failure);
    loaded.Begin = Find<PlainPromptFunction>(modules, module, BeginPromptsSymbol, search.failure);
    loaded.End = Find<PlainPromptFunction>(modules, module, EndPromptsSymbol, search.failure);
    return search;
  }
  return search;
}

void LoadPromptTexts() {
  LoadedPromptTexts loaded;
  PromptTextsSearch search = OpenPromptTexts(loaded);
  if (search.found.empty() || !search.failure.empty()) OverlayError(search);
  if (loaded.Attach(&Services) != 0) {
    search.failure = "it refused the door's services";
    OverlayError(search);
  }
  PromptTexts = loaded;
}

void ShowPrompt(const Str255& number) {
  if (PromptTexts.Show != nullptr) PromptTexts.Show(number.View().data(), number.Length());
}
void FinishMessage() {
  if (PromptTexts.Finish != nullptr) PromptTexts.Finish();
}
void BeginPrompts() {
  if (PromptTexts.Begin != nullptr) PromptTexts.Begin();
}
void EndPrompts() {
  if (PromptTexts.End != nullptr) PromptTexts.End();
}
