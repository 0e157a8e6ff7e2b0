// The share subcommand: the state file, the area and the registry put together under the
// registry lock, with a line for each message posted or read.
#include "tools/list/share_command.h"

#include <time.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "tools/list/board_list.h"
#include "tools/list/share_area.h"
#include "tools/list/share_body.h"
#include "tools/list/share_plan.h"

namespace {

// Used for a packet's AREA line when --area is not given.
constexpr std::string_view DefaultAreaTag = "SKARNVIK.BOARDS";

// Flushed on each call, so the text reaches a pipe or file right away instead of waiting in the
// stdio buffer.
void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// No state file means a first run and gives an empty state. A file that does not decode stops the
// command instead, since going on with an empty state would forget what was posted and read. Both
// callers run this under the registry lock, so the state matches the entries they are given.
ShareState LoadState() {
  const std::optional<std::string> text = ReadSmallFile(ShareStateName);
  if (!text) return {};
  ShareStateRead read = DecodeShareState(*text);
  if (!read.state) ListFail(std::string(ShareStateName) + ": " + read.error);
  return std::move(*read.state);
}

// The option wins over the address saved in the state. Post passes no state, so it needs --origin
// on every run; Read can fall back on the address that an earlier post, or a read with --apply,
// has saved. The code after each UsageFail relies on that call not returning.
FtnAddress OriginOption(const ListCommand& command, const ShareState* state) {
  std::optional<std::string> text = command.Value("origin");
  if (!text && state != nullptr && !state->origin.empty()) text = state->origin;
  if (!text) UsageFail("--origin ZONE:NET/NODE (this board's address) is needed");
  const std::optional<FtnAddress> origin = ParseFtnAddress(*text);
  if (!origin) UsageFail("--origin " + *text + " is not a node address ZONE:NET/NODE[.POINT]");
  return *origin;
}

ShareBoard ThisBoard(const FtnAddress& origin) {
  return {origin, TrimRight(BoardList.BbsName).String(), BoardList.importOwner.String()};
}

// struct tm counts years from 1900 and months from 0, hence the two additions: 126 and 11 stand
// for December 2026.
std::string LocalFtnDate(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  return FtnDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

// A missing option and an empty value both give an empty string, which callers test as "not
// given". Trailing slashes are cut because names are joined on with "/", but a lone "/" is kept as
// the root folder.
std::string Folder(const ListCommand& command, std::string_view option) {
  const std::optional<std::string> given = command.Value(option);
  if (!given || given->empty()) return {};
  std::string path = GivenPath(*given);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Turns an AreaError from the folder functions into the command's own failure. AreaError is a
// plain struct, so a handler for std::exception would not catch it. The return type is whatever
// work returns.
template <typename Work>
auto InArea(Work work) {
  try {
    return work();
  } catch (const AreaError& error) {
    ListFail(error.message);
  }
}

// Plans and writes inside the RewriteBoards callback, so that no other node changes the entries
// between planning and saving the state. The callback returns nullopt on each path because posting
// leaves the registry as it is.
int Post(const ListCommand& command) {
  const std::string areaDir = Folder(command, "area-dir");
  const std::string tossDir = Folder(command, "toss-dir");
  if (areaDir.empty() && tossDir.empty())
    UsageFail("share post needs --area-dir DIR (a *.MSG area) or --toss-dir DIR");
  const FtnAddress origin = OriginOption(command, nullptr);
  const std::string area = command.Value("area").value_or(std::string(DefaultAreaTag));
  // A blank or a line end in the tag would spoil the "AREA:" line, which SplitEchoBody reads up to
  // its line end. The tag is checked even when just --area-dir is given and no AREA line is
  // written.
  if (area.empty() || area.find_first_of(" \t\r\n") != std::string::npos)
    UsageFail("--area " + area + " is not an echo tag");
  const ShareBoard self = ThisBoard(origin);
  const std::time_t now = std::time(nullptr);
  std::size_t posted = 0;
  // Printed once the lock is let go: a reader that stops reading keeps no node from adding.
  std::vector<std::string> lines;
  // Under the registry lock: the entries as they are now, and the state that goes with them.
  RewriteBoards(
      [&](const std::vector<EntryRecord>& entries) -> std::optional<std::vector<EntryRecord>> {
        const ShareState state = LoadState();
        PostPlan plan = PlanPost(entries, state, self, now);
        plan.state.origin = FtnAddressText(origin);
        // With nothing to post, the state may still differ from the one on disk, for example
        // through a new --origin, and is then saved.
        if (plan.items.empty()) {
          if (plan.state != state)
            WriteFileAtomically(ShareStateName, EncodeShareState(plan.state));
          return std::nullopt;
        }
        const std::string date = LocalFtnDate(now);
        // Serials go on from the last one, or from the time when that is later, so that a lost
        // state file does not reuse MSGIDs.
        std::uint32_t serial = std::max(plan.state.serial, static_cast<std::uint32_t>(now));
        std::vector<FtnMessage> packet;
        // The packet is named after its first message's serial. With a saved serial of 500, a
        // clock value of 1000 and two items, the messages get 1001 and 1002, the packet is
        // 000003e9.pkt and the state keeps 1002.
        const std::uint32_t firstSerial = serial + 1;
        for (const PostItem& item : plan.items) {
          // The area tag is handed over just for a packet; a message written straight into the
          // area gets an empty one. The MSGID is read back from the finished body, so seen holds
          // it exactly as a later read will find it. This relies on PostMessage putting a MSGID in
          // every message.
          const FtnMessage message =
              PostMessage(item, self, ++serial, date, tossDir.empty() ? "" : area);
          plan.state.seen.push_back(*KludgeValue(SplitEchoBody(message.body), "MSGID"));
          std::string where;
          // When both folders are given, --toss-dir decides: the messages are gathered for one
          // packet and nothing is written to the area folder.
          if (tossDir.empty()) {
            where = InArea([&] { return WriteNextMsg(areaDir, EncodeMsgFile(message)); });
          } else {
            packet.push_back(message);
          }
          lines.push_back(item.kind + " \"" + item.board.name + "\" (" + item.board.id + ")" +
                          (where.empty() ? "" : " as " + where) + "\n");
        }
        std::string packetName;
        if (!packet.empty()) {
          // A packet's date is local time, as its messages' dates are.
          std::tm local{};
          localtime_r(&now, &local);
          // The first two fields are both this board's own address, since the packet is left for
          // the board's own tosser.
          PacketHeader header{origin,           origin,        local.tm_year + 1900,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min,     local.tm_sec,  ""};
          packetName = InArea(
              [&] { return WritePacketFile(tossDir, EncodePacket(header, packet), firstSerial); });
        }
        plan.state.serial = serial;
        // New MSGIDs were added at the end, so erasing from the front drops the oldest: two over
        // the limit removes the first two.
        if (plan.state.seen.size() > SeenLimit)
          plan.state.seen.erase(plan.state.seen.begin(),
                                plan.state.seen.end() - static_cast<std::ptrdiff_t>(SeenLimit));
        // Saved after the messages are on disk. If writing one of them fails, the old state stays
        // and the next post plans the same changes again.
        WriteFileAtomically(ShareStateName, EncodeShareState(plan.state));
        if (!packetName.empty())
          lines.push_back("in the packet " + tossDir + "/" + packetName + "\n");
        posted = plan.items.size();
        return std::nullopt;
      });
  for (const std::string& line : lines) Print(line);
  Print(posted == 0
            ? "Nothing to post: no entry was added, changed or deleted since the last "
              "post.\n"
            : "Posted " + std::to_string(posted) + " message" + (posted == 1 ? "" : "s") + ".\n");
  return 0;
}

// A file that cannot be read or decoded does not stop the run: it becomes a line in unreadable,
// which Read prints later, and the other files go on in message order.
std::vector<IncomingMessage> AreaMessages(const std::string& areaDir,
                                          std::vector<std::string>& unreadable) {
  std::vector<IncomingMessage> messages;
  for (AreaFile& file : InArea([&] { return ReadMsgArea(areaDir); })) {
    if (!file.error.empty()) {
      unreadable.push_back(file.name + ": skipped: " + file.error);
      continue;
    }
    MsgFileRead read = DecodeMsgFile(file.bytes);
    if (!read.message) {
      unreadable.push_back(file.name + ": skipped: " + read.error);
      continue;
    }
    messages.push_back({file.name, std::move(*read.message)});
  }
  return messages;
}

std::string Summary(const ReadPlan& plan) {
  return std::to_string(plan.added) + " added, " + std::to_string(plan.updated) + " updated, " +
         std::to_string(plan.deleted) + " deleted, " + std::to_string(plan.unchanged) +
         " unchanged, " + std::to_string(plan.skipped) + " skipped, " +
         std::to_string(plan.alreadyRead) + " read before; the list holds " +
         std::to_string(plan.entries.size()) + (plan.entries.size() == 1 ? " entry" : " entries");
}

// The folder is read before the registry lock is taken, so other nodes do not wait for it.
// Planning needs the entries and the state together and runs in the callback. Without --apply the
// same plan is made and reported, but neither the state nor the registry is written.
int Read(const ListCommand& command) {
  const std::string areaDir = Folder(command, "area-dir");
  if (areaDir.empty()) UsageFail("share read needs --area-dir DIR (the echo's *.MSG area)");
  const bool apply = command.Flag("apply");
  std::vector<std::string> unreadable;
  const std::vector<IncomingMessage> messages = AreaMessages(areaDir, unreadable);
  std::optional<ReadPlan> done;
  std::optional<ShareState> before;
  try {
    RewriteBoards(
        [&](const std::vector<EntryRecord>& entries) -> std::optional<std::vector<EntryRecord>> {
          const ShareState state = LoadState();
          const ShareBoard self = ThisBoard(OriginOption(command, &state));
          ReadPlan plan = PlanRead(entries, state, messages, self);
          plan.state.origin = FtnAddressText(self.origin);
          // The registry and the state are decided on separately: messages that change no entry
          // can still change the state, which is then saved without a rewrite.
          const bool rewrite = apply && plan.changed;
          if (rewrite && plan.entries.size() > static_cast<std::size_t>(MaxEntries))
            ListFail("the list would hold " + std::to_string(plan.entries.size()) +
                     " entries, more than " + std::to_string(MaxEntries) + ": nothing changed");
          // The state goes first, while the lock is held; should the rewrite then fail, the state
          // as it was is put back below, so that the messages are read again next time.
          if (apply && plan.state != state) {
            WriteFileAtomically(ShareStateName, EncodeShareState(plan.state));
            // Set after the write has succeeded, so the handler below restores the state just when
            // it was really replaced.
            before = state;
          }
          // Has to be a copy made before the return below moves the entries out, because Summary
          // still counts them after the lock is let go.
          done = plan;
          if (rewrite) return std::move(plan.entries);
          return std::nullopt;
        });
  } catch (...) {
    if (before) WriteFileAtomically(ShareStateName, EncodeShareState(*before));
    throw;
  }
  for (const std::string& line : unreadable) Print(line + "\n");
  for (const std::string& line : done->lines) Print(line + "\n");
  if (!apply) {
    Print("A dry run: " + Summary(*done) +
          (done->changed ? ". Nothing changed; --apply makes these changes.\n"
                         : ". Nothing to change.\n"));
  } else {
    Print("Done: " + Summary(*done) + ".\n");
  }
  return 0;
}

}  // namespace

// The first list names options that take a value, the second bare flags. The data directory is
// opened before Post or Read runs, as both use the registry and the state file. Options that
// belong to the other subcommand are refused rather than ignored, so that post --apply is not
// mistaken for a choice between a dry run and a real one.
int RunShare(std::span<const std::string> arguments) {
  const ListCommand command =
      ParseCommand(arguments, {"area-dir", "toss-dir", "origin", "area"}, {"apply"});
  if (command.words.size() != 1 || (command.words[0] != "post" && command.words[0] != "read"))
    UsageFail("share needs post or read: skarnvik-list " + std::string(ShareHelp));
  OpenDataDirectory(command);
  if (command.words[0] == "post") {
    if (command.Flag("apply")) UsageFail("share post takes no --apply: a post always posts");
    return Post(command);
  }
  if (command.Value("toss-dir") || command.Value("area"))
    UsageFail("share read takes no --toss-dir or --area: it reads the *.MSG area");
  return Read(command);
}
