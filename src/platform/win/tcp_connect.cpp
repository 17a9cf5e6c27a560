// Bare TCP connection attempts over Windows Sockets.

#include "platform/tcp_connect.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/tcp_connect_shared.hpp"

namespace pirsel::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Windows Sockets must be started once per process before the first call;
// a function-local static makes that happen exactly once even when several
// attempts start together. The library stays started until the process ends.
bool sockets_ready() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

bool set_non_blocking(SOCKET sock) {
  u_long on = 1;
  return ioctlsocket(sock, FIONBIO, &on) == 0;
}

// Waits until a pending connect ends or the deadline passes. select() is
// used rather than WSAPoll, which on older Windows versions never reports a
// refused connect and would turn every refusal into a full timeout. A failed
// connect shows up in the exception set.
bool wait_connected(SOCKET sock, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(sock, &writable);
  FD_SET(sock, &failed);
  timeval limit{};
  limit.tv_sec = static_cast<long>(left.count() / 1'000'000);
  limit.tv_usec = static_cast<long>(left.count() % 1'000'000);
  if (select(0, nullptr, &writable, &failed, &limit) <= 0) return false;
  if (FD_ISSET(sock, &failed)) return false;
  int error = 0;
  int size = sizeof error;
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
    return false;
  }
  return FD_ISSET(sock, &writable) && error == 0;
}

}  // namespace

std::string SocketAddress::text() const { return tcp_shared::text(*this); }

std::vector<SocketAddress> resolve_tcp(std::string_view host, std::uint16_t port) {
  if (!sockets_ready()) return {};
  return tcp_shared::resolve(host, port);
}

bool connect_and_close(const SocketAddress& address, std::chrono::milliseconds timeout) {
  if (!sockets_ready()) return false;
  const SOCKET sock = ::socket(address.family, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return false;
  bool connected = false;
  if (set_non_blocking(sock)) {
    const auto deadline = Clock::now() + timeout;
    const auto* target = reinterpret_cast<const sockaddr*>(address.storage.data());
    if (::connect(sock, target, static_cast<int>(address.length)) == 0) {
      connected = true;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
      connected = wait_connected(sock, deadline);
    }
  }
  closesocket(sock);
  return connected;
}

}  // namespace pirsel::platform
