// What a reader of an import file gives: the boards it found, each with the line it starts
// on, or the first line where the file stops being its format. And the address rules every
// reader shares: a host, port and scheme, a URL or a phone number to the phone field's form.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/net_address.h"

struct SourceBoard {
  int line = 0;         // where the board starts in the file, from 1
  std::string name;     // UTF-8, as in the file
  std::string phone;    // the phone field to store; empty when there is no usable address
  std::string problem;  // why the board cannot be taken (no usable address, a bad row)
  std::optional<std::string> speed;                 // missing when the file does not carry it
  std::optional<std::array<std::string, 3>> about;  // likewise the three about lines
  // Or the about lines as one text, as a dialling directory's Comment holds them.
  std::optional<std::string> comment;
};

struct SourceError {
  int line = 0;
  std::string message;
};

struct SourceList {
  std::vector<SourceBoard> boards;
  std::optional<SourceError> error;  // the file is not of its format: nothing of it is used
};

// The file's text without a UTF-8 byte order mark.
std::string_view WithoutByteOrderMark(std::string_view bytes);

// Sets board.phone, or board.problem, from a net host with an optional port. The host
// may carry ":port" itself, which then wins over the port given apart (an empty port: the
// scheme's default).
void SetNetAddress(SourceBoard& board, NetScheme scheme, std::string_view host,
                   std::string_view port);
// From a phone number of ten digits, stored as NNN-NNN-NNNN.
void SetPhoneAddress(SourceBoard& board, std::string_view phone);
// From a field as this tool exports it: "scheme://host:port", a phone number, or host[:port]
// (telnet).
void SetAnyAddress(SourceBoard& board, std::string_view field);

// A piece of a file for a message: control characters as '?', long text shortened.
std::string ShownFileText(std::string_view utf8);
