// Bare TCP connection attempts over POSIX sockets.

#include "platform/tcp_connect.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/tcp_connect_shared.hpp"

#include <algorithm>
#include <cerrno>

namespace pirsel::platform {
namespace {

using Clock = std::chrono::steady_clock;

bool set_non_blocking(int sock) {
  const int flags = ::fcntl(sock, F_GETFL, 0);
  return flags >= 0 && ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The socket must not leak into a program that another thread starts while
// the connect is pending.
int open_socket(int family) {
  return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

// Waits until a pending connect ends or the deadline passes. A signal that
// interrupts the wait does not shorten or lengthen it.
bool wait_connected(int sock, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{};
    entry.fd = sock;
    entry.events = POLLOUT;
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
    return error == 0 && (entry.revents & POLLOUT) != 0;
  }
}

}  // namespace

std::string SocketAddress::text() const { return tcp_shared::text(*this); }

std::vector<SocketAddress> resolve_tcp(std::string_view host, std::uint16_t port) {
  return tcp_shared::resolve(host, port);
}

bool connect_and_close(const SocketAddress& address, std::chrono::milliseconds timeout) {
  const int sock = open_socket(address.family);
  if (sock < 0) return false;
  bool connected = false;
  if (set_non_blocking(sock)) {
    const auto deadline = Clock::now() + timeout;
    const auto* target = reinterpret_cast<const sockaddr*>(address.storage.data());
    if (::connect(sock, target, static_cast<socklen_t>(address.length)) == 0) {
      connected = true;
    } else if (errno == EINPROGRESS) {
      connected = wait_connected(sock, deadline);
    }
  }
  ::close(sock);
  return connected;
}

}  // namespace pirsel::platform
