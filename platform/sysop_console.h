// The sysop console's door side: what the door tells the machine so that a sysop on another
// terminal can find this node and look in on it, and what the machine tells the door back.
#pragma once

#include <cstdint>
#include <string>

// One line of the console's listing of running doors.
struct NodeListing {
  std::int16_t node = 0;
  std::string callerName;  // code page 437
  std::int16_t minutesLeft = 0;
};

struct SysopConsole {
  virtual ~SysopConsole() = default;
  // From the end of start-up: a console may attach from now on.
  virtual void Listen(const NodeListing& listing) = 0;
  // The listing's data changed (the status line was drawn).
  virtual void Publish(const NodeListing& listing) = 0;
  // The door began to wait for a key: the listing's idle seconds count from here.
  virtual void WaitBegins() = 0;
  // From the start of the exit procedure: no console any more, the socket is gone.
  virtual void StopListening() = 0;
  // True once after an attached console went away.
  virtual bool TakeConsoleLeft() = 0;
};

// A machine without a console: nothing listens.
struct NoSysopConsole final : SysopConsole {
  void Listen(const NodeListing&) override {}
  void Publish(const NodeListing&) override {}
  void WaitBegins() override {}
  void StopListening() override {}
  bool TakeConsoleLeft() override { return false; }
};

NoSysopConsole& NoConsole();
