// The panel reachability test against a listener on the loopback, per call,
// beside a bare blocking connect to the same listener: what the check adds
// to the connect itself (name lookup, non-blocking connect and wait).
#include "measure.hpp"
#include "startpage/reachability.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Accepts and closes connections until the process ends.
std::uint16_t start_listener() {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 4096) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listener");
    std::exit(1);
  }
  std::thread([listener] {
    for (;;) {
      const int connection = ::accept(listener, nullptr, nullptr);
      if (connection >= 0) ::close(connection);
    }
  }).detach();
  return ntohs(address.sin_port);
}

bool bare_connect(std::uint16_t port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected =
      ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(sock);
  return connected;
}

}  // namespace

int main() {
  using pirsel::bench::keep;
  using pirsel::bench::measure;
  using namespace std::chrono_literals;
  const std::uint16_t port = start_listener();
  // Short batches: every call leaves a closed connection waiting in the
  // kernel, and the loopback has a limited number of client ports.
  const auto batch = 20ms;
  const auto resolved = pirsel::platform::resolve_tcp("127.0.0.1", port);
  if (!bare_connect(port) || !pirsel::startpage::try_connect(resolved, 1s)) {
    std::fprintf(stderr, "the local listener cannot be reached\n");
    return 1;
  }
  measure("bare blocking connect + close", [&] { keep(bare_connect(port)); }, batch);
  measure("try_connect(resolved 127.0.0.1)",
          [&] { keep(pirsel::startpage::try_connect(resolved, 1s)); }, batch);
  measure("reachable(\"127.0.0.1\")",
          [&] { keep(pirsel::startpage::reachable("127.0.0.1", port, 1s)); }, batch);
  measure("reachable(\"localhost\") (hosts file look-up)",
          [&] { keep(pirsel::startpage::reachable("localhost", port, 1s)); }, batch);
  measure("resolve_tcp(\"localhost\") alone",
          [&] { keep(pirsel::platform::resolve_tcp("localhost", port)); }, batch);
  return 0;
}
