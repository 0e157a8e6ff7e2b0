// The data directory, the configuration lines the tool needs, the registry read and
// rewritten under SKARNV.LCK, and atomic writes of the tool's own files.
#include "tools/list/board_list.h"

#include <unistd.h>  // getpid: a temporary name of this process's own

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "base/session.h"
#include "base/stop.h"
#include "door/text_file.h"
#include "platform/machine.h"
#include "terminal/runtime_error.h"
#include "tools/list/list_machine.h"

namespace {

// Turns a subcommand's arguments into a ListCommand, enters the data directory and fills
// BoardList, the shared state that path resolution, the owner test and the error line read
// afterwards. OpenDataDirectory has to run before the owner test or a registry rewrite, because it
// puts a machine in use, changes directory and sets the import owner. Registry reads go through
// ReadRecords block by block, handing on either raw records or decoded entries. Failures travel as
// exceptions, and RunReportingFailures turns them into one line and an exit status.
constexpr std::string_view DefaultConfigName = "SKARNV.CFG";

std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The tool's own machine, made the first time a directory is opened when no other (a test's
// fake one) is in use.
void UseListMachineIfNone() {
  if (MachineInUse != nullptr) return;
  // Static, so the machine outlives this call and stays usable for the rest of the run.
  static std::unique_ptr<ListMachine> machine;
  machine = std::make_unique<ListMachine>();
  UseMachine(machine->machine);
  // The lock wait watches the caller's time like the door does; the tool has no caller.
  SessionInfo.MinutesLeft = 30000;
  const TimeOfDay now = SystemClock().Now();
  SessionInfo.SessionStart = {now.hour, now.minute, now.second};
}

// An absolute path is kept, and an empty or "." directory adds nothing. "/data" with "out.csv"
// gives "/data/out.csv", while "/" with "out.csv" gives "/out.csv" without a doubled slash.
std::string JoinPath(const std::string& directory, std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  if (directory.empty() || directory == ".") return std::string(path);
  return directory + (directory.back() == '/' ? "" : "/") + std::string(path);
}

// A blank line counts as PHONE. Case and surrounding blanks are ignored, so " net " is Net, but
// the error message quotes the line in its own case.
AddressSetting ReadAddressSetting(const std::string& line, std::string_view configFile) {
  const std::string word = Upper(Trimmed(line));
  if (word.empty() || word == "PHONE") return AddressSetting::Phone;
  if (word == "NET") return AddressSetting::Net;
  if (word == "BOTH") return AddressSetting::Both;
  ListFail(std::string(configFile) + ": line 11 is \"" + Trimmed(line) +
           "\", not PHONE, NET or BOTH");
}

void ReadConfiguration() {
  const std::string& name = BoardList.configFile;
  TextFile file;
  const DosError opened = file.Open(name);
  if (opened != DosErrors::None)
    ListFail("cannot read " + name + ": " + std::string(DosErrorText(opened)));
  Str255 lines[11];
  for (Str255& line : lines) line = file.ReadLine();
  const DosError closed = file.Close();
  if (closed != DosErrors::None)
    ListFail("cannot read " + name + ": " + std::string(DosErrorText(closed)));
  BoardList.BbsName = lines[2];
  BoardList.SysopName = lines[3];
  BoardList.addresses = ReadAddressSetting(lines[10].String(), name);
}

}  // namespace

void ListFail(std::string message) { throw ListError{std::move(message), 1}; }
void UsageFail(std::string message) { throw ListError{std::move(message), 2}; }

// The nullopt keeps an option that was not given apart from one given empty: "--dir=" yields an
// empty string, which callers refuse with their own message.
std::optional<std::string> ListCommand::Value(std::string_view name) const {
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

ListCommand ParseCommand(std::span<const std::string> arguments,
                         std::initializer_list<std::string_view> valued,
                         std::initializer_list<std::string_view> switches) {
  const auto among = [](std::initializer_list<std::string_view> names, std::string_view name) {
    for (std::string_view candidate : names)
      if (candidate == name) return true;
    return false;
  };
  ListCommand command;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A bare "--" is an ordinary word here and does not end the options, so a later "--name" is
    // still parsed as one. Arguments with a single dash are words too.
    if (argument.size() < 2 || argument.compare(0, 2, "--") != 0 || argument == "--") {
      command.words.push_back(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    // Only the first "=" divides: "--out=a=b" has it at index 5, so the name is the 3 characters
    // "out" and the value is "a=b".
    const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
    const bool common = name == "dir" || name == "config" || name == "owner";
    if (common || among(valued, name)) {
      // Without "=", the next argument is consumed whatever it looks like, so "--out
      // --with-owners" makes "--with-owners" the value of out.
      std::string value;
      if (equals != std::string::npos)
        value = argument.substr(equals + 1);
      else if (i + 1 < arguments.size())
        value = arguments[++i];
      else
        UsageFail("--" + name + " needs a value");
      // emplace leaves an existing value alone and returns false, which is how a repeated option
      // is noticed.
      if (!command.values.emplace(name, value).second) UsageFail("--" + name + " given twice");
    } else if (among(switches, name) && equals == std::string::npos) {
      if (!command.flags.insert(name).second) UsageFail("--" + name + " given twice");
    } else {
      // A switch written with a value, such as "--with-owners=yes", ends here as well.
      UsageFail("unknown option " + argument);
    }
  }
  return command;
}

std::string GivenPath(std::string_view path) { return JoinPath(BoardList.startDirectory, path); }

void OpenDataDirectory(const ListCommand& command) {
  UseListMachineIfNone();
  // Clears what an earlier opening left. The start directory must be recorded before
  // ChangeDirectory below, or relative paths from the caller would be resolved against the data
  // directory.
  BoardList = {};
  if (DosFiles().CurrentDirectory(BoardList.startDirectory) != DosErrors::None)
    ListFail("cannot find the current directory");
  if (const std::optional<std::string> dir = command.Value("dir")) {
    if (dir->empty()) UsageFail("--dir needs a directory");
    const DosError error = DosFiles().ChangeDirectory(*dir);
    if (error != DosErrors::None)
      ListFail("cannot use the directory " + *dir + ": " + std::string(DosErrorText(error)));
  }
  if (DosFiles().CurrentDirectory(BoardList.dataDirectory) != DosErrors::None)
    ListFail("cannot find the current directory");
  const std::optional<std::string> config = command.Value("config");
  // A given --config is relative to the start directory, while the default name is bare and so is
  // found in the data directory, by now the current one.
  BoardList.configFile = config ? GivenPath(*config) : std::string(DefaultConfigName);
  ReadConfiguration();
  const std::optional<std::string> owner = command.Value("owner");
  // The fallback needs SysopName, so this has to follow ReadConfiguration.
  BoardList.importOwner = TrimRight(owner ? Str255(*owner) : BoardList.SysopName);
  if (BoardList.importOwner.Empty())
    ListFail("the import owner (--owner, or line 4 of the configuration) is empty");
  // Set last, so a failure in an earlier step leaves open false.
  BoardList.open = true;
}

// Both sides have lost their trailing blanks, importOwner already in OpenDataDirectory, so padding
// in a stored owner name does not make an entry look like a caller's.
bool AddedByCaller(const EntryRecord& entry) {
  return !(TrimRight(entry.OwnerName) == BoardList.importOwner);
}

namespace {

// Entries read per transfer (112 KB): a full registry costs a few hundred reads, not one per
// entry, and each block is still in the cache while its entries are looked at.
constexpr std::int32_t ReadBlockEntries = 64;

using RecordBytes = std::span<const std::uint8_t, EntryRecordSize>;

// Records are numbered from 1. With 130 entries the blocks start at 1, 65 and 129 and hold 64, 64
// and 2. The span passed to visit points into the block, which the next read overwrites, so visit
// must copy what it wants to keep.
void ReadRecords(EntryReader& file, const std::function<void(RecordBytes)>& visit) {
  std::vector<std::uint8_t> block;
  for (std::int32_t first = 1; first <= file.Count(); first += ReadBlockEntries) {
    const std::int32_t count = std::min(ReadBlockEntries, file.Count() - first + 1);
    block.resize(static_cast<std::size_t>(count) * EntryRecordSize);
    file.ReadRecords(first, block);
    for (std::size_t at = 0; at < block.size(); at += EntryRecordSize)
      visit(RecordBytes(block.data() + at, EntryRecordSize));
  }
}

void ReadEntries(EntryReader& file, const std::function<void(const EntryRecord&)>& visit) {
  ReadRecords(file, [&](RecordBytes record) { visit(DecodeEntry(record)); });
}

// The byte at offset is the length and the text starts one byte later. The view points into the
// record and lasts no longer than it.
std::string_view FieldAt(RecordBytes record, std::size_t offset) {
  return {reinterpret_cast<const char*>(record.data() + offset + 1), record[offset]};
}

}  // namespace

EntryTexts TextsOf(const EntryRecord& entry) {
  return {entry.OwnerName.View(),
          entry.Answer1.View(),
          entry.EntryPhone.View(),
          entry.Answer2.View(),
          {entry.Answer3.View(), entry.Answer4.View(), entry.Answer5.View()}};
}

// The offsets follow the record's field order: owner, Answer1, phone, Answer2, then Answer3 to
// Answer5. This must agree with the overload above, or raw and decoded reads would show different
// boards.
EntryTexts TextsOf(std::span<const std::uint8_t, EntryRecordSize> record) {
  return {FieldAt(record, 0),
          FieldAt(record, EntryFieldSize),
          FieldAt(record, 2 * EntryFieldSize),
          FieldAt(record, 3 * EntryFieldSize),
          {FieldAt(record, 4 * EntryFieldSize), FieldAt(record, 5 * EntryFieldSize),
           FieldAt(record, 6 * EntryFieldSize)}};
}

// Each call starts again at the first record, so a caller can make several passes over one reader.
void BoardReader::ForEach(const std::function<void(const EntryTexts&)>& visit) {
  if (open_) ReadRecords(file_, [&](RecordBytes record) { visit(TextsOf(record)); });
}

std::vector<EntryRecord> ReadBoards() {
  std::vector<EntryRecord> boards;
  EntryReader file;
  if (!file.Open()) return boards;
  boards.reserve(static_cast<std::size_t>(file.Count()));
  ReadEntries(file, [&](const EntryRecord& entry) { boards.push_back(entry); });
  file.Close();
  return boards;
}

bool RewriteBoards(const BoardPlan& plan) {
  // Taken before the read and held until return, so the list given to plan is still the current
  // one when it is replaced.
  EntryLock lock;
  std::vector<EntryRecord> now;
  {
    EntryReader file;
    if (file.Open()) {
      // Entries past the 32767th are none the door shows, but they are the sysop's: a
      // rewrite from the first 32767 would drop them.
      if (file.WholeRecords() > MaxEntries)
        ListFail(std::string(EntryFileName) + " holds " + std::to_string(file.WholeRecords()) +
                 " entries, more than " + std::to_string(MaxEntries) + "; nothing changed");
      now.reserve(static_cast<std::size_t>(file.Count()));
      ReadEntries(file, [&](const EntryRecord& entry) { now.push_back(entry); });
      file.Close();
    }
  }
  // A missing file gives plan an empty list. Returning nullopt leaves the registry alone, whereas
  // returning an empty vector goes on to replace it with no entries.
  const std::optional<std::vector<EntryRecord>> next = plan(now);
  if (!next) return false;
  if (next->size() > static_cast<std::size_t>(MaxEntries))
    ListFail("the new list would hold " + std::to_string(next->size()) + " entries, more than " +
             std::to_string(MaxEntries) + "; nothing changed");
  if (!ReplaceEntries(lock, *next)) ListFail("the registry is full; nothing changed");
  return true;
}

void WriteFileAtomically(std::string_view path, std::string_view bytes) {
  Files& files = DosFiles();
  // A name of its own per process: two runs of a timer that overlap do not share a file.
  const std::string temporary = std::string(path) + ".new" + std::to_string(::getpid());
  const auto fail = [&](std::string_view what, std::string_view name, DosError error) {
    ListFail(std::string(what) + " " + std::string(name) + ": " + std::string(DosErrorText(error)));
  };
  FileHandle handle = -1;
  if (const DosError error = files.Create(temporary, handle); error != DosErrors::None)
    fail("cannot create", temporary, error);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  DosError error = files.Write(handle, std::span<const std::uint8_t>(data, bytes.size()));
  // Synced before the rename, so path does not come to name a file whose bytes are not yet on
  // disk. Close runs even after a failed write or sync, to release the handle, and the first error
  // is the one reported.
  if (error == DosErrors::None) error = files.Sync(handle);
  const DosError closed = files.Close(handle);
  if (error == DosErrors::None) error = closed;
  if (error == DosErrors::None) error = files.Rename(temporary, path);
  if (error != DosErrors::None) {
    (void)files.Erase(temporary);
    fail("cannot write", path, error);
  }
  // The rename itself lasts through a crash only once the directory is flushed. A failure here is
  // reported although path already names the new file.
  if (const DosError synced = files.SyncDirectoryOf(path); synced != DosErrors::None)
    fail("cannot flush the directory of", path, synced);
}

std::optional<std::string> ReadSmallFile(std::string_view path, std::size_t limit) {
  Files& files = DosFiles();
  FileHandle handle = -1;
  const DosError opened = files.Open(path, OpenMode::Read, handle);
  // Only a missing file gives nullopt; any other failure to open is an error, so a caller does not
  // mistake an unreadable file for an absent one.
  if (opened == DosErrors::FileNotFound) return std::nullopt;
  const auto fail = [&](DosError error) {
    ListFail("cannot read " + std::string(path) + ": " + std::string(DosErrorText(error)));
  };
  if (opened != DosErrors::None) fail(opened);
  std::string bytes;
  std::uint8_t block[65536];
  for (;;) {
    std::size_t got = 0;
    const DosError error = files.Read(handle, block, got);
    if (error != DosErrors::None) {
      (void)files.Close(handle);
      fail(error);
    }
    if (got == 0) break;
    // Checked before appending, so bytes never grows past limit. A file of exactly limit bytes is
    // accepted.
    if (bytes.size() + got > limit) {
      (void)files.Close(handle);
      ListFail(std::string(path) + " is larger than " + std::to_string(limit) + " bytes");
    }
    bytes.append(reinterpret_cast<const char*>(block), got);
  }
  if (const DosError error = files.Close(handle); error != DosErrors::None) fail(error);
  return bytes;
}

// Exceptions other than the three caught here pass through. Those without a status of their own
// end with 1.
int RunReportingFailures(const std::function<int()>& body) {
  std::string message;
  int status = 1;
  try {
    return body();
  } catch (const ListError& error) {
    message = error.message;
    status = error.status;
  } catch (const DoorStopped&) {
    // The door's file layer said "Runtime error N: cannot open SKARNV.DAT: ..." for its local
    // screen; the sysop needs the what and the file, and where that file is.
    message = DoorEnd.Reason;
    // Only the text up to the first ": " is cut, so a later one between file name and cause stays.
    // A reason without one is kept whole.
    if (const std::size_t colon = message.find(": "); colon != std::string::npos)
      message.erase(0, colon + 2);
    if (message.empty()) message = "stopped";
    if (!BoardList.dataDirectory.empty()) message += " (in " + BoardList.dataDirectory + ")";
  } catch (const std::bad_alloc&) {
    message = "out of memory";
  }
  const std::string line = std::string(ListToolName) + ": " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return status;
}
