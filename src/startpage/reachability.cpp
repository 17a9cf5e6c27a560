#include "startpage/reachability.hpp"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace pirsel::startpage {
namespace {

using Clock = std::chrono::steady_clock;

static_assert(sizeof(sockaddr_storage) <= sizeof(SocketAddress{}.storage),
              "SocketAddress must hold any socket address");

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket no_socket = INVALID_SOCKET;

// Windows Sockets must be started once per process before the first call;
// a function-local static makes that happen exactly once even when several
// checks start together. The library stays started until the process ends.
bool sockets_ready() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

void close_socket(Socket sock) { closesocket(sock); }

bool set_non_blocking(Socket sock) {
  u_long on = 1;
  return ioctlsocket(sock, FIONBIO, &on) == 0;
}

bool connect_in_progress() { return WSAGetLastError() == WSAEWOULDBLOCK; }

Socket open_socket(int family) { return ::socket(family, SOCK_STREAM, IPPROTO_TCP); }

// Waits until a pending connect ends or the deadline passes. select() is
// used rather than WSAPoll, which on older Windows versions never reports a
// refused connect and would turn every refusal into a full timeout. A failed
// connect shows up in the exception set.
bool wait_connected(Socket sock, Clock::time_point deadline) {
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
#else
using Socket = int;
constexpr Socket no_socket = -1;

bool sockets_ready() { return true; }

void close_socket(Socket sock) { ::close(sock); }

bool set_non_blocking(Socket sock) {
  const int flags = ::fcntl(sock, F_GETFL, 0);
  return flags >= 0 && ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool connect_in_progress() { return errno == EINPROGRESS; }

// The socket must not leak into a program that another thread starts while
// the connect is pending.
Socket open_socket(int family) {
#ifdef SOCK_CLOEXEC
  return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
#else
  const Socket sock = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
  if (sock >= 0) ::fcntl(sock, F_SETFD, FD_CLOEXEC);
  return sock;
#endif
}

// Waits until a pending connect ends or the deadline passes. A signal that
// interrupts the wait does not shorten or lengthen it.
bool wait_connected(Socket sock, Clock::time_point deadline) {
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
#endif

// One connection attempt with its own deadline; the socket is closed on
// every path, and nothing is ever written to it.
bool connect_one(const SocketAddress& address, std::chrono::milliseconds timeout) {
  const Socket sock = open_socket(address.family);
  if (sock == no_socket) return false;
  bool connected = false;
  if (set_non_blocking(sock)) {
    const auto deadline = Clock::now() + timeout;
    const auto* target = reinterpret_cast<const sockaddr*>(address.storage.data());
    const int length = static_cast<int>(address.length);
    if (::connect(sock, target, length) == 0) {
      connected = true;
    } else if (connect_in_progress()) {
      connected = wait_connected(sock, deadline);
    }
  }
  close_socket(sock);
  return connected;
}

// Runs getaddrinfo with the given flags and copies the answers in order.
std::vector<SocketAddress> lookup(const std::string& host, const std::string& service, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::vector<SocketAddress> addresses;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr == nullptr || entry->ai_addrlen == 0 ||
        static_cast<std::size_t>(entry->ai_addrlen) > SocketAddress{}.storage.size()) {
      continue;
    }
    SocketAddress address;
    std::memcpy(address.storage.data(), entry->ai_addr, entry->ai_addrlen);
    address.length = static_cast<std::size_t>(entry->ai_addrlen);
    address.family = entry->ai_family;
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  return addresses;
}

}  // namespace

std::string SocketAddress::text() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  const auto* base = storage.data();
  const void* raw = nullptr;
  if (family == AF_INET) {
    raw = &reinterpret_cast<const sockaddr_in*>(base)->sin_addr;
  } else if (family == AF_INET6) {
    raw = &reinterpret_cast<const sockaddr_in6*>(base)->sin6_addr;
  }
  if (raw == nullptr || ::inet_ntop(family, raw, buffer, sizeof buffer) == nullptr) return {};
  return buffer;
}

std::vector<SocketAddress> resolve(std::string_view host, std::uint16_t port) {
  if (!sockets_ready() || host.empty()) return {};
  // getaddrinfo reads a C string; a name with an embedded NUL is no name.
  if (host.find('\0') != std::string_view::npos) return {};
  const std::string name(host);
  const std::string service = std::to_string(port);
  // A literal address is taken as it is; only a name goes to the resolver.
  auto literal = lookup(name, service, AI_NUMERICHOST);
  if (!literal.empty()) return literal;
  return lookup(name, service, 0);
}

bool try_connect(std::span<const SocketAddress> addresses, std::chrono::milliseconds timeout) {
  if (!sockets_ready()) return false;
  return std::any_of(addresses.begin(), addresses.end(),
                     [timeout](const SocketAddress& address) { return connect_one(address, timeout); });
}

bool reachable(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout) {
  return try_connect(resolve(host, port), timeout);
}

}  // namespace pirsel::startpage
