#include "qvk/services/tcp_server.h"

#include "qvk/core/id_generator.h"
#include "qvk/core/log_mgr.h"
#include "qvk/platform/clock.h"
#include "qvk/platform/socket.h"

#include <cstring>
#include <system_error>

namespace qvk {

namespace {

const char* const DEFAULT_STOP_TEXT = "STOP_QVK_TCP_SERVER";
// A client that connects and stays silent would hold the inline loop for
// good; after this wait it is closed like one that sent nothing.
constexpr int FIRST_BYTES_WAIT_MS = 2000;
// A failed accept (out of descriptors above all) is retried after this
// pause instead of at once, so the loop does not spin.
constexpr int ACCEPT_RETRY_WAIT_MS = 10;
// The most that run takes of a connection's first message.
constexpr int FIRST_MESSAGE_BYTES = 1023;

} // namespace

TcpServer::TcpServer() : id_(GenId()) {
    std::strncpy(stop_text_, DEFAULT_STOP_TEXT, TCP_SERVER_STOP_TEXT_CHARS - 1);
    stop_text_length_ = std::strlen(stop_text_);
}

// Client threads still running would end the process when their handles go.
TcpServer::~TcpServer() {
    cleanup_client_threads();
    delete[] buffer_;
    delete socket_core_;
}

// --- set-up -------------------------------------------------------------------

bool TcpServer::init() {
    std::lock_guard<std::mutex> guard(lock_);
    if (socket_core_ == nullptr) socket_core_ = new SocketCore();
    if (socket_core_->start()) return true;
    LogMgr::get().tracef_error("QVK::TcpServer::run() - unable to start the socket core.");
    return false;
}

void TcpServer::set_stop_message(const char* text) {
    if (text == nullptr) return;
    std::memset(stop_text_, 0, sizeof stop_text_);
    std::strncpy(stop_text_, text, TCP_SERVER_STOP_TEXT_CHARS - 1);
    stop_text_length_ = std::strlen(stop_text_);
    LogMgr::get().tracef_debug("QVK::TcpServer::set_stop_message() - new stop message: %s - length=%d.",
                               stop_text_, static_cast<int>(stop_text_length_));
}

void TcpServer::set_client_proc(TcpServerClientProc proc, void* user_data) {
    client_proc_ = proc;
    user_data_ = user_data;
}

void TcpServer::set_client_proc_v2(TcpServerClientProcV2 proc, void* user_data) {
    client_proc_v2_ = proc;
    user_data_ = user_data;
}

void TcpServer::threaded_client_callback(bool threaded) {
    threaded_ = threaded;
}

// --- accept loops ----------------------------------------------------------------

bool TcpServer::start_loop(std::uint16_t port) {
    running_ = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (socket_core_ == nullptr) {
            socket_core_ = new SocketCore();
            if (!socket_core_->start()) {
                LogMgr::get().tracef_error("QVK::TcpServer::run() - unable to start the socket core.");
                return false;
            }
        }
    }
    Socket* listening = socket_core_->create_tcp_server_socket(port);
    if (listening == nullptr) {
        LogMgr::get().tracef_error("QVK::TcpServer::run() - unable to create a TCP socket.");
        return false;
    }
    // Cleared before the socket is published, so a stop message sent as
    // soon as the port is open is not lost.
    stop_ = false;
    descriptor_limit_logged_ = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        server_socket_ = listening;
    }
    running_ = true;
    return true;
}

int TcpServer::end_loop(int result) {
    kill_server_socket();
    running_ = false;
    return result;
}

void TcpServer::kill_server_socket() {
    Socket* listening = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        listening = server_socket_;
        server_socket_ = nullptr;
    }
    socket_core_->kill_socket(listening);
}

Socket* TcpServer::accept_client() {
    Socket* client = socket_core_->accept_connection(server_socket_);
    if (client != nullptr) {
        descriptor_limit_logged_ = false;
        return client;
    }
    if (platform::socket_last_error_is_descriptor_limit() && !descriptor_limit_logged_) {
        LogMgr::get().tracef_error(
            "QVK::TcpServer::run() - out of file descriptors: accepting again every %d ms.",
            ACCEPT_RETRY_WAIT_MS);
        descriptor_limit_logged_ = true;
    }
    platform::sleep_ms(ACCEPT_RETRY_WAIT_MS);
    return nullptr;
}

int TcpServer::run(std::uint16_t port) {
    if (!start_loop(port)) return 0;
    while (!stop_) {
        Socket* client = accept_client();
        if (client != nullptr && serve_first_generation(client) == 1) return 1;
    }
    return end_loop(0);
}

int TcpServer::run_v2(std::uint16_t port) {
    if (!start_loop(port)) return 0;
    while (!stop_) {
        Socket* client = accept_client();
        if (stop_) {
            socket_core_->kill_socket(client);
            break;
        }
        if (client == nullptr) continue;
        if (!threaded_) {
            socket_core_->kill_socket(client);
            continue;
        }
        hand_to_client_thread(client, nullptr, 0, true);
    }
    return end_loop(0);
}

// One unframed message: what has arrived, at most 1023 bytes. A receive of
// that many takes exactly what a peek would have counted, so the bytes are
// taken at once instead of being peeked at first (one system call less per
// connection).
int TcpServer::serve_first_generation(Socket* client) {
    unsigned char* data = nullptr;
    int received = 0;
    if (platform::socket_wait_readable(client->handle, FIRST_BYTES_WAIT_MS) == 1) {
        data = new unsigned char[FIRST_MESSAGE_BYTES + 1]();
        received = socket_core_->receive_socket(client, data, FIRST_MESSAGE_BYTES);
    }
    if (received <= 0) {
        delete[] data;
        socket_core_->kill_socket(client);
        return 0;
    }
    if (is_stop_message(client, data)) {
        LogMgr::get().tracef_debug("QVK::TcpServer::run() - received stop message. Exit from tcp svr loop.");
        stop_ = true;
        socket_core_->kill_socket(client);
        delete[] data;
        return end_loop(1);
    }
    const int length = received + 1;
    if (threaded_) {
        hand_to_client_thread(client, data, length, false);
        return 0;
    }
    if (client_proc_ != nullptr) client_proc_(socket_core_, client, data, length, user_data_);
    delete[] data;
    socket_core_->kill_socket(client);
    return 0;
}

// Anyone who reaches the port could otherwise stop the server: the text
// counts only from this machine (send_stop_message connects locally too);
// from elsewhere it is served as data.
bool TcpServer::is_stop_message(Socket* client, const unsigned char* data) const {
    const auto* text = reinterpret_cast<const char*>(data);
    if (std::strncmp(text, stop_text_, stop_text_length_) != 0) return false;
    return platform::socket_peer_is_loopback(client->handle);
}

// --- client threads ----------------------------------------------------------------

void TcpServer::hand_to_client_thread(Socket* client, unsigned char* data, int length,
                                      bool second_generation) {
    reclaim_ended_client_threads();
    std::unique_lock<std::mutex> guard(lock_);
    int slot = 0;
    while (slot < TCP_SERVER_MAX_CLIENT_THREADS && client_threads_[slot] != nullptr)
        ++slot;
    if (slot == TCP_SERVER_MAX_CLIENT_THREADS) {
        guard.unlock();
        LogMgr::get().tracef_error(
            "QVK::TcpServer::run() - unable to handle new TCP connection: max client threads (%d) reached.",
            TCP_SERVER_MAX_CLIENT_THREADS);
        refuse(client, data);
        return;
    }
    auto* params = new TcpServerClientThreadParams();
    params->server = second_generation ? this : nullptr;
    params->socket_core = socket_core_;
    params->server_socket = server_socket_;
    params->port = server_socket_->local_address.port;
    params->socket = client;
    params->client_proc = second_generation ? nullptr : client_proc_;
    params->client_proc_v2 = second_generation ? client_proc_v2_ : nullptr;
    params->user_data = user_data_;
    params->data_length = second_generation ? 0 : length;
    params->data = data;
    try {
        params->thread = std::thread(&TcpServer::client_thread_main, this, params);
    } catch (const std::system_error&) {
        guard.unlock();
        delete params;
        LogMgr::get().tracef_error(
            "QVK::TcpServer::run() - unable to handle new TCP connection: client thread start failed.");
        refuse(client, data);
        return;
    }
    client_threads_[slot] = params;
}

void TcpServer::refuse(Socket* client, unsigned char* data) {
    delete[] data;
    socket_core_->kill_socket(client);
}

void TcpServer::reclaim_ended_client_threads() {
    std::lock_guard<std::mutex> guard(lock_);
    for (TcpServerClientThreadParams*& params : client_threads_) {
        if (params == nullptr || !params->done.load(std::memory_order_acquire)) continue;
        // Its last step is done: the join returns at once.
        params->thread.join();
        delete[] params->data;
        delete params;
        params = nullptr;
    }
}

void TcpServer::client_thread_main(TcpServerClientThreadParams* params) {
    if (params == nullptr) return;
    if (params->client_proc != nullptr)
        params->client_proc(params->socket_core, params->socket, params->data, params->data_length,
                            params->user_data);
    if (params->client_proc_v2 != nullptr)
        params->client_proc_v2(params->socket_core, params->socket, params, params->user_data);
    delete[] params->data;
    params->data = nullptr;
    params->socket_core->kill_socket(take_client_socket(params));
    params->done.store(true, std::memory_order_release);
}

// The socket leaves the block under the lock before it is closed, so a
// concurrent send_stop_message never shuts down a descriptor number that the
// system has already handed to someone else.
Socket* TcpServer::take_client_socket(TcpServerClientThreadParams* params) {
    std::lock_guard<std::mutex> guard(lock_);
    Socket* socket = params->socket;
    params->socket = nullptr;
    return socket;
}

// --- stopping ---------------------------------------------------------------------

bool TcpServer::send_stop_message() {
    SocketCore* core = nullptr;
    std::uint16_t port = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Without a loop there is nothing to wake, and connecting to a port
        // nobody listens on could reach someone else's server.
        if (socket_core_ == nullptr || server_socket_ == nullptr) return false;
        core = socket_core_;
        port = server_socket_->local_address.port;
        for (TcpServerClientThreadParams* params : client_threads_)
            if (params != nullptr && params->socket != nullptr) core->shutdown_socket(params->socket);
    }
    Socket* waker = core->create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
    if (waker == nullptr) return false;
    stop_ = true;
    core->connect_socket(waker, "localhost", port);
    core->kill_socket(waker);
    return true;
}

bool TcpServer::cleanup_client_threads() {
    if (socket_core_ == nullptr) return false;
    for (TcpServerClientThreadParams*& slot : client_threads_) {
        TcpServerClientThreadParams* params = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock_);
            params = slot;
            if (params == nullptr) continue;
            if (params->socket != nullptr) socket_core_->shutdown_socket(params->socket);
        }
        // Not under the lock: the thread takes it to release its socket.
        if (params->thread.joinable()) params->thread.join();
        std::lock_guard<std::mutex> guard(lock_);
        socket_core_->kill_socket(params->socket);
        delete[] params->data;
        delete params;
        slot = nullptr;
    }
    return true;
}

bool TcpServer::stop() {
    cleanup_client_threads();
    std::lock_guard<std::mutex> guard(lock_);
    if (socket_core_ != nullptr) {
        socket_core_->stop();
        delete socket_core_;
        socket_core_ = nullptr;
    }
    return true;
}

} // namespace qvk
