#pragma once
// Loopback helpers shared by the socket and TCP server tests: a free port, a
// server loop on a thread of its own, and a few client moves.
#include "qvk/services/socket_core.h"
#include "qvk/services/tcp_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace qvk::test {

// The system's choice for a listening socket, released again; the server
// binds it with SO_REUSEADDR.
inline std::uint16_t free_port() {
    SocketCore core;
    Socket* probe = core.create_tcp_server_socket(0);
    const std::uint16_t port = probe ? probe->local_address.port : 0;
    core.kill_socket(probe);
    return port;
}

inline bool wait_until(const auto& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs run or run_v2 on a thread; the result is read after join.
class ServerThread {
public:
    ServerThread(TcpServer& server, bool second_generation)
        : port_(free_port()), thread_([this, &server, second_generation] {
              result_ = second_generation ? server.run_v2(port_) : server.run(port_);
          }) {
        EXPECT_TRUE(wait_until([&] { return server.is_running(); })) << "the loop never started";
    }
    ~ServerThread() {
        if (thread_.joinable()) thread_.join();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    std::uint16_t port() const { return port_; }
    int join() {
        thread_.join();
        return result_;
    }

private:
    std::uint16_t port_;
    int result_ = -1;
    std::thread thread_;
};

// A connected client socket, or null.
inline Socket* connect_client(SocketCore& core, std::uint16_t port) {
    Socket* client = core.create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
    if (client != nullptr && !core.connect_socket(client, "127.0.0.1", port)) {
        core.kill_socket(client);
        return nullptr;
    }
    return client;
}

inline int send_text(SocketCore& core, Socket* socket, const std::string& text) {
    return core.send_socket(socket, reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                            static_cast<int>(text.size()));
}

// Reads until the peer closes; the bytes received.
inline std::string read_to_end(SocketCore& core, Socket* socket) {
    std::string all;
    unsigned char buffer[4096];
    for (;;) {
        const int n = core.receive_socket(socket, buffer, sizeof buffer);
        if (n <= 0) return all;
        all.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
    }
}

} // namespace qvk::test
