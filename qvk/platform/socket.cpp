/*
 * Wraps IPv4 socket calls behind integer handles and plain success values. Failing system calls
 * pass through one helper that keeps errno per thread, which the descriptor-limit query reads
 * afterwards. New descriptors from open and accept go through the same conversion, so 0 can mean
 * failure. Connect and send-to resolve the host first, and waits run against a monotonic deadline
 * so that signals do not lengthen them.
 */
#include "qvk/platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace qvk::platform {

namespace {

// Kept apart from errno, which later calls may overwrite. A success does not reset it, so it is
// meaningful only right after a failure.
thread_local int t_last_error = 0;

int fd_of(SocketHandle handle) {
    return static_cast<int>(handle);
}

// Records errno for socket_last_error_is_descriptor_limit and passes the
// failure value through.
template <typename T> T failed(T value) {
    t_last_error = errno;
    return value;
}

// Descriptor 0 would read as "no socket": move it above the standard streams.
SocketHandle to_handle(int fd) {
    if (fd < 0) return failed<SocketHandle>(0);
    if (fd != 0) return static_cast<SocketHandle>(fd);
    // The lowest free descriptor from 3 upwards is taken. The flag has to be asked for again
    // because a duplicate does not inherit close-on-exec.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // The close below may change errno, and failed must record the error of the fcntl.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved < 0 ? failed<SocketHandle>(0) : static_cast<SocketHandle>(moved);
}

bool resolve_ipv4(const char* host, std::uint16_t port, sockaddr_in* out) {
    // An empty name would be looked up as the local host by some resolvers.
    if (host == nullptr || *host == '\0') return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* answer = nullptr;
    // With no service name given, the answer carries no usable port; it is filled in below in
    // network order.
    if (getaddrinfo(host, nullptr, &hints, &answer) != 0 || answer == nullptr) return false;
    bool found = false;
    for (const addrinfo* a = answer; a != nullptr; a = a->ai_next) {
        // The length check keeps the copy below from reading past a shorter address.
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
        std::memcpy(out, a->ai_addr, sizeof(sockaddr_in));
        out->sin_port = htons(port);
        found = true;
        break;
    }
    freeaddrinfo(answer);
    return found;
}

// Milliseconds on the monotonic clock, so a change of the wall clock neither shortens nor
// stretches a wait.
std::int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// poll that resumes after signals for the time left.
int poll_one(int fd, short events, int timeout_ms) {
    // The end time is fixed once: a 1000 ms wait interrupted after 400 ms polls again for about
    // 600, not for another 1000.
    const std::int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        pollfd p{fd, events, 0};
        const int left = static_cast<int>(deadline - now_ms());
        // A negative timeout would make poll wait without limit, so a deadline already passed
        // becomes an immediate check.
        const int r = ::poll(&p, 1, left < 0 ? 0 : left);
        if (r >= 0) return r;
        if (errno != EINTR) return failed(-1);
    }
}

// Bounds a blocking connect by making the socket non-blocking for the attempt, waiting for it to
// become writable and then putting the old flags back.
bool connect_blocking_with_timeout(int fd, const sockaddr_in& address) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return failed(false);
    const auto* a = reinterpret_cast<const sockaddr*>(&address);
    // A socket the caller made non-blocking gets no wait: a connection still in progress returns
    // false with EINPROGRESS recorded.
    if (flags & O_NONBLOCK) return ::connect(fd, a, sizeof address) == 0 || failed(false);
    if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return failed(false);
    bool ok = ::connect(fd, a, sizeof address) == 0;
    if (!ok && errno == EINPROGRESS) {
        const int ready = poll_one(fd, POLLOUT, SOCKET_CONNECT_TIMEOUT_MS);
        // Nothing ready means the time ran out. If poll itself failed, error stays 0 and the errno
        // left by poll is kept.
        int error = ready == 0 ? ETIMEDOUT : 0;
        socklen_t length = sizeof error;
        // Becoming writable only tells that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        ok = ready == 1 && error == 0;
        if (!ok && error != 0) errno = error;
    }
    // Recorded before the flags are restored, since that fcntl could overwrite errno.
    if (!ok) failed(false);
    fcntl(fd, F_SETFL, flags);
    return ok;
}

bool set_int_option(int fd, int level, int name) {
    const int on = 1;
    return setsockopt(fd, level, name, &on, sizeof on) == 0 || failed(false);
}

} // namespace

SocketHandle socket_open(SocketKind kind, SocketProtocol protocol) {
    // Both tables are indexed by the enum's value, so their order must follow the enumerators of
    // SocketKind and SocketProtocol.
    static constexpr int TYPES[] = {SOCK_STREAM, SOCK_RAW, SOCK_DGRAM};
    static constexpr int PROTOCOLS[] = {IPPROTO_TCP, IPPROTO_RAW, IPPROTO_UDP};
    const int type = TYPES[static_cast<int>(kind)] | SOCK_CLOEXEC;
    return to_handle(::socket(AF_INET, type, PROTOCOLS[static_cast<int>(protocol)]));
}

void socket_close(SocketHandle handle) {
    if (handle != 0) ::close(fd_of(handle));
}

bool socket_shutdown(SocketHandle handle) {
    return ::shutdown(fd_of(handle), SHUT_RDWR) == 0 || failed(false);
}

bool socket_bind_any(SocketHandle handle, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    return ::bind(fd_of(handle), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
           failed(false);
}

bool socket_listen(SocketHandle handle, int backlog) {
    return ::listen(fd_of(handle), backlog) == 0 || failed(false);
}

SocketHandle socket_accept(SocketHandle listening) {
    for (;;) {
        const int fd = ::accept4(fd_of(listening), nullptr, nullptr, SOCK_CLOEXEC);
        // An interrupted accept is tried again; other failures reach to_handle, which records
        // errno and returns 0.
        if (fd >= 0 || errno != EINTR) return to_handle(fd);
    }
}

bool socket_connect(SocketHandle handle, const char* host, std::uint16_t port) {
    sockaddr_in address{};
    if (!resolve_ipv4(host, port, &address)) return false;
    return connect_blocking_with_timeout(fd_of(handle), address);
}

int socket_send(SocketHandle handle, const void* data, int length) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a signal.
    // Fewer bytes than asked may be taken, so callers must look at the result.
    const ssize_t sent = ::send(fd_of(handle), data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    return sent < 0 ? failed(-1) : static_cast<int>(sent);
}

int socket_recv(SocketHandle handle, void* buffer, int size, bool peek) {
    // Peeked bytes stay queued, and the next receive returns them again.
    const ssize_t got = ::recv(fd_of(handle), buffer, static_cast<std::size_t>(size), peek ? MSG_PEEK : 0);
    return got < 0 ? failed(-1) : static_cast<int>(got);
}

int socket_send_to(SocketHandle handle, const char* host, std::uint16_t port, const void* data, int length) {
    sockaddr_in address{};
    if (!resolve_ipv4(host, port, &address)) return 0;
    const ssize_t sent = ::sendto(fd_of(handle), data, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent < 0 ? failed(-1) : static_cast<int>(sent);
}

int socket_recv_from(SocketHandle handle, void* buffer, int size, char* host, std::size_t host_size,
                     std::uint16_t* port) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(fd_of(handle), buffer, static_cast<std::size_t>(size), 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) return failed(-1);
    if (host != nullptr && host_size > 0) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        std::memset(host, 0, host_size);
        std::strncpy(host, text, host_size - 1);
    }
    if (port != nullptr) *port = ntohs(from.sin_port);
    return static_cast<int>(got);
}

bool socket_set_option(SocketHandle handle, SocketOptionKind option) {
    const int fd = fd_of(handle);
    switch (option) {
    case SocketOptionKind::reuse_address:
        return set_int_option(fd, SOL_SOCKET, SO_REUSEADDR);
    case SocketOptionKind::tcp_no_delay:
        return set_int_option(fd, IPPROTO_TCP, TCP_NODELAY);
    case SocketOptionKind::broadcast:
        return set_int_option(fd, SOL_SOCKET, SO_BROADCAST);
    case SocketOptionKind::non_blocking: {
        const int flags = fcntl(fd, F_GETFL);
        // The flag is added to those already set, and socket_connect later reads it to decide
        // whether to wait.
        return (flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) || failed(false);
    }
    }
    return false;
}

int socket_wait_readable(SocketHandle handle, int timeout_ms) {
    return poll_one(fd_of(handle), POLLIN, timeout_ms);
}

std::uint16_t socket_local_port(SocketHandle handle) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd_of(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0) return failed(0);
    // A socket that is not bound yet reports port 0, the same value as a failure.
    return address.sin_family == AF_INET ? ntohs(address.sin_port) : 0;
}

bool socket_peer_is_loopback(SocketHandle handle) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getpeername(fd_of(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0) return failed(false);
    // The address arrives in network order, while ipv4_is_loopback takes host order.
    return address.sin_family == AF_INET && ipv4_is_loopback(ntohl(address.sin_addr.s_addr));
}

bool ipv4_is_loopback(std::uint32_t address) {
    return (address >> 24) == 127;
}

bool socket_last_error_is_descriptor_limit() {
    // EMFILE is the process's limit, ENFILE the system's.
    return t_last_error == EMFILE || t_last_error == ENFILE;
}

} // namespace qvk::platform
