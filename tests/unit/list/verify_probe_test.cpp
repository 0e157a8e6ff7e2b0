// The board checks against boards of the test's own on 127.0.0.1: what counts as an answer,
// what is sent, why a board fails, that a name server's silence holds up only its own board,
// and that no more than the given number of boards are tried at once.
#include "tools/list/verify_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/loopback_boards.h"

namespace {

using namespace std::chrono_literals;

NetAddress Board(NetScheme scheme, std::uint16_t port, std::string host = "127.0.0.1") {
  return NetAddress{scheme, std::move(host), port};
}

ProbeSettings Quick(int parallel = 16) {
  ProbeSettings settings;
  settings.timeout = 300ms;
  settings.parallel = parallel;
  return settings;
}

TEST(BoardProbe, EachMannerOfBoardGetsItsOutcome) {
  LoopbackBoards boards(0ms, 1500ms);
  struct Case {
    std::string_view name;
    NetScheme scheme;
    BoardManner manner;
    bool reached;
    std::string_view reason;
  };
  const Case cases[] = {
      {"telnet negotiation and text", NetScheme::Telnet, BoardManner::Telnet, true, ""},
      {"an ssh banner", NetScheme::Ssh, BoardManner::SshBanner, true, ""},
      {"a telnet board on an ssh address", NetScheme::Ssh, BoardManner::Telnet, false,
       "no SSH banner within the timeout"},
      {"an ssh server on a telnet address is an answer", NetScheme::Telnet, BoardManner::SshBanner,
       true, ""},
      {"silent after accepting", NetScheme::Telnet, BoardManner::Silent, false,
       "connected, but no answer within the timeout"},
      {"refused", NetScheme::Telnet, BoardManner::Refusing, false, "connection refused"},
      {"an answer after the timeout", NetScheme::Telnet, BoardManner::Late, false,
       "connected, but no answer within the timeout"},
      {"rlogin is up once it connects", NetScheme::Rlogin, BoardManner::Silent, true, ""},
  };
  std::vector<NetAddress> addresses;
  for (const Case& c : cases) addresses.push_back(Board(c.scheme, boards.Add(c.manner)));
  addresses.push_back(Board(NetScheme::Telnet, 23, "nowhere.invalid"));
  boards.Start();

  std::size_t progressCalls = 0;
  const std::vector<ProbeResult> results =
      ProbeBoards(addresses, Quick(), [&](std::size_t done, std::size_t reached) {
        ++progressCalls;
        EXPECT_EQ(done, progressCalls);
        EXPECT_LE(reached, done);
      });
  ASSERT_EQ(results.size(), addresses.size());
  EXPECT_EQ(progressCalls, addresses.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(results[i].reached, cases[i].reached);
    EXPECT_EQ(results[i].reason, cases[i].reason);
  }
  EXPECT_FALSE(results.back().reached);
  EXPECT_EQ(results.back().reason, "an .invalid name, which never resolves");

  // Every connection was closed by the checks; a telnet board was sent nothing, an ssh server
  // only the client's identification line.
  ASSERT_TRUE(boards.WaitAllClosed());
  EXPECT_EQ(boards.Received(addresses[0].port), std::vector<std::string>{""});
  EXPECT_EQ(boards.Received(addresses[1].port),
            std::vector<std::string>{std::string(SshIdentification)});
  EXPECT_EQ(boards.Received(addresses[7].port), std::vector<std::string>{""});
}

TEST(BoardProbe, NamesResolveWithoutHoldingUpTheOtherBoards) {
  LoopbackBoards boards;
  const std::uint16_t port = boards.Add(BoardManner::Telnet);
  boards.Start();
  LoopbackNameServer names({"up.example"});
  ProbeSettings settings = Quick(2);
  settings.nameServers = names.Address();

  // The silent name takes one of the two places for its whole timeout; the other boards pass
  // through the second place meanwhile.
  const std::vector<NetAddress> addresses = {
      Board(NetScheme::Telnet, port, "quiet.example"), Board(NetScheme::Telnet, port),
      Board(NetScheme::Telnet, port, "up.example"),    Board(NetScheme::Telnet, port),
      Board(NetScheme::Telnet, port, "gone.example"),
  };
  const std::vector<ProbeResult> results = ProbeBoards(addresses, settings);
  ASSERT_EQ(results.size(), addresses.size());
  EXPECT_EQ(results[0].reason, "timed out resolving the name");
  EXPECT_TRUE(results[1].reached);
  EXPECT_TRUE(results[2].reached) << results[2].reason;
  EXPECT_TRUE(results[3].reached);
  EXPECT_EQ(results[4].reason, "the name does not resolve");
  for (std::size_t i = 1; i < results.size(); ++i) EXPECT_LT(results[i].tried, results[0].tried);
}

TEST(BoardProbe, NoMoreThanTheGivenNumberAtOnce) {
  LoopbackBoards boards(30ms);
  std::vector<NetAddress> addresses;
  for (int i = 0; i < 24; ++i)
    addresses.push_back(Board(NetScheme::Telnet, boards.Add(BoardManner::Telnet)));
  boards.Start();
  ProbeSettings settings = Quick(4);
  settings.timeout = 5s;  // a loaded machine must not turn a slow answer into a failure
  const std::vector<ProbeResult> results = ProbeBoards(addresses, settings);
  EXPECT_TRUE(
      std::all_of(results.begin(), results.end(), [](const ProbeResult& r) { return r.reached; }));
  ASSERT_TRUE(boards.WaitAllClosed());
  EXPECT_EQ(boards.Accepted(), addresses.size());
  EXPECT_LE(boards.MostOpenAtOnce(), 4u);
  EXPECT_GT(boards.MostOpenAtOnce(), 1u);
}

TEST(BoardProbe, BadNameServersAreRefused) {
  ProbeSettings settings = Quick();
  settings.nameServers = "not a server";
  const std::vector<NetAddress> addresses = {Board(NetScheme::Telnet, 23)};
  EXPECT_THROW(ProbeBoards(addresses, settings), std::runtime_error);
}

}  // namespace
