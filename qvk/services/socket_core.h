#pragma once
// TCP and UDP over IPv4 for the host's scripts, one call of the socket layer
// per operation. Sockets are heap records that the core creates and
// kill_socket frees; nothing tracks them. The core keeps no error code: each
// operation logs its outcome and answers a plain result.
#include "qvk/api.h"

#include <cstdint>

namespace qvk {

// Fixed underlying types: any value a script passes is stored as given.
enum SOCKET_TYPE : std::int32_t {
    SOCKET_TYPE_STREAM = 1,
    SOCKET_TYPE_RAW = 2,
    SOCKET_TYPE_DATAGRAM = 3,
};

enum SOCKET_PROTOCOL : std::int32_t {
    SOCKET_PROTOCOL_TCP = 1,
    SOCKET_PROTOCOL_RAW = 2,
    SOCKET_PROTOCOL_UDP = 3,
};

enum SOCKET_OPTION : std::int32_t {
    SOCKET_OPTION_REUSEADDR = 1,
    SOCKET_OPTION_TCPNODELAY = 2,
    SOCKET_OPTION_NONBLOCKING = 3,
    SOCKET_OPTION_BROADCAST = 4,
};

inline constexpr int SOCKADDR_HOST_CHARS = 128;

struct SockAddr {
    std::uint16_t port = 0; // host byte order
    std::int32_t reserved = 0;
    char host[SOCKADDR_HOST_CHARS] = {};
};

struct Socket {
    std::uint64_t handle = 0; // 0: none
    SOCKET_TYPE type = SOCKET_TYPE_STREAM;
    SOCKET_PROTOCOL protocol = SOCKET_PROTOCOL_TCP;
    SockAddr local_address = {0, 0, "localhost"};
    SockAddr peer_address = {};
};

class QVK_API SocketCore {
public:
    SocketCore() = default;
    // Operations that use others call them through these slots, so an
    // override changes them too; keep the order.
    virtual ~SocketCore();
    virtual bool start();
    virtual bool stop();
    virtual Socket* create_socket(SOCKET_TYPE type, SOCKET_PROTOCOL protocol);
    virtual bool close_socket(Socket* socket);
    virtual bool shutdown_socket(Socket* socket);
    virtual bool kill_socket(Socket* socket);
    virtual bool bind_socket(Socket* socket, SockAddr* address);
    virtual bool listen_socket(Socket* socket, int backlog);
    virtual Socket* create_tcp_server_socket(std::uint16_t port);
    virtual Socket* create_udp_server_socket(std::uint16_t port);
    virtual Socket* accept_connection(Socket* listening);
    virtual bool connect_socket(Socket* socket, SockAddr* address);
    virtual bool connect_socket(Socket* socket, const char* host, std::uint16_t port);
    virtual bool close_connection(Socket* socket);
    virtual int send_socket(Socket* socket, unsigned char* data, int length);
    virtual int receive_socket_get_data_len(Socket* socket);
    virtual int receive_socket(Socket* socket, unsigned char* buffer, int size);
    virtual int send_udp(Socket* socket, const char* host, std::uint16_t port, unsigned char* data,
                         int length);
    virtual int receive_udp(Socket* socket, SockAddr* from, unsigned char* buffer, int size);
    virtual void set_socket_option(Socket* socket, SOCKET_OPTION option);

    SocketCore(const SocketCore&) = delete;
    SocketCore& operator=(const SocketCore&) = delete;

private:
    bool started_ = false;
};

} // namespace qvk
