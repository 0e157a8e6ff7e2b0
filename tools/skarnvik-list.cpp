// skarnvik-list: the door's list of boards given to and taken from the scene's own lists.
// One subcommand per job, each in tools/list/; this file only finds the one asked for.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_info.h"
#include "tools/list/board_list.h"
#include "tools/list/export_command.h"
#include "tools/list/import_command.h"
#include "tools/list/share_command.h"
#include "tools/list/verify_command.h"

namespace {

// Picks a subcommand by its first argument and passes it the rest. The Subcommands table drives
// both the dispatch in main and the command list in Usage, so a new row appears in both. Help and
// version requests are answered before any subcommand runs, and bad usage ends with status 2.
struct Subcommand {
  std::string_view name;
  int (*run)(std::span<const std::string> arguments);  // the arguments after its name
  std::string_view help;                               // its synopsis, one line
};

// One row per subcommand.
const Subcommand Subcommands[] = {
    {"export", RunExport, ExportHelp}, {"verify", RunVerify, VerifyHelp},
    {"prune", RunPrune, PruneHelp},    {"import", RunImport, ImportSynopsis},
    {"share", RunShare, ShareHelp},
};

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::string Usage() {
  std::string text =
      "Usage: skarnvik-list COMMAND [ARGUMENTS] [--dir DIR] [--config FILE] [--owner NAME]\n"
      "Gives the door's list of boards to other programs and takes their lists into it, in the\n"
      "door's data directory DIR (default: the current directory), under the door's own lock.\n"
      "Commands:\n";
  // A row without a function is left out here and skipped by main too, so its name is answered as
  // unknown.
  for (const Subcommand& command : Subcommands)
    if (command.run != nullptr) text += "  " + std::string(command.help) + "\n";
  text +=
      "Options of every command:\n"
      "  --dir DIR       the door's data directory, where SKARNV.DAT is\n"
      "  --config FILE   the door configuration (default SKARNV.CFG in DIR)\n"
      "  --owner NAME    whose entries the tool may change (default: the sysop, line 4)\n"
      "  --help, --version\n"
      "Exit status 0 on success, 1 on a failure (one line on stderr), 2 on bad usage.\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    Write(stderr, Usage());
    return 2;
  }
  // Views into the arguments vector, as rest does below; the vector must stay unchanged while
  // either is in use.
  const std::string_view first = arguments.front();
  if (first == "--help" || first == "-h" || first == "help") {
    Write(stdout, Usage());
    return 0;
  }
  if (first == "--version") {
    Write(stdout, std::string(ListToolName) + " (" + std::string(ProgramTitle) + ")\n");
    return 0;
  }
  for (const Subcommand& command : Subcommands) {
    if (command.run == nullptr || command.name != first) continue;
    const std::span<const std::string> rest(arguments.begin() + 1, arguments.end());
    // Help is looked for at every position after the name, even where an option's value would
    // stand: "import --dir --help" prints the synopsis and runs nothing.
    for (const std::string& argument : rest)
      if (argument == "--help" || argument == "-h") {
        Write(stdout, "Usage: skarnvik-list " + std::string(command.help) + "\n");
        return 0;
      }
    // The subcommand receives only what follows its own name, possibly an empty span.
    return RunReportingFailures([&] { return command.run(rest); });
  }
  // Reached only when no runnable row has this name; the message goes to stderr, leaving stdout
  // empty for a program that reads it.
  Write(stderr, std::string(ListToolName) + ": unknown command " + std::string(first) +
                    " (skarnvik-list --help lists them)\n");
  return 2;
}
