/*
 * Checks name resolution and connecting against loopback sockets that the tests own. A listening
 * BoundSocket accepts a connect, while one that is only bound refuses it and keeps its port taken.
 * The checks move inward: reachable from a host and port to a yes or no, then resolve_tcp by
 * itself, then try_connect on a list of resolved addresses, where order and early stopping can be
 * seen.
 */
#include "startpage/reachability.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

namespace pirsel::startpage {
namespace {

using namespace std::chrono_literals;
using testing::BoundSocket;

// The stored bytes are copied into a typed struct rather than read through a cast pointer, then
// the port is turned from network to host byte order. A family other than AF_INET is read as IPv6.
std::uint16_t port_of(const platform::SocketAddress& address) {
  if (address.family == AF_INET) {
    sockaddr_in raw{};
    std::memcpy(&raw, address.storage.data(), sizeof raw);
    return ntohs(raw.sin_port);
  }
  sockaddr_in6 raw{};
  std::memcpy(&raw, address.storage.data(), sizeof raw);
  return ntohs(raw.sin6_port);
}

TEST(Reachability, AnswersWhetherTheHostAcceptsAConnection) {
  BoundSocket listening(true);
  BoundSocket refusing(false);
  ASSERT_TRUE(listening.ok() && refusing.ok());
  struct Case {
    const char* what;
    std::string host;
    std::uint16_t port;
    bool expected;
  };
  const Case cases[] = {
      {"a listening loopback port", "127.0.0.1", listening.port(), true},
      {"a refused port", "127.0.0.1", refusing.port(), false},
      {"a name that does not resolve", "pirsel-reachability.invalid", listening.port(), false},
      {"an empty host", "", listening.port(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reachable(c.host, c.port, 2s), c.expected) << c.what;
  }
}

TEST(Reachability, LiteralAddressesAreUsedAsTheyAre) {
  struct Case {
    const char* host;
    int family;
    const char* text;
  };
  const Case cases[] = {
      {"127.0.0.1", AF_INET, "127.0.0.1"},
      {"192.0.2.44", AF_INET, "192.0.2.44"},
      {"::1", AF_INET6, "::1"},
      {"2001:db8::7", AF_INET6, "2001:db8::7"},
  };
  for (const auto& c : cases) {
    const auto addresses = platform::resolve_tcp(c.host, 8443);
    ASSERT_EQ(addresses.size(), 1u) << c.host;
    EXPECT_EQ(addresses[0].family, c.family) << c.host;
    EXPECT_EQ(addresses[0].text(), c.text) << c.host;
    EXPECT_EQ(port_of(addresses[0]), 8443) << c.host;
  }
  // The .invalid top-level domain is reserved and never resolves; the failure shows as an empty
  // list.
  EXPECT_TRUE(platform::resolve_tcp("pirsel-reachability.invalid", 443).empty());
}

TEST(Reachability, TriesAddressesInOrderAndStopsAtTheFirstThatConnectsWithoutSendingAByte) {
  BoundSocket refusing(false);
  BoundSocket first(true);
  BoundSocket second(true);
  ASSERT_TRUE(refusing.ok() && first.ok() && second.ok());
  std::vector<platform::SocketAddress> addresses;
  for (const auto* socket : {&refusing, &first, &second}) {
    // A literal resolves to exactly one address, so the list keeps the order refusing, first,
    // second.
    const auto found = platform::resolve_tcp("127.0.0.1", socket->port());
    ASSERT_EQ(found.size(), 1u);
    addresses.push_back(found[0]);
  }

  EXPECT_TRUE(try_connect(addresses, 2s));

  ASSERT_TRUE(first.has_pending_connection(2000));
  // The connection is already closed by the time it is accepted: the read
  // meets its end at once, and no byte came before it.
  EXPECT_EQ(first.accept_and_count_bytes(), 0);
  EXPECT_FALSE(second.has_pending_connection());

  // With no address, or with only the refusing one, the list runs out without a connection and the
  // answer is false.
  EXPECT_FALSE(try_connect({}, 2s));
  EXPECT_FALSE(try_connect(std::span(addresses).first(1), 2s));
}

}  // namespace
}  // namespace pirsel::startpage
