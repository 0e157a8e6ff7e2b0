// The sysop console of a running door: a Unix-domain socket per node (mode 0600) in the
// console directory, peer credentials checked on every connection, the listing answered,
// and at most one attached console, drawn like a terminal and typing as a local keyboard.
// Holds the listening socket, connections that have not said what they want yet, and the
// attached console. A participant of the wait: the socket and its connections are waited
// on with the door's other input, and nothing is done for it while nobody is attached.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/console/attachment.h"
#include "platform/linux/console/directory.h"
#include "platform/linux/host/wait_loop.h"
#include "platform/linux/local/keyboard.h"
#include "platform/sysop_console.h"

// Keys from the console waiting for the door beyond which the console is not read further.
inline constexpr std::size_t MostConsoleKeysWaiting = 64;

class ConsoleSocket final : public SysopConsole, public WaitParticipant {
 public:
  struct Wiring {
    ScreenMemory& screen;
    LinuxKeyboard& keys;                        // decodes what the console typed
    std::function<void(std::string_view)> say;  // one line on the local console
  };
  // Checks (and makes) the directory now, so that a refusal is said before the door starts.
  ConsoleSocket(const ConsoleEnvironment& environment, Wiring wiring);
  ~ConsoleSocket() override;  // the socket goes with the door, whatever the end
  ConsoleSocket(const ConsoleSocket&) = delete;
  ConsoleSocket& operator=(const ConsoleSocket&) = delete;

  void Listen(const NodeListing& listing) override;
  void Publish(const NodeListing& listing) override;
  void WaitBegins() override;
  void StopListening() override;
  bool TakeConsoleLeft() override;

  // Draws the screen for the attached console, if any.
  void Flush();

  void BeforeSleep() override { Flush(); }
  bool InputWaiting() override { return wiring_.keys.HasKey(); }
  std::optional<Deadline> OwnDeadline() override { return wiring_.keys.EscapeDeadline(); }
  void WaitsFor(std::vector<WaitFor>& into) override;
  void Arrived(const WaitArrival& arrival) override;
  void AfterWake() override { wiring_.keys.CheckEscapeGap(); }
  bool Attached() const { return attached_ != nullptr; }
  // The drop to a shell from the console: a pseudo-terminal of the console's size, shown
  // there and typed to from there. -1 without a console. A console that goes away hangs
  // the shell up.
  int OpenShellTerminal();
  void CloseShellTerminal();
  const std::string& Path() const { return path_; }

 private:
  struct Pending {
    int fd;
    FrameReader reader;
    std::chrono::steady_clock::time_point since;
  };

  void Accept();
  void PendingReadable(int fd);
  void Answer(Pending& pending, const Frame& hello);
  void Attach(int fd, int rows, int columns, bool force);
  void AttachedReadable();
  void Detach();
  void ClosePending(int fd);
  std::string Node() const;

  Wiring wiring_;
  std::string directory_;  // empty: no console
  std::string path_;
  int listenFd_ = -1;
  unsigned long inode_ = 0;  // of the socket this door made, so it removes only its own
  NodeListing listing_;
  std::chrono::steady_clock::time_point waitBegan_ = std::chrono::steady_clock::now();
  std::vector<Pending> pending_;
  std::unique_ptr<ConsoleAttachment> attached_;
  bool consoleLeft_ = false;
};

// Removes the sockets in directory whose door is gone (nobody listens on them any more).
void RemoveStaleSockets(const std::string& directory);
