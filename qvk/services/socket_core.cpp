/*
 * Wraps the platform socket calls in Socket objects that carry the handle, type, protocol and
 * bound port, and logs how most calls went. A server goes through create, bind, listen and accept,
 * a client through create and connect. Handle 0 means no socket, and closing stores it, so a
 * Socket can outlive its descriptor. Created and accepted Sockets belong to the caller, who frees
 * them with kill_socket. Apart from stop, no operation here looks at the started flag.
 */
#include "qvk/services/socket_core.h"

#include "qvk/core/log_mgr.h"
#include "qvk/platform/socket.h"

#include <cstring>

namespace qvk {

namespace {

constexpr int PEEK_BYTES = 1023;
constexpr int SERVER_BACKLOG = 10;

// Any value other than raw and datagram becomes a stream, so an unknown type does not fail here.
platform::SocketKind kind_of(SOCKET_TYPE type) {
    switch (type) {
    case SOCKET_TYPE_RAW:
        return platform::SocketKind::raw;
    case SOCKET_TYPE_DATAGRAM:
        return platform::SocketKind::datagram;
    default:
        return platform::SocketKind::stream;
    }
}

// The fallback is TCP, which pairs with the stream fallback of kind_of.
platform::SocketProtocol protocol_of(SOCKET_PROTOCOL protocol) {
    switch (protocol) {
    case SOCKET_PROTOCOL_RAW:
        return platform::SocketProtocol::raw;
    case SOCKET_PROTOCOL_UDP:
        return platform::SocketProtocol::udp;
    default:
        return platform::SocketProtocol::tcp;
    }
}

// name is used only in log lines; error_level chooses whether a failure to set the option is
// logged as an error or as debug output.
struct OptionRow {
    SOCKET_OPTION option;
    platform::SocketOptionKind kind;
    const char* name;
    bool error_level;
};

// An option needs a row here to be settable: one without a row is reported as unknown and no
// platform call is made.
constexpr OptionRow OPTIONS[] = {
    {SOCKET_OPTION_REUSEADDR, platform::SocketOptionKind::reuse_address, "SOCKET_OPTION_REUSEADDR", false},
    {SOCKET_OPTION_TCPNODELAY, platform::SocketOptionKind::tcp_no_delay, "SOCKET_OPTION_TCPNODELAY", false},
    {SOCKET_OPTION_NONBLOCKING, platform::SocketOptionKind::non_blocking, "SOCKET_OPTION_NONBLOCKING", false},
    {SOCKET_OPTION_BROADCAST, platform::SocketOptionKind::broadcast, "SOCKET_OPTION_BROADCAST", true},
};

// Handles are descriptors, which the log lines print as ints.
int handle_text(const Socket* socket) {
    return static_cast<int>(socket->handle);
}

} // namespace

// Sockets are not tracked, so those still open stay open and remain the caller's to kill.
SocketCore::~SocketCore() {
    started_ = false;
}

// BSD sockets need no start: the flag only records that this object was
// started, as callers test it.
bool SocketCore::start() {
    started_ = true;
    return true;
}

// False when not started, so a second stop in a row fails. Open sockets are not touched.
bool SocketCore::stop() {
    if (!started_) return false;
    started_ = false;
    return true;
}

// The handle is opened before the Socket is allocated, so a failed open leaves nothing to free.
// The Socket records the type and protocol as requested, even where the mapping fell back to
// stream or TCP.
Socket* SocketCore::create_socket(SOCKET_TYPE type, SOCKET_PROTOCOL protocol) {
    const platform::SocketHandle handle = platform::socket_open(kind_of(type), protocol_of(protocol));
    if (handle == 0) {
        LogMgr::get().tracef_error("QVK::SocketCore::create_socket() - socket creation failed.");
        return nullptr;
    }
    auto* socket = new Socket();
    socket->handle = handle;
    socket->type = type;
    socket->protocol = protocol;
    LogMgr::get().tracef_debug("QVK::SocketCore::create_socket() - socket %d: creation ok.",
                               handle_text(socket));
    return socket;
}

// The Socket stays allocated. Its handle is zeroed because the system may give the same descriptor
// number to another socket, which a later call through this object must not reach. True also when
// it was already closed.
bool SocketCore::close_socket(Socket* socket) {
    if (socket == nullptr) return false;
    platform::socket_close(socket->handle);
    socket->handle = 0;
    return true;
}

bool SocketCore::shutdown_socket(Socket* socket) {
    if (socket == nullptr || socket->handle == 0) return false;
    platform::socket_shutdown(socket->handle);
    return true;
}

// Shutdown has to come before close: close_socket zeroes the handle, and shutdown_socket returns
// early on 0. The pointer is invalid afterwards, so the caller must drop every copy of it.
bool SocketCore::kill_socket(Socket* socket) {
    if (socket == nullptr) return false;
    shutdown_socket(socket);
    close_socket(socket);
    socket->handle = 0;
    delete socket;
    return true;
}

// Only the port of the address is used; its host is ignored.
bool SocketCore::bind_socket(Socket* socket, SockAddr* address) {
    if (socket == nullptr || address == nullptr) return false;
    if (!platform::socket_bind_any(socket->handle, address->port)) {
        LogMgr::get().tracef_error("QVK::SocketCore::bind_socket() - bind socket %d to port %d failed.",
                                   handle_text(socket), address->port);
        return false;
    }
    // Port 0 asks the system for a free port; the one it chose is what
    // callers connect to.
    std::uint16_t port = address->port;
    if (port == 0) port = platform::socket_local_port(socket->handle);
    // Log lines and callers read the port from here, so it holds the real one: a request for 0
    // that is given 40000 stores 40000, while the caller's address keeps its 0.
    socket->local_address.port = port;
    LogMgr::get().tracef_debug("QVK::SocketCore::bind_socket() - bind socket %d to port %d ok.",
                               handle_text(socket), port);
    return true;
}

// The port in the log lines is the one bind_socket stored, so binding comes first.
bool SocketCore::listen_socket(Socket* socket, int backlog) {
    if (socket == nullptr) return false;
    if (!platform::socket_listen(socket->handle, backlog)) {
        LogMgr::get().tracef_error("QVK::SocketCore::listen_socket() - listen on port %d failed.",
                                   socket->local_address.port);
        return false;
    }
    LogMgr::get().tracef_debug("QVK::SocketCore::listen_socket() - listen on port %d ok.",
                               socket->local_address.port);
    return true;
}

Socket* SocketCore::create_tcp_server_socket(std::uint16_t port) {
    Socket* socket = create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
    if (socket != nullptr) {
        // Address reuse affects the bind itself, so it must be set before it; otherwise a
        // restarted server can be refused its port while old connections linger. A failure here is
        // only logged and the bind is still tried.
        set_socket_option(socket, SOCKET_OPTION_REUSEADDR);
        SockAddr address;
        address.port = port;
        if (bind_socket(socket, &address) && listen_socket(socket, SERVER_BACKLOG)) {
            LogMgr::get().tracef_debug(
                "QVK::SocketCore::create_tcp_server_socket() - listening on port %d ok.",
                socket->local_address.port);
            return socket;
        }
        // Reached when bind or listen failed. Killing the socket closes the descriptor and frees
        // the object, so the nullptr result leaves nothing behind. A failed creation skips this
        // and shares the error line below.
        kill_socket(socket);
    }
    LogMgr::get().tracef_error(
        "QVK::SocketCore::create_tcp_server_socket() - create server socket on port [%d] failed.", port);
    return nullptr;
}

// UDP has no listen or accept step: once bound, the socket can be used with receive_udp. A failed
// bind kills the socket before nullptr is returned.
Socket* SocketCore::create_udp_server_socket(std::uint16_t port) {
    Socket* socket = create_socket(SOCKET_TYPE_DATAGRAM, SOCKET_PROTOCOL_UDP);
    if (socket != nullptr) {
        SockAddr address;
        address.port = port;
        if (bind_socket(socket, &address)) {
            LogMgr::get().tracef_debug(
                "QVK::SocketCore::create_udp_server_socket() - bind server socket [%d] to port [%d] ok.",
                handle_text(socket), socket->local_address.port);
            return socket;
        }
        kill_socket(socket);
    }
    LogMgr::get().tracef_error(
        "QVK::SocketCore::create_udp_server_socket() - create server socket on port [%d] failed.", port);
    return nullptr;
}

// The new Socket is separate from the listening one, which stays open for further accepts, and
// each has to be killed on its own. Type and protocol are taken over from the listener; the local
// port is not, which is why the log line reads it from the listener.
Socket* SocketCore::accept_connection(Socket* listening) {
    if (listening == nullptr) return nullptr;
    const platform::SocketHandle handle = platform::socket_accept(listening->handle);
    if (handle == 0) {
        LogMgr::get().tracef_error(
            "QVK::SocketCore::accept_connection() - accept client on port [%d] failed.",
            listening->local_address.port);
        return nullptr;
    }
    auto* socket = new Socket();
    socket->handle = handle;
    socket->type = listening->type;
    socket->protocol = listening->protocol;
    LogMgr::get().tracef_debug(
        "QVK::SocketCore::accept_connection() - accept client socket %d on port %d ok.", handle_text(socket),
        listening->local_address.port);
    return socket;
}

bool SocketCore::connect_socket(Socket* socket, SockAddr* address) {
    if (socket == nullptr || address == nullptr) return false;
    return connect_socket(socket, address->host, address->port);
}

// A failed connect leaves the Socket open and owned by the caller, who still has to kill it.
bool SocketCore::connect_socket(Socket* socket, const char* host, std::uint16_t port) {
    if (socket == nullptr || host == nullptr) return false;
    if (!platform::socket_connect(socket->handle, host, port)) {
        LogMgr::get().tracef_error(
            "QVK::SocketCore::connect_socket() - socket connection to server %s on port %d failed.", host,
            port);
        return false;
    }
    LogMgr::get().tracef_debug(
        "QVK::SocketCore::connect_socket() - socket connection to server %s on port %d ok.", host, port);
    return true;
}

// Like close_socket, but logged. The line is written first because the handle is zeroed
// afterwards. The Socket is not freed; kill_socket still has to do that.
bool SocketCore::close_connection(Socket* socket) {
    if (socket == nullptr) return false;
    LogMgr::get().tracef_debug("QVK::SocketCore::close_connection() - socket %d closed ok.",
                               handle_text(socket));
    // Handle 0 is "none"; closing descriptor 0 would close the host's stdin.
    platform::socket_close(socket->handle);
    socket->handle = 0;
    return true;
}

// The platform's result is passed on unchanged, so callers should compare it with length. Rejected
// arguments give 0.
int SocketCore::send_socket(Socket* socket, unsigned char* data, int length) {
    if (socket == nullptr || data == nullptr || length <= 0) return 0;
    return platform::socket_send(socket->handle, data, length);
}

// Peeking leaves the bytes queued, so a following receive_socket can still read them. The answer
// is capped by the local buffer: with 5000 bytes waiting it is at most 1023, so a result of 1023
// means that many or more.
int SocketCore::receive_socket_get_data_len(Socket* socket) {
    if (socket == nullptr) return 0;
    unsigned char peeked[PEEK_BYTES + 1] = {};
    return platform::socket_recv(socket->handle, peeked, PEEK_BYTES, true);
}

int SocketCore::receive_socket(Socket* socket, unsigned char* buffer, int size) {
    if (socket == nullptr || buffer == nullptr || size <= 0) return 0;
    const int received = platform::socket_recv(socket->handle, buffer, size, false);
    // Zero and negative results skip the log: printf takes a negative precision as none given, and
    // %.*s would then read on until it met a zero byte.
    if (received > 0) {
        // The bytes carry no terminating zero of their own.
        LogMgr::get().tracef_debug(
            "QVK::SocketCore::receive_socket() - received %d bytes on socket %d - buffer: %.*s", received,
            handle_text(socket), received, reinterpret_cast<const char*>(buffer));
    }
    return received;
}

// The destination is given with each call, so no connect_socket is needed. The result is logged
// and returned as it comes, whether or not the send worked.
int SocketCore::send_udp(Socket* socket, const char* host, std::uint16_t port, unsigned char* data,
                         int length) {
    if (socket == nullptr || host == nullptr || data == nullptr || length <= 0) return 0;
    const int sent = platform::socket_send_to(socket->handle, host, port, data, length);
    LogMgr::get().tracef_debug("QVK::SocketCore::send_udp() - sent %d bytes on socket %d.", sent,
                               handle_text(socket));
    return sent;
}

// Pass a null from when the sender does not matter. The buffer gets no terminating zero here, so
// the returned count is its only length.
int SocketCore::receive_udp(Socket* socket, SockAddr* from, unsigned char* buffer, int size) {
    if (socket == nullptr || buffer == nullptr || size <= 0) return 0;
    if (from == nullptr) {
        const int received = platform::socket_recv_from(socket->handle, buffer, size, nullptr, 0, nullptr);
        LogMgr::get().tracef_debug("QVK::SocketCore::receive_udp() - socket %d - received %d bytes.",
                                   handle_text(socket), received);
        return received;
    }
    // Cleared first so that a SockAddr reused between calls does not show the previous sender's
    // host when nothing is received, and so that the %s below finds an empty string.
    std::memset(from->host, 0, sizeof from->host);
    const int received =
        platform::socket_recv_from(socket->handle, buffer, size, from->host, sizeof from->host, &from->port);
    LogMgr::get().tracef_debug("QVK::SocketCore::receive_udp() - socket %d - received %d bytes from %s.",
                               handle_text(socket), received, from->host);
    return received;
}

// Nothing is returned, so a failure shows only in the log. No value can be passed either: the call
// names an option and the platform applies it.
void SocketCore::set_socket_option(Socket* socket, SOCKET_OPTION option) {
    if (socket == nullptr) return;
    for (const OptionRow& row : OPTIONS) {
        if (row.option != option) continue;
        if (platform::socket_set_option(socket->handle, row.kind)) return;
        const char* format =
            "QVK::SocketCore::set_socket_option() - socket %d - unable to set socket option %s.";
        if (row.error_level)
            LogMgr::get().tracef_error(format, handle_text(socket), row.name);
        else
            LogMgr::get().tracef_debug(format, handle_text(socket), row.name);
        return;
    }
    // Reached only when no row matched, since a matching row returns whether or not the platform
    // accepted it.
    LogMgr::get().tracef_error("QVK::SocketCore::set_socket_option() - socket %d - unknown option (%d).",
                               handle_text(socket), static_cast<int>(option));
}

} // namespace qvk
