// Reachability over addresses that never answer. A silent address is one
// whose SYNs an iptables DROP rule swallows, so the connect can only end by
// its timeout. The rules must never touch the machine's own network: the
// program re-runs itself in a private network namespace (`unshare --net`)
// and refuses to set any rule unless it is in a namespace other than the
// one it was started in.

#include "startpage/commands.hpp"
#include "startpage/proxied_reachability.hpp"
#include "startpage/reachability.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

namespace pirsel::startpage {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::BoundSocket;
using testing::NoUi;
using testing::RecordingResponder;

// Addresses on the namespace's loopback link that drop every TCP packet.
constexpr const char* silent_ips[] = {"127.0.0.2", "127.0.0.3"};
constexpr auto timeout = 1000ms;
// Slack for a busy machine; a check that waits a timeout too many, or one
// per thread in turn, still overruns it.
constexpr auto slack = 900ms;

platform::SocketAddress address_of(const char* ip, std::uint16_t port) {
  const auto found = platform::resolve_tcp(ip, port);
  EXPECT_EQ(found.size(), 1u) << ip;
  return found.empty() ? platform::SocketAddress{} : found[0];
}

template <class Check>
std::pair<bool, Clock::duration> timed(Check check) {
  const auto start = Clock::now();
  const bool answer = check();
  return {answer, Clock::now() - start};
}

TEST(SilentAddresses, ASilentFirstAddressCostsOneTimeoutBeforeTheNextConnects) {
  BoundSocket listening(true);
  ASSERT_TRUE(listening.ok());
  const std::vector addresses = {address_of(silent_ips[0], listening.port()),
                                 address_of("127.0.0.1", listening.port())};
  const auto [answer, elapsed] = timed([&] { return try_connect(addresses, timeout); });
  EXPECT_TRUE(answer);
  EXPECT_GE(elapsed, timeout);
  EXPECT_LT(elapsed, timeout + slack);
  EXPECT_TRUE(listening.has_pending_connection(0));
}

TEST(SilentAddresses, AllSilentIsFalseAfterOneTimeoutEach) {
  const std::vector addresses = {address_of(silent_ips[0], 443), address_of(silent_ips[1], 443)};
  const auto [answer, elapsed] = timed([&] { return try_connect(addresses, timeout); });
  EXPECT_FALSE(answer);
  EXPECT_GE(elapsed, 2 * timeout);
  EXPECT_LT(elapsed, 2 * timeout + slack);

  const auto [literal, literal_elapsed] = timed([] { return reachable(silent_ips[1], 443, timeout); });
  EXPECT_FALSE(literal);
  EXPECT_GE(literal_elapsed, timeout);
}

// Two silent proxies in a row share one time limit: the second gets what
// the first left, which is nothing.
TEST(SilentAddresses, SilentProxiesShareOneTimeLimit) {
  testing::FixedRoutes routes({std::string("http://") + silent_ips[0] + ":3128",
                               std::string("http://") + silent_ips[1] + ":3128"});
  const auto [answer, elapsed] =
      timed([&] { return reachable_as_configured(routes, "panel.example", 443, timeout); });
  EXPECT_FALSE(answer);
  EXPECT_GE(elapsed, timeout - 50ms);
  EXPECT_LT(elapsed, timeout + slack);
}

TEST(SilentAddresses, ChecksRunningTogetherDoNotWaitForEachOther) {
  BoundSocket listening(true);
  ASSERT_TRUE(listening.ok());
  const std::vector addresses = {address_of(silent_ips[0], listening.port()),
                                 address_of("127.0.0.1", listening.port())};
  const auto start = Clock::now();
  std::vector<std::future<bool>> checks;
  for (int i = 0; i < 4; ++i) {
    checks.push_back(std::async(std::launch::async, [&] { return try_connect(addresses, timeout); }));
  }
  for (auto& check : checks) EXPECT_TRUE(check.get());
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, timeout);
  EXPECT_LT(elapsed, timeout + slack);
}

TEST(SilentAddresses, TheCommandWaitsOnTheBlockingPoolAndLeavesTheWorkerFree) {
  NoUi ui;
  platform::TaskRuntime runtime(ui, 1, 1);
  auto responder = std::make_shared<RecordingResponder>();
  auto answer = responder->answer();
  const auto start = Clock::now();
  answer_reachable(runtime, responder,
                   {.host = silent_ips[0], .port = 443, .timeout = timeout,
                    .proxies = std::make_shared<testing::FixedRoutes>()});
  // With a single worker, this short sleep ends long before the connect
  // does only if the connect is not holding that worker.
  std::promise<void> slept;
  runtime.spawn([](platform::TaskRuntime& tasks, std::promise<void>& done) -> platform::Task<void> {
    co_await tasks.sleep(10ms);
    done.set_value();
  }(runtime, slept));
  ASSERT_EQ(slept.get_future().wait_for(timeout / 2), std::future_status::ready);
  EXPECT_EQ(answer.wait_for(0ms), std::future_status::timeout);
  ASSERT_EQ(answer.wait_for(timeout + slack), std::future_status::ready);
  EXPECT_EQ(answer.get(), "resolve false");
  EXPECT_GE(Clock::now() - start, timeout);
}

std::string network_namespace() {
  struct stat info {};
  if (::stat("/proc/self/ns/net", &info) != 0) return {};
  return std::to_string(info.st_ino);
}

constexpr const char* origin_variable = "PIRSEL_TEST_ORIGINAL_NETNS";

// Re-runs this program inside a private network namespace. Answers the
// exit code to use when that is impossible (77: CTest's "skipped").
int run_in_private_namespace(char** argv) {
  // The path is read here: in the new process /proc/self/exe names unshare.
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  ::setenv(origin_variable, network_namespace().c_str(), 1);
  std::vector<char*> command = {const_cast<char*>("unshare"), const_cast<char*>("--net"),
                                const_cast<char*>("--"), self};
  for (char** argument = argv + 1; *argument != nullptr; ++argument) command.push_back(*argument);
  command.push_back(nullptr);
  ::execvp("unshare", command.data());
  std::perror("unshare");
  return 77;
}

bool prepare_private_network() {
  const char* origin = std::getenv(origin_variable);
  if (origin == nullptr || network_namespace().empty() || network_namespace() == origin) {
    std::fprintf(stderr, "not in a private network namespace; no rule is set\n");
    return false;
  }
  std::string script = "ip link set lo up";
  for (const char* ip : silent_ips) {
    script += std::string(" && iptables -A INPUT -d ") + ip + " -p tcp -j DROP";
  }
  return std::system(script.c_str()) == 0;
}

}  // namespace
}  // namespace pirsel::startpage

int main(int argc, char** argv) {
  using namespace pirsel::startpage;
  if (std::getenv(origin_variable) == nullptr) return run_in_private_namespace(argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (!prepare_private_network()) {
    std::fprintf(stderr, "could not prepare the private network (needs root and iptables)\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
