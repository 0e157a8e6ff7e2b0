// The CSV reader: records and quoted fields by RFC 4180 (CR LF or LF line ends, a quoted
// field may hold commas, quotes doubled and line ends), then the header's columns to a
// board's fields. A record starts on the line its first byte is on.
#include "tools/list/import_csv.h"

#include <array>
#include <deque>
#include <initializer_list>

#include "tools/list/import_text.h"

namespace {

// A record's fields are views of the file's bytes; only a quoted field with a doubled quote
// is copied, to drop the doubling.
struct CsvRecord {
  int line = 0;
  std::vector<std::string_view> fields;
};

// Splits the whole file into records, or stops at the first byte that is not CSV.
class CsvSplitter {
 public:
  explicit CsvSplitter(std::string_view bytes) : bytes_(bytes) {}

  // False at the end of the file, or on an error (then error_ is set). The record's fields
  // stay valid until the next call.
  bool Next(CsvRecord& record) {
    record.line = line_;
    record.fields.clear();
    unquoted_.clear();
    if (at_ >= bytes_.size()) return false;
    while (true) {
      std::string_view field;
      if (bytes_[at_] == '"') {
        if (!Quoted(field)) return false;
        // Only a comma or a line end may follow the closing quote.
        if (at_ < bytes_.size()) {
          const char c = bytes_[at_];
          if (c == '\0') return Fail(line_, "a NUL byte: this is not a text file");
          if (c != ',' && c != '\r' && c != '\n')
            return Fail(line_, "text after the closing quote of a field");
        }
      } else {
        const std::size_t start = at_;
        for (; at_ < bytes_.size(); ++at_) {
          const char c = bytes_[at_];
          if (c == ',' || c == '\r' || c == '\n') break;
          if (c == '\0') return Fail(line_, "a NUL byte: this is not a text file");
        }
        field = bytes_.substr(start, at_ - start);
      }
      record.fields.push_back(field);
      if (at_ >= bytes_.size()) return true;
      const char c = bytes_[at_++];
      if (c == ',') {
        if (at_ >= bytes_.size()) {  // a comma at the very end: one more, empty field
          record.fields.emplace_back();
          return true;
        }
        continue;
      }
      if (c == '\r' && at_ < bytes_.size() && bytes_[at_] == '\n') ++at_;
      ++line_;
      return true;
    }
  }

  const std::optional<SourceError>& Error() const { return error_; }

 private:
  // From the opening quote to the closing one: "" is a quote, line ends are the field's own.
  bool Quoted(std::string_view& field) {
    const int start = line_;
    const std::size_t first = ++at_;
    bool doubled = false;
    while (at_ < bytes_.size()) {
      const char c = bytes_[at_++];
      if (c == '\0') return Fail(line_, "a NUL byte: this is not a text file");
      if (c == '"') {
        if (at_ < bytes_.size() && bytes_[at_] == '"') {
          doubled = true;
          ++at_;
          continue;
        }
        field = bytes_.substr(first, at_ - 1 - first);
        if (doubled) field = Undoubled(field);
        return true;
      }
      if (c == '\n' || (c == '\r' && (at_ >= bytes_.size() || bytes_[at_] != '\n'))) ++line_;
    }
    return Fail(start, "a quoted field that is never closed");
  }

  // The field's text with each doubled quote as one, kept until the next record.
  std::string_view Undoubled(std::string_view quoted) {
    std::string& text = unquoted_.emplace_back();
    text.reserve(quoted.size());
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      text += quoted[i];
      if (quoted[i] == '"') ++i;
    }
    return text;
  }

  bool Fail(int line, std::string message) {
    error_ = SourceError{line, std::move(message)};
    return false;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::deque<std::string> unquoted_;  // stays where it is as fields are added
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

ColumnIndex IndexColumns(const std::vector<std::string_view>& header) {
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
  return at == Absent ? std::string_view{} : record.fields[at];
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
