#pragma once
// IPv4 sockets on BSD sockets. A handle is the descriptor widened to 64 bits;
// 0 means "no socket", so a descriptor 0 is never handed out (it is moved
// above the standard streams). Every socket is close-on-exec, sends never
// raise SIGPIPE, and the process's signal dispositions are left alone.
#include "qvk/api.h"

#include <cstddef>
#include <cstdint>

namespace qvk::platform {

using SocketHandle = std::uint64_t;

enum class SocketKind { stream, raw, datagram };
enum class SocketProtocol { tcp, raw, udp };
enum class SocketOptionKind { reuse_address, tcp_no_delay, non_blocking, broadcast };

// How long a blocking connect waits for the peer before giving up, in ms.
inline constexpr int SOCKET_CONNECT_TIMEOUT_MS = 21000;

// 0 when the system refuses.
QVK_API SocketHandle socket_open(SocketKind kind, SocketProtocol protocol);
// Handle 0 is ignored.
QVK_API void socket_close(SocketHandle handle);
// Both directions; the descriptor stays open.
QVK_API bool socket_shutdown(SocketHandle handle);
// Every interface (INADDR_ANY); the port in host order.
QVK_API bool socket_bind_any(SocketHandle handle, std::uint16_t port);
QVK_API bool socket_listen(SocketHandle handle, int backlog);
// The accepted connection, or 0; the peer's address is not kept.
QVK_API SocketHandle socket_accept(SocketHandle listening);
// Resolves the host (IPv4 only) and connects to the first address. A blocking
// socket waits at most SOCKET_CONNECT_TIMEOUT_MS; a non-blocking one answers
// at once.
QVK_API bool socket_connect(SocketHandle handle, const char* host, std::uint16_t port);
// send/recv results: bytes moved, 0 when the peer closed (recv), -1 on error.
QVK_API int socket_send(SocketHandle handle, const void* data, int length);
QVK_API int socket_recv(SocketHandle handle, void* buffer, int size, bool peek);
// 0 and nothing sent when the host does not resolve.
QVK_API int socket_send_to(SocketHandle handle, const char* host, std::uint16_t port, const void* data,
                           int length);
// The sender's dotted address (cut to host_size - 1 characters) and port are
// written when the pointers are given.
QVK_API int socket_recv_from(SocketHandle handle, void* buffer, int size, char* host, std::size_t host_size,
                             std::uint16_t* port);
QVK_API bool socket_set_option(SocketHandle handle, SocketOptionKind option);

// 1 when data, a close or an error is waiting, 0 after timeout_ms, -1 on error.
QVK_API int socket_wait_readable(SocketHandle handle, int timeout_ms);
// The bound port in host order, 0 when unknown.
QVK_API std::uint16_t socket_local_port(SocketHandle handle);
// True when the connected peer's IPv4 address is in 127.0.0.0/8.
QVK_API bool socket_peer_is_loopback(SocketHandle handle);
// The address in host byte order.
QVK_API bool ipv4_is_loopback(std::uint32_t address);
// Whether the last failed socket call of this thread ran out of descriptors
// (the process's or the system's limit).
QVK_API bool socket_last_error_is_descriptor_limit();

} // namespace qvk::platform
