// The console's connection: non-blocking sends of whole frames, dropped rather than waited
// for when the console falls behind.
#include "platform/linux/console/attachment.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace {
constexpr int LargestSide = 1000;  // rows or columns a console may claim
}

std::optional<std::pair<int, int>> ParseConsoleSize(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  int rows = 0, columns = 0;
  const std::string_view first = text.substr(0, blank), second = text.substr(blank + 1);
  const auto a = std::from_chars(first.data(), first.data() + first.size(), rows);
  const auto b = std::from_chars(second.data(), second.data() + second.size(), columns);
  if (a.ec != std::errc() || a.ptr != first.data() + first.size() || b.ec != std::errc() ||
      b.ptr != second.data() + second.size())
    return std::nullopt;
  if (rows < 1 || columns < 1 || rows > LargestSide || columns > LargestSide) return std::nullopt;
  return std::pair{rows, columns};
}

ConsoleAttachment::ConsoleAttachment(int fd, ScreenMemory& screen, int rows, int columns,
                                     KeysArrived keys)
    : fd_(fd),
      rows_(rows),
      columns_(columns),
      renderer_(screen, [this](std::string_view bytes) { return Queue(FrameType::Screen, bytes); }),
      keys_(std::move(keys)) {
  Queue(FrameType::Accepted, "");
  renderer_.SetSize(rows, columns);
  renderer_.Repaint();
  Send();
}

ConsoleAttachment::~ConsoleAttachment() {
  if (fd_ >= 0) ::close(fd_);
}

bool ConsoleAttachment::Queue(FrameType type, std::string_view payload) {
  if (gone_) return false;
  const std::size_t waiting = queued_.size() - sent_;
  const std::size_t frames = payload.size() / LongestPayload + 1;
  if (waiting + payload.size() + frames * FrameHeader > MostQueuedForConsole) {
    behind_ = true;  // dropped whole: the console never sees half a sequence
    return true;
  }
  if (sent_ > 0 && sent_ == queued_.size()) {
    queued_.clear();
    sent_ = 0;
  }
  AppendFrame(queued_, type, payload);
  return true;
}

void ConsoleAttachment::Send() {
  while (!gone_ && sent_ < queued_.size()) {
    const ssize_t n =
        ::send(fd_, queued_.data() + sent_, queued_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) gone_ = true;
      break;
    }
    sent_ += static_cast<std::size_t>(n);
  }
  if (sent_ == queued_.size()) {
    queued_.clear();
    sent_ = 0;
  } else if (sent_ > MostQueuedForConsole) {
    queued_.erase(0, sent_);
    sent_ = 0;
  }
}

void ConsoleAttachment::Flush() {
  Send();
  if (gone_ || shellRunning_) return;  // the shell's output is the console's screen now
  if (behind_) {
    if (!queued_.empty()) return;  // still catching up: no work for a console that is behind
    behind_ = false;
    renderer_.Repaint();
  } else {
    renderer_.Flush();
  }
  Send();
}

void ConsoleAttachment::Resize(std::string_view size) {
  const auto parsed = ParseConsoleSize(size);
  if (!parsed) return;
  rows_ = parsed->first;
  columns_ = parsed->second;
  renderer_.SetSize(rows_, columns_);
  if (shellRunning_) {
    shell_.Resize(rows_, columns_);  // the shell redraws for itself
    return;
  }
  renderer_.Repaint();
  Send();
}

bool ConsoleAttachment::ReadAvailable() {
  for (;;) {
    // A little a wake: a console that floods keys cannot fill the local keyboard faster than
    // the door gets round to the caller's line, whose keys come after the local ones.
    char buffer[MostConsoleBytesPerWake];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      gone_ = true;
      return false;
    }
    reader_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    while (auto frame = reader_.Next()) {
      if (frame->type == FrameType::Keys && shellRunning_)
        shell_.Write(frame->payload);
      else if (frame->type == FrameType::Keys && keys_)
        keys_(frame->payload);
      if (frame->type == FrameType::Size) Resize(frame->payload);
    }
    if (reader_.Garbled()) {
      gone_ = true;
      return false;
    }
    break;  // one read a wake: a console that floods keys waits its turn behind the caller
  }
  return !gone_;
}

void ConsoleAttachment::Notice(std::string_view text) {
  // A console too far behind to take it sees the connection close, which says as much.
  behind_ = false;
  if (Queue(FrameType::Notice, text) && !behind_) Send();
}

int ConsoleAttachment::StartShell() {
  if (gone_) return -1;
  const int slave = shell_.Open(rows_, columns_);
  if (slave < 0) return -1;
  Flush();  // what the door drew before the shell starts
  shellRunning_ = true;
  // A clean terminal for the shell, as a local terminal is given back to one.
  Queue(FrameType::Screen, "\x1b[0m\x1b[?7h\x1b[?25h\x1b[H\x1b[2J");
  Send();
  return slave;
}

void ConsoleAttachment::EndShell() {
  if (!shellRunning_) return;
  std::string rest;
  (void)shell_.Read(rest);
  shell_.Close();
  shellRunning_ = false;
  behind_ = false;
  // The door's screen again, in full, whatever the shell left on the console's terminal.
  renderer_.Repaint();
  Send();
}

int ConsoleAttachment::ShellFd() const {
  if (!shellRunning_ || !shell_.IsOpen() || gone_) return -1;
  // A console that does not read holds the shell back instead of losing its output.
  if (queued_.size() - sent_ > MostQueuedForConsole / 2) return -1;
  return shell_.MasterFd();
}

void ConsoleAttachment::ShellOutput() {
  std::string output;
  const bool open = shell_.Read(output);
  if (!output.empty()) Queue(FrameType::Screen, output);
  Send();
  if (!open) shell_.Close();  // the shell and its children are gone; the door waits on
}
