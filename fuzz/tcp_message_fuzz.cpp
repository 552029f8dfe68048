// libFuzzer target for the TCP server (qvk/services/tcp_server): each input
// is one client's bytes, sent over a loopback connection that is then closed,
// to the inline loop of TcpServer::run, whose client procedure answers with
// what it was given. The stop text ends the loop; it is started again.
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include "qvk/services/socket_core.h"
#include "qvk/services/tcp_server.h"

namespace {

std::atomic<std::uint16_t> g_port{0};

void answer(qvk::SocketCore* core, qvk::Socket* client, unsigned char* data, int length, void*) {
    // Data ends in the zero counted by length.
    if (length < 1 || data[length - 1] != 0) __builtin_trap();
    core->send_socket(client, data, length);
}

std::uint16_t free_port() {
    qvk::SocketCore core;
    qvk::Socket* probe = core.create_tcp_server_socket(0);
    const std::uint16_t port = probe ? probe->local_address.port : 0;
    core.kill_socket(probe);
    return port;
}

void serve_forever() {
    static qvk::TcpServer server;
    server.set_client_proc(&answer, nullptr);
    const std::uint16_t port = free_port();
    for (;;) {
        g_port = port;
        server.run(port);
    }
}

qvk::Socket* connect_with_retries(qvk::SocketCore& core) {
    // Between a stop text and the loop's restart nobody listens.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        qvk::Socket* client = core.create_socket(qvk::SOCKET_TYPE_STREAM, qvk::SOCKET_PROTOCOL_TCP);
        if (client != nullptr && core.connect_socket(client, "127.0.0.1", g_port.load())) return client;
        core.kill_socket(client);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::thread(serve_forever).detach();
    while (g_port.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qvk::SocketCore core;
    static bool started = core.start();
    if (!started) return 0;
    qvk::Socket* client = connect_with_retries(core);
    // The loop reads what has arrived when the bytes are readable: the whole
    // input goes out before the close, as one client's message.
    std::size_t sent = 0;
    while (sent < size) {
        const int n =
            core.send_socket(client, const_cast<unsigned char*>(data + sent), static_cast<int>(size - sent));
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // Only the sending side closes: the server closes its own when it is
    // done with the message, so each input is served before the next.
    ::shutdown(static_cast<int>(client->handle), SHUT_WR);
    unsigned char answer_bytes[4096];
    while (core.receive_socket(client, answer_bytes, sizeof answer_bytes) > 0) {
    }
    core.kill_socket(client);
    return 0;
}
