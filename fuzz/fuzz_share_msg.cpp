// A *.MSG file of the board echo, any bytes at all, read as share read reads it and planned
// against a board with entries of its own; the same bytes read as a packet. Whatever the
// message says, the board's own entries stay as they are and every field stays in its limit.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tools/list/share_ftn.h"
#include "tools/list/share_plan.h"

namespace {

EntryRecord Own(std::string_view owner, std::string_view name, std::string_view phone) {
  EntryRecord e;
  e.OwnerName = owner;
  e.Answer1 = name;
  e.EntryPhone = phone;
  e.Answer2 = "33600";
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const ShareBoard self{{2, 9, 2, 0}, "Board B", "Sysop B"};
  static const std::vector<EntryRecord> own = {Own("Sysop B", "Hub", "telnet://hub.org:23"),
                                               Own("Kim", "Kim's", "555-123-4567")};
  static const ShareState state = PlanPost(own, {}, self, 1798188000).state;

  (void)DecodePacket(bytes);
  const MsgFileRead read = DecodeMsgFile(bytes);
  if (!read.message) return 0;
  const IncomingMessage incoming[] = {{"2.msg", *read.message}, {"3.msg", *read.message}};
  const ReadPlan plan = PlanRead(own, state, incoming, self);
  if (plan.entries.size() < own.size() || plan.entries.size() > own.size() + 1) std::abort();
  for (std::size_t i = 0; i < own.size(); ++i)
    if (!(plan.entries[i] == own[i])) std::abort();
  for (const EntryRecord& e : plan.entries)
    if (e.Answer1.Length() > 50 || e.Answer2.Length() > 15 || e.Answer3.Length() > 62 ||
        e.Answer4.Length() > 62 || e.Answer5.Length() > 62 || e.OwnerName.Length() > 50)
      std::abort();
  // Read twice, the same message changes nothing the second time.
  if (plan.added + plan.updated + plan.deleted > 1) std::abort();
  return 0;
}
