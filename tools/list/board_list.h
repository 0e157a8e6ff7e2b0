// What every subcommand of skarnvik-list stands on: its arguments, the door's data directory
// and configuration, the registry read whole and rewritten in one step under the door's lock,
// files put in place atomically, and the one-line errors. State: the directory in use.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry_file.h"
#include "base/strings.h"

// A failure the tool reports as one line on stderr ("skarnvik-list: <message>") and ends with
// its status: 1 for a failure at run time, 2 for bad usage.
struct ListError {
  std::string message;
  int status = 1;
};
[[noreturn]] void ListFail(std::string message);
[[noreturn]] void UsageFail(std::string message);

// What a subcommand was given. --dir, --config and --owner are taken by every subcommand.
struct ListCommand {
  std::vector<std::string> words;  // the arguments that are not options, in order
  std::map<std::string, std::string, std::less<>> values;
  std::set<std::string, std::less<>> flags;

  bool Flag(std::string_view name) const { return flags.contains(name); }
  std::optional<std::string> Value(std::string_view name) const;
};

// Options in `valued` take a value (--name VALUE or --name=VALUE), those in `switches` none;
// any other argument starting with "--" is bad usage, as is an option given twice.
ListCommand ParseCommand(std::span<const std::string> arguments,
                         std::initializer_list<std::string_view> valued = {},
                         std::initializer_list<std::string_view> switches = {});

// Line 11 of the configuration: how callers give a board's address.
enum class AddressSetting : std::uint8_t { Phone, Net, Both };

struct BoardListState {
  std::string startDirectory;  // where the tool was started: relative paths given start there
  std::string dataDirectory;   // the door's data directory, the current directory once open
  std::string configFile;
  Str255 BbsName;    // line 3
  Str255 SysopName;  // line 4
  AddressSetting addresses = AddressSetting::Phone;
  Str255 importOwner;  // --owner, else the sysop name, trailing blanks removed
  bool open = false;
};
inline BoardListState BoardList;

// Puts the tool on its quiet Linux machine, goes to --dir (default: the current directory)
// and reads lines 3, 4 and 11 of --config (default SKARNV.CFG there). Once per run.
void OpenDataDirectory(const ListCommand& command);
// A path the caller gave, taken from where the tool was started.
std::string GivenPath(std::string_view path);

// True for an entry a caller typed in the door: its owner is not the import owner.
bool AddedByCaller(const EntryRecord& entry);

// Every entry of SKARNV.DAT as it is now; none without the file.
std::vector<EntryRecord> ReadBoards();

// An entry's texts in code page 437 as they stand in its record, without copying them.
struct EntryTexts {
  std::string_view owner, name, phone, speed;
  std::array<std::string_view, 3> about;
};
EntryTexts TextsOf(const EntryRecord& entry);
// Each field of a record is its length byte and its text.
EntryTexts TextsOf(std::span<const std::uint8_t, EntryRecordSize> record);

// SKARNV.DAT opened once and read in blocks: every pass sees the same Count() entries, also
// when a rewrite puts a new file in place meanwhile. No file: no entries. The texts visited
// are views of the block being read.
class BoardReader {
 public:
  BoardReader() { open_ = file_.Open(); }
  std::int32_t Count() const { return open_ ? file_.Count() : 0; }
  void ForEach(const std::function<void(const EntryTexts&)>& visit);
  void Close() { file_.Close(); }

 private:
  EntryReader file_;
  bool open_ = false;
};
// Under the registry lock: plan gets the entries as they are and returns the new list, or
// nothing to leave it alone; the new list is put in place in one crash-safe rewrite before the
// lock is let go. True when the registry was rewritten. A list of more than MaxEntries is
// refused (ListError, nothing changed), as is a registry already holding more than that.
using BoardPlan =
    std::function<std::optional<std::vector<EntryRecord>>(const std::vector<EntryRecord>&)>;
bool RewriteBoards(const BoardPlan& plan);

// A new file beside path with the bytes, on disk, then renamed over path.
void WriteFileAtomically(std::string_view path, std::string_view bytes);
// A small file whole: nothing when it does not exist; ListError when it cannot be read or is
// larger than limit.
std::optional<std::string> ReadSmallFile(std::string_view path,
                                         std::size_t limit = std::size_t{64} << 20);

// Runs a subcommand: a ListError, a run-time error of the door's file layer or memory running
// out becomes one line on stderr, and its status is returned.
int RunReportingFailures(const std::function<int()>& body);

// The tool's own short name and version line.
inline constexpr std::string_view ListToolName = "skarnvik-list";
