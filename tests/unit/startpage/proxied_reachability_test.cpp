/*
 * Checks whether the panel host counts as reachable when proxies may stand in the way, in three
 * layers. tunnel_opens is run against ScriptedProxy, a real loopback server on its own thread that
 * replays canned answers. reachable_by_routes is run with FakeAttempts, which replaces both the
 * network and the clock, so order and time limits are tested without waiting.
 * reachable_as_configured joins the two, with FixedRoutes supplying the system's proxy answer and
 * a listening socket playing the host, whose pending connections show whether it was contacted
 * directly.
 */
#include "startpage/proxied_reachability.hpp"
#include "startpage/proxy_tunnel.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace pirsel::startpage {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::BoundSocket;
using testing::FixedRoutes;

// A proxy on the loopback that takes one connection and plays a script: for
// each step it reads one message, records it and writes its answer; after
// the last step it holds the connection open and counts what still comes,
// until it is destroyed. An empty script answers nothing at all.
class ScriptedProxy {
 public:
  // Port 0 lets the system pick a free port, which getsockname then reads back for url(). The
  // socket listens before the thread starts, so a client can connect as soon as the constructor
  // returns, even if serve() has not reached accept yet.
  explicit ScriptedProxy(std::vector<std::string> answers) : answers_(std::move(answers)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the sockets down wakes a thread blocked in accept or recv, which join() would
  // otherwise wait for. The listener is closed after the join, so its number cannot be reused
  // while serve() may still pass it to accept.
  ~ScriptedProxy() {
    ::shutdown(listener_, SHUT_RDWR);
    {
      std::lock_guard lock(mutex_);
      if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
    }
    thread_.join();
    ::close(listener_);
  }

  std::string url(const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }
  // The messages read, one per step.
  std::vector<std::string> received() {
    // Returns a copy made under the lock, because serve() may still be appending on its own
    // thread.
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Bytes that came after the script ended, once the client has closed.
  long bytes_after_script(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    closed_.wait_for(lock, wait, [this] { return client_closed_; });
    // -1 means the client had not closed in time, which keeps that case apart from 0, a connection
    // closed without another byte.
    return client_closed_ ? after_script_ : -1;
  }

 private:
  void serve() {
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    {
      std::lock_guard lock(mutex_);
      connection_ = connection;
    }
    char buffer[4096];
    for (const auto& answer : answers_) {
      // Whatever one recv returns counts as one message, so a script step matches one write of the
      // client as long as it arrives in one piece of at most 4096 bytes.
      const auto got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      {
        std::lock_guard lock(mutex_);
        received_.emplace_back(buffer, static_cast<std::size_t>(got));
      }
      // send may accept just part of a long answer, such as the one with 300,000 filler bytes. The
      // client may also hang up midway; MSG_NOSIGNAL turns that into an error return instead of a
      // SIGPIPE that would end the test program.
      for (std::size_t sent = 0; sent < answer.size();) {
        const auto wrote =
            ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) break;
        sent += static_cast<std::size_t>(wrote);
      }
    }
    long after = 0;
    for (;;) {
      const auto got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      after += got;
    }
    {
      // connection_ is reset under the lock before the socket is closed, so the destructor cannot
      // shut down a number that already belongs to something else.
      std::lock_guard lock(mutex_);
      after_script_ = after;
      client_closed_ = true;
      connection_ = -1;
    }
    closed_.notify_all();
    ::close(connection);
  }

  std::vector<std::string> answers_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  // Started in the constructor's body, not in the initializer list, so the members declared below
  // it exist before serve() uses them.
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable closed_;
  int connection_ = -1;
  std::vector<std::string> received_;
  long after_script_ = 0;
  bool client_closed_ = false;
};

const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";

TEST(ProxyTunnel, OnlyATwoHundredAnswerToTheConnectOpensTheTunnel) {
  struct Case {
    const char* what;
    std::string answer;
    bool opens;
  };
  const Case cases[] = {
      {"200 from an HTTP/1.1 proxy", established, true},
      {"200 from an HTTP/1.0 proxy with headers",
       "HTTP/1.0 200 OK\r\nProxy-agent: test\r\n\r\n", true},
      {"another 2xx status", "HTTP/1.1 204 No Content\r\n\r\n", true},
      {"authentication asked for",
       "HTTP/1.1 407 Proxy Authentication Required\r\n"
       "Proxy-Authenticate: Basic realm=\"office\"\r\nContent-Length: 0\r\n\r\n",
       false},
      {"refused by the proxy", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", false},
      {"upstream failure", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", false},
      {"not HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false},
      {"a status line cut short, then silence", "HTTP/1.1 200 Conn", false},
      {"an answer without end",
       "HTTP/1.1 200 Connection established\r\nX-Filler: " + std::string(300'000, 'a'), false},
  };
  // After its answer the proxy keeps the connection open, so the status line cut short can end
  // only through the 1500 ms limit. The 5 s bound leaves room for a slow machine and still catches
  // a hang.
  for (const auto& c : cases) {
    ScriptedProxy proxy({c.answer});
    const auto start = Clock::now();
    EXPECT_EQ(tunnel_opens(proxy.url(), "panel.example", 443, 1500ms), c.opens) << c.what;
    EXPECT_LT(Clock::now() - start, 5s) << c.what;
    const auto received = proxy.received();
    ASSERT_EQ(received.size(), 1u) << c.what;
    EXPECT_EQ(received[0].rfind("CONNECT panel.example:443 HTTP/1.1\r\n", 0), 0u) << received[0];
  }
}

TEST(ProxyTunnel, NothingIsSentInsideAnOpenTunnel) {
  ScriptedProxy proxy({established});
  ASSERT_TRUE(tunnel_opens(proxy.url(), "panel.example", 443, 2s));
  // Expecting 0 checks two things: the client closed the connection within 5 s, and it sent
  // nothing after the CONNECT.
  EXPECT_EQ(proxy.bytes_after_script(5s), 0);
}

TEST(ProxyTunnel, ASilentOrAbsentProxyGivesFalseWithinTheLimit) {
  ScriptedProxy silent({});
  BoundSocket refusing(false);
  ASSERT_TRUE(refusing.ok());
  // The two fail differently: the silent proxy accepts the connection and uses up the limit, while
  // the refusing port rejects it at once.
  const std::string proxies[] = {silent.url(),
                                 "http://127.0.0.1:" + std::to_string(refusing.port())};
  for (const auto& proxy : proxies) {
    const auto start = Clock::now();
    EXPECT_FALSE(tunnel_opens(proxy, "panel.example", 443, 700ms)) << proxy;
    EXPECT_LT(Clock::now() - start, 5s) << proxy;
  }
}

TEST(ProxyTunnel, ASocksProxyCountsOnItsOwnSuccess) {
  // Greeting answered with "no authentication", then the request with
  // "succeeded" or "connection refused".
  const std::string chosen("\x05\x00", 2);
  // The length is passed because the reply contains zero bytes; built from the literal alone, the
  // string would end after its first byte.
  const std::string succeeded("\x05\x00\x00\x01\x7f\x00\x00\x01\x01\xbb", 10);
  const std::string refused("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10);
  for (const auto& [answer, opens] : {std::pair{succeeded, true}, std::pair{refused, false}}) {
    ScriptedProxy proxy({chosen, answer});
    EXPECT_EQ(tunnel_opens(proxy.url("socks5h"), "panel.example", 443, 2s), opens);
    // Two messages are expected, the greeting and then the request, one for each scripted answer.
    const auto received = proxy.received();
    ASSERT_EQ(received.size(), 2u);
    // The proxy is given the name, not an address looked up here.
    EXPECT_NE(received[1].find("panel.example"), std::string::npos);
  }
}

struct Attempt {
  std::string route;
  // Stays zero for the direct way, whose attempt is handed no limit.
  std::chrono::milliseconds limit;
};

// Attempts that succeed for the named routes and move a fake clock by a
// fixed cost each.
struct FakeAttempts {
  std::vector<std::string> working;
  std::chrono::milliseconds cost{0};
  Clock::time_point now{};
  std::vector<Attempt> made;

  // The closures hold this, so the FakeAttempts must stay alive and in place while they are in
  // use.
  RouteAttempts attempts() {
    return RouteAttempts{
        .direct =
            [this] {
              made.push_back({"direct", {}});
              now += cost;
              return std::find(working.begin(), working.end(), "direct") != working.end();
            },
        .tunnel =
            [this](const std::string& proxy, std::chrono::milliseconds limit) {
              made.push_back({proxy, limit});
              // A tunnel attempt ends at its limit, so the clock moves by the smaller value: with
              // a cost of 2500 ms and 1000 ms left, it advances 1000 ms.
              now += std::min(cost, limit);
              return std::find(working.begin(), working.end(), proxy) != working.end();
            },
        .now = [this] { return now; },
    };
  }
};

TEST(RouteChoice, RoutesAreTriedInOrderUntilOneReachesTheHost) {
  const platform::ProxyRoutes routes = {"http://first:3128", "ftp://unusable:21",
                                        "socks://second:1080", "direct://"};
  struct Case {
    const char* what;
    std::vector<std::string> working;
    bool reachable;
    std::vector<std::string> tried;
  };
  const Case cases[] = {
      {"the first proxy works", {"http://first:3128"}, true, {"http://first:3128"}},
      {"the second proxy works", {"socks5h://second:1080"}, true,
       {"http://first:3128", "socks5h://second:1080"}},
      {"only the direct way works", {"direct"}, true,
       {"http://first:3128", "socks5h://second:1080", "direct"}},
      {"nothing works", {}, false, {"http://first:3128", "socks5h://second:1080", "direct"}},
  };
  for (const auto& c : cases) {
    // With a cost of zero the fake clock stands still, so the order of routes is tested apart from
    // the time limit.
    FakeAttempts fake{.working = c.working, .cost = {}, .now = {}, .made = {}};
    EXPECT_EQ(reachable_by_routes(routes, 6s, fake.attempts()), c.reachable) << c.what;
    std::vector<std::string> tried;
    for (const auto& attempt : fake.made) tried.push_back(attempt.route);
    EXPECT_EQ(tried, c.tried) << c.what;
  }
}

TEST(RouteChoice, TheProxiesShareOneTimeLimit) {
  const platform::ProxyRoutes routes = {"http://a:1", "http://b:2", "http://c:3", "direct://"};
  FakeAttempts fake{.working = {}, .cost = 2500ms, .now = {}, .made = {}};
  EXPECT_FALSE(reachable_by_routes(routes, 6s, fake.attempts()));
  // a gets 6 s and takes 2.5, b gets the 3.5 left and takes 2.5, c gets the
  // last second; the direct way still has its own limits.
  ASSERT_EQ(fake.made.size(), 4u);
  EXPECT_EQ(fake.made[0].limit, 6000ms);
  EXPECT_EQ(fake.made[1].limit, 3500ms);
  EXPECT_EQ(fake.made[2].limit, 1000ms);
  EXPECT_EQ(fake.made[3].route, "direct");

  FakeAttempts slow{.working = {}, .cost = 6s, .now = {}, .made = {}};
  EXPECT_FALSE(reachable_by_routes({"http://a:1", "http://b:2"}, 6s, slow.attempts()));
  EXPECT_EQ(slow.made.size(), 1u) << "no time was left for the second proxy";
}

TEST(ProxiedReachability, TheSystemsAnswerForThePanelAddressDecidesTheWay) {
  BoundSocket listening(true);
  ASSERT_TRUE(listening.ok());
  {
    // Direct: the bare connection, to the host itself.
    FixedRoutes direct;
    EXPECT_TRUE(reachable_as_configured(direct, "127.0.0.1", listening.port(), 2s));
    // Also takes this connection off the queue; left there, it would look like a direct connection
    // in the proxy cases below.
    EXPECT_EQ(listening.accept_and_count_bytes(), 0);
    EXPECT_EQ(direct.asked(),
              std::vector<std::string>{"https://127.0.0.1:" + std::to_string(listening.port()) + "/"});
  }
  {
    // Through a proxy: the host itself is never connected to.
    ScriptedProxy proxy({established});
    FixedRoutes through({proxy.url()});
    EXPECT_TRUE(reachable_as_configured(through, "127.0.0.1", listening.port(), 2s));
    EXPECT_FALSE(listening.has_pending_connection(200));
    const auto received = proxy.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].rfind("CONNECT 127.0.0.1:" + std::to_string(listening.port()), 0), 0u);
  }
  {
    // A proxy that refuses: false, although the host would answer directly.
    ScriptedProxy proxy({"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"});
    FixedRoutes through({proxy.url()});
    // The only route is the proxy, so its 403 settles the answer and no direct attempt follows.
    EXPECT_FALSE(reachable_as_configured(through, "127.0.0.1", listening.port(), 2s));
    EXPECT_FALSE(listening.has_pending_connection(200));
  }
}

TEST(ProxiedReachability, TheLookupUrlIsThePanelAddressForTheHttpsPort) {
  EXPECT_EQ(proxy_lookup_url("panel.example", 443), "https://panel.example/");
  EXPECT_EQ(proxy_lookup_url("panel.example", 8443), "https://panel.example:8443/");
  // An IPv6 address needs brackets so that its colons are not read as the start of a port; here
  // the port is written out even though it is 443.
  EXPECT_EQ(proxy_lookup_url("::1", 443), "https://[::1]:443/");
}

}  // namespace
}  // namespace pirsel::startpage
