// PCBOARD.SYS and USERS, PCBoard's binary pair: the door record and the caller's record in
// the user file. Both are read whole before any field is stored.
#include <array>
#include <cstdint>
#include <span>

#include "base/session.h"
#include "door/drop_files.h"
#include "door/drop_lines.h"
#include "platform/machine.h"

namespace {
constexpr std::size_t PcboardSysSize = 128;
constexpr std::size_t UsersRecordSize = 400;

constexpr std::string_view OpeningLead = "ERROR opening file:  ";
constexpr std::string_view ReadingLead = "ERROR reading from file: ";

std::int16_t Int16At(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::int16_t>(record[offset] | record[offset + 1] << 8);
}

// Every byte of the run, a zero byte too, then blanks off both ends.
Str255 TextAt(std::span<const std::uint8_t> record, std::size_t offset, std::size_t width) {
  std::size_t first = offset;
  std::size_t end = offset + width;
  while (first < end && record[first] == ' ') ++first;
  while (end > first && record[end - 1] == ' ') --end;
  return Str255(
      std::string_view(reinterpret_cast<const char*>(record.data()) + first, end - first));
}

// Reads one whole record at a byte offset and closes the file; false when any step fails or
// the file ends before the record does.
bool ReadRecord(FileHandle handle, std::int64_t offset, std::span<std::uint8_t> record) {
  Files& files = DosFiles();
  std::size_t got = 0;
  bool ok = offset >= 0 && files.Seek(handle, offset) == DosErrors::None &&
            files.Read(handle, record, got) == DosErrors::None && got == record.size();
  if (files.Close(handle) != DosErrors::None) ok = false;
  return ok;
}
}  // namespace

void ReadPcboardSys() {
  const Str255 pcboardName = SessionInfo.DropFilePath + "pcboard.sys";
  const Str255 usersName = SessionInfo.DropFilePath + "users";
  // Both files are tested before either is opened.
  if (!FileExists(pcboardName)) DropFileError("ERROR: ", "PCBOARD.SYS not found!");
  if (!FileExists(SessionInfo.DropFilePath + "USERS")) DropFileError("ERROR: ", "USERS not found!");

  Files& files = DosFiles();
  std::array<std::uint8_t, PcboardSysSize> door{};
  FileHandle handle = -1;
  if (files.Open(pcboardName.View(), OpenMode::ReadWrite, handle) != DosErrors::None)
    DropFileError(OpeningLead, "PCBOARD.SYS!");
  if (!ReadRecord(handle, 0, door)) DropFileError(ReadingLead, "PCBOARD.SYS!");

  // Signed, from 1: a number of 0 or below would start before the file does.
  const std::int16_t recordNumber = Int16At(door, 23);
  std::array<std::uint8_t, UsersRecordSize> user{};
  if (files.Open(usersName.View(), OpenMode::ReadWrite, handle) != DosErrors::None)
    DropFileError(OpeningLead, "USERS!");
  const std::int64_t offset = (std::int64_t{recordNumber} - 1) * std::int64_t{UsersRecordSize};
  if (!ReadRecord(handle, offset, user)) DropFileError(ReadingLead, "USERS!");

  Session& s = SessionInfo;
  s.ComPort = static_cast<std::int16_t>(door[125] - 48);  // a blank there gives -16: no port
  s.ErrorCorrected = door[10] == '1';
  s.NodeNumber = door[111];
  std::int32_t speed = 0;
  if (!ConvertNumber(TextAt(door, 18, 5).View(), speed)) speed = 0;  // "Local" and the like
  s.BaudRate = speed;
  s.UserName = TextAt(door, 84, 25);
  s.UserAlias = s.UserName;
  s.CallingFrom = TextAt(user, 25, 24);
  s.AnsiEnabled = door[11] == 'Y';
  s.SecurityLevel = user[107];
  s.MinutesLeft = Int16At(door, 109);
  s.PhoneNumber = TextAt(user, 61, 13);
}
