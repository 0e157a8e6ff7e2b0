// Trying boards over the network: each board's name resolved (c-ares), a non-blocking connect
// and the first bytes of its answer, all driven by one poll() loop, a bounded number at once.
// No state between runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/net_address.h"

struct ProbeSettings {
  std::chrono::milliseconds timeout{10000};  // per board, name resolution included
  int parallel = 16;                         // boards in progress at once
  // "host:port,..." of the name servers to ask instead of the system's (tests use their own).
  std::string nameServers;
};

struct ProbeResult {
  bool reached = false;
  std::string reason;                           // why not, when not reached
  std::chrono::system_clock::time_point tried;  // when the board's try ended
};

// Called after each board with the number done so far and the number reached among them.
using ProbeProgress = std::function<void(std::size_t done, std::size_t reached)>;

// One result per board, in the order given. A board counts as reached when it answers: any
// byte for telnet (negotiation or text), a line beginning "SSH-" for ssh, the connection
// itself for rlogin (whose client speaks first, with a user name). Nothing is sent but the
// ssh client's identification line; each connection is closed as soon as it has answered.
// Throws std::runtime_error when the resolver cannot be set up.
std::vector<ProbeResult> ProbeBoards(std::span<const NetAddress> boards,
                                     const ProbeSettings& settings,
                                     const ProbeProgress& progress = {});

// What the ssh check sends on connecting, as an ssh client does before anything else.
inline constexpr std::string_view SshIdentification = "SSH-2.0-skarnvik_list\r\n";
