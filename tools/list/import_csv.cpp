// The CSV reader: records and quoted fields by RFC 4180 (CR LF or LF line ends, a quoted
// field may hold commas, quotes doubled and line ends), then the header's columns to a
// board's fields. A record starts on the line its first byte is on.
#include "tools/list/import_csv.h"

#include <array>
#include <initializer_list>

#include "tools/list/import_text.h"

namespace {

struct CsvRecord {
  int line = 0;
  std::vector<std::string> fields;
};

// Splits the whole file into records, or stops at the first byte that is not CSV.
class CsvSplitter {
 public:
  explicit CsvSplitter(std::string_view bytes) : bytes_(bytes) {}

  // False at the end of the file, or on an error (then error_ is set).
  bool Next(CsvRecord& record) {
    record = {line_, {}};
    if (at_ >= bytes_.size()) return false;
    std::string field;
    while (true) {
      if (at_ >= bytes_.size()) {
        record.fields.push_back(std::move(field));
        return true;
      }
      const char c = bytes_[at_];
      if (c == '\0') return Fail(line_, "a NUL byte: this is not a text file");
      if (c == '"' && field.empty() && !quotedBefore_) {
        if (!Quoted(field)) return false;
        continue;
      }
      if (quotedBefore_ && c != ',' && c != '\r' && c != '\n')
        return Fail(line_, "text after the closing quote of a field");
      ++at_;
      if (c == ',') {
        record.fields.push_back(std::move(field));
        field.clear();
        quotedBefore_ = false;
      } else if (c == '\r' || c == '\n') {
        if (c == '\r' && at_ < bytes_.size() && bytes_[at_] == '\n') ++at_;
        ++line_;
        quotedBefore_ = false;
        record.fields.push_back(std::move(field));
        return true;
      } else {
        field += c;
      }
    }
  }

  const std::optional<SourceError>& Error() const { return error_; }

 private:
  // From the opening quote to the closing one: "" is a quote, line ends are the field's own.
  bool Quoted(std::string& field) {
    const int start = line_;
    ++at_;
    while (at_ < bytes_.size()) {
      const char c = bytes_[at_++];
      if (c == '\0') return Fail(line_, "a NUL byte: this is not a text file");
      if (c == '"') {
        if (at_ < bytes_.size() && bytes_[at_] == '"') {
          field += '"';
          ++at_;
          continue;
        }
        quotedBefore_ = true;
        return true;
      }
      if (c == '\n' || (c == '\r' && (at_ >= bytes_.size() || bytes_[at_] != '\n'))) ++line_;
      field += c;
    }
    return Fail(start, "a quoted field that is never closed");
  }

  bool Fail(int line, std::string message) {
    error_ = SourceError{line, std::move(message)};
    return false;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  int line_ = 1;
  bool quotedBefore_ = false;  // the field so far was quoted: only a comma or line end may follow
  std::optional<SourceError> error_;
};

// What a column holds, by the header names it has had.
enum class Column : std::uint8_t {
  Name,
  Address,
  Phone,
  TelnetPort,
  SshPort,
  Speed,
  About1,
  About2,
  About3,
  Count
};

struct ColumnNames {
  Column column;
  std::initializer_list<std::string_view> names;  // lower case
};

// The guide has called its telnet port column bbsPort and TelnetPort, its ssh port column
// sshPort and SSHPort; this tool's export writes name, address, speed and about1 to about3.
// The guide's description, software and location stand in for the three about lines.
const ColumnNames Columns[] = {
    {Column::Name, {"name", "bbsname", "bbs name", "bbs"}},
    {Column::Address, {"address", "telnetaddress", "bbsaddress", "host", "hostname"}},
    {Column::Phone, {"phone", "phonenumber", "dialup"}},
    {Column::TelnetPort, {"bbsport", "telnetport", "port"}},
    {Column::SshPort, {"sshport"}},
    {Column::Speed, {"speed", "topspeed"}},
    {Column::About1, {"about1", "description", "comment", "comments"}},
    {Column::About2, {"about2", "software"}},
    {Column::About3, {"about3", "location"}},
};

constexpr std::size_t ColumnCount = static_cast<std::size_t>(Column::Count);
constexpr std::size_t Absent = static_cast<std::size_t>(-1);

using ColumnIndex = std::array<std::size_t, ColumnCount>;

ColumnIndex IndexColumns(const std::vector<std::string>& header) {
  ColumnIndex index;
  index.fill(Absent);
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string name = LowerAscii(TrimBlanks(header[i]));
    for (const ColumnNames& known : Columns) {
      auto& slot = index[static_cast<std::size_t>(known.column)];
      for (std::string_view candidate : known.names)
        if (slot == Absent && name == candidate) slot = i;
    }
  }
  return index;
}

bool Has(const ColumnIndex& index, Column column) {
  return index[static_cast<std::size_t>(column)] != Absent;
}

std::string_view Cell(const ColumnIndex& index, const CsvRecord& record, Column column) {
  const std::size_t at = index[static_cast<std::size_t>(column)];
  return at == Absent ? std::string_view{} : std::string_view(record.fields[at]);
}

bool IsBlankRecord(const CsvRecord& record) {
  return record.fields.size() == 1 && TrimBlanks(record.fields[0]).empty();
}

SourceBoard BoardOfRecord(const ColumnIndex& index, const CsvRecord& record,
                          std::size_t headerFields) {
  SourceBoard board;
  board.line = record.line;
  if (record.fields.size() != headerFields) {
    board.problem = "the row has " + std::to_string(record.fields.size()) +
                    " fields where the header has " + std::to_string(headerFields);
    return board;
  }
  board.name = Cell(index, record, Column::Name);
  if (Has(index, Column::Speed)) board.speed = std::string(Cell(index, record, Column::Speed));
  if (Has(index, Column::About1) || Has(index, Column::About2) || Has(index, Column::About3)) {
    board.about = {std::string(Cell(index, record, Column::About1)),
                   std::string(Cell(index, record, Column::About2)),
                   std::string(Cell(index, record, Column::About3))};
  }
  const std::string_view address = TrimBlanks(Cell(index, record, Column::Address));
  const std::string_view telnetPort = TrimBlanks(Cell(index, record, Column::TelnetPort));
  const std::string_view sshPort = TrimBlanks(Cell(index, record, Column::SshPort));
  if (address.empty()) {
    SetPhoneAddress(board, Cell(index, record, Column::Phone));
  } else if (address.find("://") != std::string_view::npos || PhoneDigits(address)) {
    SetAnyAddress(board, address);
  } else if (!telnetPort.empty() || sshPort.empty()) {
    SetNetAddress(board, NetScheme::Telnet, address, telnetPort);
  } else {
    // Only an ssh port: a board reached by ssh alone.
    SetNetAddress(board, NetScheme::Ssh, address, sshPort);
  }
  return board;
}

}  // namespace

SourceList ReadCsvBoards(std::string_view bytes) {
  SourceList list;
  CsvSplitter splitter(WithoutByteOrderMark(bytes));
  CsvRecord record;
  std::optional<ColumnIndex> index;
  std::size_t headerFields = 0;
  while (splitter.Next(record)) {
    if (IsBlankRecord(record)) continue;
    if (!index) {
      index = IndexColumns(record.fields);
      headerFields = record.fields.size();
      if (!Has(*index, Column::Name)) {
        list.error =
            SourceError{record.line, "the header row has no name column (name or bbsName)"};
        return list;
      }
      if (!Has(*index, Column::Address) && !Has(*index, Column::Phone)) {
        list.error = SourceError{record.line,
                                 "the header row has no address column (address or TelnetAddress)"};
        return list;
      }
      continue;
    }
    list.boards.push_back(BoardOfRecord(*index, record, headerFields));
  }
  if (splitter.Error()) {
    list.boards.clear();
    list.error = splitter.Error();
  } else if (!index) {
    list.error = SourceError{1, "no header row: the file is empty"};
  }
  return list;
}
