// The start page's reachability check, the same source as on Linux, over
// Windows Sockets under Wine. The suite runs in a private network namespace,
// so nothing here reaches the network or a name server.
#include "startpage/reachability.hpp"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace pirsel::startpage {
namespace {

using namespace std::chrono_literals;

// A loopback IPv4 TCP socket, bound to a port the system picks; listening
// or not.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(bool listening) {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof(address);
    ok_ = socket_ != INVALID_SOCKET &&
          ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
          ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
          (!listening || ::listen(socket_, 4) == 0);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackSocket() {
    close();
    if (started_) WSACleanup();
  }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool ok() const { return ok_ && port_ != 0; }
  std::uint16_t port() const { return port_; }
  void close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

 private:
  bool started_ = false;
  bool ok_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

TEST(Reachability, AnswersFromAConnectionAttemptOverWinsock) {
  LoopbackSocket listener(/*listening=*/true);
  ASSERT_TRUE(listener.ok());
  // A port that was bound and let go again: nothing listens there, so a
  // connection is refused.
  LoopbackSocket released(/*listening=*/false);
  ASSERT_TRUE(released.ok());
  released.close();

  const struct {
    const char* what;
    std::string host;
    std::uint16_t port;
    bool reachable;
  } cases[] = {
      {"listening loopback port", "127.0.0.1", listener.port(), true},
      // "localhost" may resolve to ::1 first, where nothing listens; the
      // check must go on to 127.0.0.1.
      {"listening port by name", "localhost", listener.port(), true},
      {"refused port", "127.0.0.1", released.port(), false},
      {"name that cannot resolve", "pirsel-reachability-test.invalid", 443, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reachable(c.host, c.port, 6s), c.reachable);
  }
}

TEST(Reachability, UnresolvableNameGivesNoAddressesAndLiteralsNeedNoLookup) {
  EXPECT_TRUE(platform::resolve_tcp("pirsel-reachability-test.invalid", 443).empty());
  const std::vector<platform::SocketAddress> literal = platform::resolve_tcp("127.0.0.1", 443);
  ASSERT_EQ(literal.size(), 1u);
  EXPECT_EQ(literal[0].family, AF_INET);
  EXPECT_EQ(literal[0].text(), "127.0.0.1");
  const std::vector<platform::SocketAddress> literal6 = platform::resolve_tcp("::1", 443);
  ASSERT_EQ(literal6.size(), 1u);
  EXPECT_EQ(literal6[0].family, AF_INET6);
}

}  // namespace
}  // namespace pirsel::startpage
