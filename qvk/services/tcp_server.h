#pragma once
// A small TCP server for the host's scripts: one port on every IPv4
// interface, its accept loop on the thread that calls run or run_v2, each
// connection served on that thread or on a client thread of its own (at most
// TCP_SERVER_MAX_CLIENT_THREADS at once). send_stop_message ends the loop
// from another thread.
#include "qvk/api.h"
#include "qvk/services/socket_core.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace qvk {

inline constexpr int TCP_SERVER_MAX_CLIENT_THREADS = 128;
inline constexpr int TCP_SERVER_STOP_TEXT_CHARS = 128;

class TcpServer;
struct TcpServerClientThreadParams;

// Data is the received bytes with a terminating zero; length counts the zero.
using TcpServerClientProc = void (*)(SocketCore* core, Socket* client, unsigned char* data, int length,
                                     void* user_data);
// Does all reading and writing on the client socket itself.
using TcpServerClientProcV2 = void (*)(SocketCore* core, Socket* client, TcpServerClientThreadParams* params,
                                       void* user_data);

// The block handed to one client thread. The client procedure must neither
// close nor kill the socket: the server does that when it returns.
struct TcpServerClientThreadParams {
    TcpServer* server = nullptr;
    SocketCore* socket_core = nullptr;
    Socket* server_socket = nullptr;
    std::uint16_t port = 0;
    std::uint8_t flag = 0;
    std::int32_t reserved = 0;
    std::thread thread;
    Socket* socket = nullptr; // null once the client is done
    TcpServerClientProc client_proc = nullptr;
    TcpServerClientProcV2 client_proc_v2 = nullptr;
    void* user_data = nullptr;
    std::int32_t data_length = 0;
    unsigned char* data = nullptr;
    // Set by the client thread as its last step, so the loop can join it
    // without waiting and reuse the slot.
    std::atomic<bool> done{false};
};

class QVK_API TcpServer {
public:
    TcpServer();
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    bool init();
    // 1 when a stop message ended the loop, 0 when its start failed or the
    // stop flag ended it.
    int run(std::uint16_t port);
    int run_v2(std::uint16_t port);
    bool send_stop_message();
    bool stop();
    bool cleanup_client_threads();

    void set_stop_message(const char* text);
    const char* get_stop_message() const { return stop_text_; }
    int getid() const { return id_; }
    bool is_running() const { return running_.load(); }
    void set_client_proc(TcpServerClientProc proc, void* user_data);
    void set_client_proc_v2(TcpServerClientProcV2 proc, void* user_data);
    void threaded_client_callback(bool threaded);

private:
    bool start_loop(std::uint16_t port);
    int end_loop(int result);
    Socket* accept_client();
    int serve_first_generation(Socket* client);
    bool is_stop_message(Socket* client, const unsigned char* data) const;
    void hand_to_client_thread(Socket* client, unsigned char* data, int length, bool second_generation);
    void reclaim_ended_client_threads();
    void refuse(Socket* client, unsigned char* data);
    void kill_server_socket();
    void client_thread_main(TcpServerClientThreadParams* params);
    Socket* take_client_socket(TcpServerClientThreadParams* params);

    TcpServerClientThreadParams* client_threads_[TCP_SERVER_MAX_CLIENT_THREADS] = {};
    SocketCore* socket_core_ = nullptr;
    Socket* server_socket_ = nullptr;
    int id_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    char stop_text_[TCP_SERVER_STOP_TEXT_CHARS] = {};
    std::uint64_t stop_text_length_ = 0;
    TcpServerClientProc client_proc_ = nullptr;
    TcpServerClientProcV2 client_proc_v2_ = nullptr;
    void* user_data_ = nullptr;
    bool threaded_ = false;
    // A spare buffer the server owns and frees; no operation fills it yet.
    unsigned char* buffer_ = nullptr;
    [[maybe_unused]] std::uint64_t buffer_size_ = 0;
    bool descriptor_limit_logged_ = false;
    // Guards the client-thread table, the sockets of its blocks and the
    // server socket pointer: send_stop_message reads them from another thread
    // while the loop and the client threads change them.
    mutable std::mutex lock_;
};

} // namespace qvk
