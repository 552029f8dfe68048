// TcpServer on loopback: what the client procedures receive, how the loops
// end, and the guards against silent, hostile or too many clients.
#include "common/log_capture.h"
#include "net_helpers.h"
#include "qvk/platform/socket.h"
#include "qvk/services/tcp_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Stand-ins for two C library calls, which the library's calls reach before
// libc's: every peer of these tests is on loopback, so getpeername presents
// the peer as 192.168.1.5 while a test asks for it; and pthread_create
// refuses to start threads while a test asks for that.
namespace {
// Atomic because the test thread sets the flags while the server's threads may be inside the
// replaced calls.
std::atomic<bool> g_peer_from_elsewhere{false};
std::atomic<bool> g_refuse_threads{false};
} // namespace

// Asks the real function first, then changes only the address of a successful IPv4 answer.
// Failures, other address families and the port pass through unchanged.
extern "C" __attribute__((visibility("default"))) int getpeername(int fd, sockaddr* __restrict address,
                                                                  socklen_t* __restrict length) noexcept {
    using Real = int (*)(int, sockaddr*, socklen_t*);
    // RTLD_NEXT looks past this definition to the next one, libc's; calling getpeername by name
    // here would recurse. The static local is initialised once, even when threads race to it.
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getpeername"));
    const int result = real(fd, address, length);
    // 0xC0A80105 is C0.A8.01.05, that is 192.168.1.5. sin_addr holds network byte order, hence
    // htonl.
    if (result == 0 && g_peer_from_elsewhere && address->sa_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(address)->sin_addr.s_addr = htonl(0xC0A80105u);
    return result;
}

// Covers the whole process, including threads the tests start themselves, so the flag may be up
// only while no other thread has to start.
extern "C" __attribute__((visibility("default"))) int
pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) noexcept {
    using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_create"));
    // pthread_create reports its error as the return value, not through errno. EAGAIN is its code
    // for lacking resources.
    if (g_refuse_threads) return EAGAIN;
    return real(thread, attr, start, arg);
}

namespace qvk {
namespace {

using test::LogCapture;
using test::ServerThread;

const std::string STOP = "STOP_QVK_TCP_SERVER";
const std::string FULL_LINE =
    "QVK::TcpServer::run() - unable to handle new TCP connection: max client threads (128) reached.";

// What the procedure of run saw, one entry per call.
struct Received {
    // Guards the fields against client threads. Tests that read messages directly do so after the
    // loop has been joined.
    std::mutex lock;
    std::vector<std::string> messages;
    std::vector<int> lengths;
    bool all_terminated = true;

    // length counts the terminating zero: "hello" arrives with length 6, is stored as five
    // characters, and 6 goes into lengths.
    static void proc(SocketCore*, Socket*, unsigned char* data, int length, void* user) {
        auto* self = static_cast<Received*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->all_terminated = self->all_terminated && data[length - 1] == 0;
        self->messages.emplace_back(reinterpret_cast<char*>(data), static_cast<std::size_t>(length - 1));
        self->lengths.push_back(length);
    }
    // Takes the lock so that a test can poll while the loop is still delivering.
    std::size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return messages.size();
    }
};

// Connects, sends, and waits until the server has closed the connection.
void send_message(std::uint16_t port, const std::string& text) {
    SocketCore core;
    Socket* client = test::connect_client(core, port);
    // ASSERT leaves only this helper; the calling test continues after the failure.
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(test::send_text(core, client, text), static_cast<int>(text.size()));
    // Returning only after the server's close puts successive calls in order, and lets a test
    // change a flag once this connection is finished.
    test::read_to_end(core, client);
    core.kill_socket(client);
}

// --- stop text ---

TEST(TcpServer, StopTextIsCutAt127CharactersAndLogged) {
    LogCapture log;
    TcpServer server;
    EXPECT_STREQ(server.get_stop_message(), "STOP_QVK_TCP_SERVER");
    // Null is ignored: the previous text stays in place.
    server.set_stop_message(nullptr);
    EXPECT_STREQ(server.get_stop_message(), "STOP_QVK_TCP_SERVER");
    const std::string long_text(200, 'q');
    server.set_stop_message(long_text.c_str());
    EXPECT_EQ(std::string(server.get_stop_message()), long_text.substr(0, 127));
    // The log line shows the text after the cut, so 200 characters are reported as 127.
    EXPECT_EQ(log.count("QVK::TcpServer::set_stop_message() - new stop message: " + long_text.substr(0, 127) +
                        " - length=127."),
              1);
}

// Asks only that ids start at 2 or higher and grow, not that they are adjacent.
TEST(TcpServer, IdsComeFromTheSharedSequence) {
    TcpServer a;
    TcpServer b;
    EXPECT_GE(a.getid(), 2);
    EXPECT_GT(b.getid(), a.getid());
}

TEST(TcpServer, LoopbackClassificationCoversAllOf127Slash8) {
    struct Case {
        const char* address;
        bool loopback;
    };
    const Case cases[] = {{"127.0.0.1", true},        {"127.255.255.254", true}, {"127.1.2.3", true},
                          {"126.255.255.255", false}, {"128.0.0.1", false},      {"0.0.0.0", false},
                          {"10.0.0.1", false},        {"192.168.1.5", false}};
    for (const Case& c : cases) {
        in_addr address{};
        ASSERT_EQ(inet_pton(AF_INET, c.address, &address), 1);
        // inet_pton writes network byte order while ipv4_is_loopback takes host order, hence
        // ntohl.
        EXPECT_EQ(platform::ipv4_is_loopback(ntohl(address.s_addr)), c.loopback) << c.address;
    }
}

// --- run, inline ---

TEST(TcpServer, RunHandsEachMessageWithATerminatingZeroAndEndsOnTheStopText) {
    TcpServer server;
    Received received;
    server.set_client_proc(&Received::proc, &received);
    ServerThread loop(server, false);
    send_message(loop.port(), "hello");
    send_message(loop.port(), STOP.substr(0, 12)); // only a prefix: served
    // Longer than one delivery: the procedure gets 1023 characters and a zero, length 1024, and no
    // second call for the rest.
    send_message(loop.port(), std::string(3000, 'z'));
    // The stop text counts when it begins the message; what follows it does not matter.
    send_message(loop.port(), STOP + " and more");
    // run ends with 1 when a client's stop text ends it, and with 0 after send_stop_message.
    EXPECT_EQ(loop.join(), 1);
    EXPECT_FALSE(server.is_running());
    // ASSERT rather than EXPECT, because the lines below index the three entries.
    ASSERT_EQ(received.messages.size(), 3u);
    EXPECT_EQ(received.messages[0], "hello");
    EXPECT_EQ(received.lengths[0], 6);
    EXPECT_EQ(received.messages[1], STOP.substr(0, 12));
    EXPECT_EQ(received.messages[2], std::string(1023, 'z'));
    EXPECT_EQ(received.lengths[2], 1024);
    EXPECT_TRUE(received.all_terminated);
    server.stop();
}

TEST(TcpServer, StopTextFromAnotherNetworkIsServedAsData) {
    TcpServer server;
    Received received;
    server.set_client_proc(&Received::proc, &received);
    ServerThread loop(server, false);
    // The flag stays up until send_message returns. By then the server has closed the connection,
    // so it has already decided whose text it was.
    g_peer_from_elsewhere = true;
    send_message(loop.port(), STOP);
    g_peer_from_elsewhere = false;
    EXPECT_TRUE(server.is_running());
    send_message(loop.port(), STOP); // from this machine: obeyed
    EXPECT_EQ(loop.join(), 1);
    ASSERT_EQ(received.messages.size(), 1u);
    EXPECT_EQ(received.messages[0], STOP);
    server.stop();
}

// The message is used up by the stop check: run returns 1 and the procedure is not called.
TEST(TcpServer, EmptyStopTextEndsRunAtTheFirstMessage) {
    TcpServer server;
    Received received;
    server.set_client_proc(&Received::proc, &received);
    server.set_stop_message("");
    ServerThread loop(server, false);
    send_message(loop.port(), "anything");
    EXPECT_EQ(loop.join(), 1);
    EXPECT_EQ(received.count(), 0u);
    server.stop();
}

TEST(TcpServer, SilentClientIsClosedAfterTheFirstBytesWait) {
    TcpServer server;
    Received received;
    server.set_client_proc(&Received::proc, &received);
    ServerThread loop(server, false);
    SocketCore core;
    Socket* silent = test::connect_client(core, loop.port());
    ASSERT_NE(silent, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // send_message blocks until its own connection is closed, so it needs a thread of its own. The
    // inline loop reaches it only after giving up on the silent client.
    std::thread other([&] { send_message(loop.port(), "after the silent one"); });
    EXPECT_EQ(test::read_to_end(core, silent), ""); // closed by the server
    other.join();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the server really waited for first bytes; the upper one shows
    // that a silent client cannot hold the loop for good.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(10));
    core.kill_socket(silent);
    EXPECT_TRUE(server.send_stop_message());
    EXPECT_EQ(loop.join(), 0);
    ASSERT_EQ(received.messages.size(), 1u);
    EXPECT_EQ(received.messages[0], "after the silent one");
    server.stop();
}

TEST(TcpServer, PortInUseEndsRunWithItsLine) {
    LogCapture log;
    SocketCore core;
    // Port 0 lets the system choose a free port. This socket keeps it occupied while run and
    // run_v2 try to take it.
    Socket* taken = core.create_tcp_server_socket(0);
    ASSERT_NE(taken, nullptr);
    TcpServer server;
    // Called on the test's own thread, which works only because both loops return at once when
    // they get no socket.
    EXPECT_EQ(server.run(taken->local_address.port), 0);
    EXPECT_EQ(server.run_v2(taken->local_address.port), 0);
    // run_v2 logs under the same run() name, so the two failures give two equal lines.
    EXPECT_EQ(log.count("QVK::TcpServer::run() - unable to create a TCP socket."), 2);
    EXPECT_FALSE(server.is_running());
    core.kill_socket(taken);
    server.stop();
}

// --- send_stop_message ---

TEST(TcpServer, SendStopMessageWithoutALoopConnectsNowhere) {
    LogCapture log;
    TcpServer server;
    EXPECT_FALSE(server.send_stop_message()); // no socket core yet
    EXPECT_TRUE(server.init());
    EXPECT_FALSE(server.send_stop_message()); // a core, but no loop
    // A false result alone could also come from a failed connection attempt. The missing log lines
    // show that none was logged.
    EXPECT_FALSE(log.contains_prefix("QVK::SocketCore::connect_socket()"));
    EXPECT_FALSE(log.contains_prefix("QVK::SocketCore::create_socket()"));
    EXPECT_TRUE(server.cleanup_client_threads()); // nothing to end
    server.stop();
    EXPECT_FALSE(server.cleanup_client_threads()); // the core is gone
}

TEST(TcpServer, SendStopMessageEndsRunV2AndWakesClientsBlockedInReceive) {
    TcpServer server;
    std::atomic<int> served{0};
    server.threaded_client_callback(true);
    server.set_client_proc_v2(
        [](SocketCore* core, Socket* client, TcpServerClientThreadParams* params, void* user) {
            EXPECT_NE(params->server, nullptr);
            EXPECT_EQ(params->socket, client);
            unsigned char byte = 0;
            // Counted just before the blocking receive, so served == 3 means that all three
            // procedures have started and none is waiting for a slot.
            ++*static_cast<std::atomic<int>*>(user);
            core->receive_socket(client, &byte, 1); // returns once the server shuts the socket down
        },
        &served);
    ServerThread loop(server, true);
    SocketCore core;
    std::vector<Socket*> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(test::connect_client(core, loop.port()));
    ASSERT_TRUE(test::wait_until([&] { return served == 3; }));
    EXPECT_TRUE(server.send_stop_message());
    EXPECT_EQ(loop.join(), 0);
    EXPECT_FALSE(server.is_running());
    // The clients are still open and have sent nothing, so stop can succeed only if the blocked
    // receives were ended from the server's side.
    EXPECT_TRUE(server.stop());
    for (Socket* client : clients) {
        EXPECT_EQ(test::read_to_end(core, client), "");
        core.kill_socket(client);
    }
}

// run_v2 has no inline mode: without the flag, connections are accepted and closed, and the
// procedure is never called.
TEST(TcpServer, RunV2WithoutTheThreadedFlagClosesEveryConnection) {
    TcpServer server;
    std::atomic<int> calls{0};
    server.set_client_proc_v2([](SocketCore*, Socket*, TcpServerClientThreadParams*,
                                 void* user) { ++*static_cast<std::atomic<int>*>(user); },
                              &calls);
    ServerThread loop(server, true);
    SocketCore core;
    Socket* client = test::connect_client(core, loop.port());
    EXPECT_EQ(test::read_to_end(core, client), "");
    core.kill_socket(client);
    EXPECT_TRUE(server.send_stop_message());
    EXPECT_EQ(loop.join(), 0);
    EXPECT_EQ(calls, 0);
    server.stop();
}

TEST(TcpServer, AClientThreadThatCannotStartIsRefusedAndTheLoopGoesOn) {
    LogCapture log;
    TcpServer server;
    Received received;
    server.threaded_client_callback(true);
    server.set_client_proc(&Received::proc, &received);
    ServerThread loop(server, false);
    // Raised only after ServerThread has been constructed, because a thread for the loop itself
    // would be refused as well.
    g_refuse_threads = true;
    send_message(loop.port(), "no thread for this one");
    // send_message has seen the connection closed, so the refused start is over and threads may
    // start again for the next client.
    g_refuse_threads = false;
    EXPECT_EQ(
        log.count("QVK::TcpServer::run() - unable to handle new TCP connection: client thread start failed."),
        1);
    send_message(loop.port(), "served");
    EXPECT_TRUE(server.send_stop_message());
    EXPECT_EQ(loop.join(), 0);
    server.stop();
    ASSERT_EQ(received.messages.size(), 1u);
    EXPECT_EQ(received.messages[0], "served");
}

// --- out of descriptors ---

TEST(TcpServer, OutOfDescriptorsPausesAcceptAndLogsOnce) {
    LogCapture log;
    TcpServer server;
    Received received;
    server.set_client_proc(&Received::proc, &received);
    ServerThread loop(server, false);
    SocketCore core;
    // Both descriptors first: with the limit at the standard streams the
    // server has none left to accept with, while connects need none.
    Socket* first = core.create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
    Socket* client = core.create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(client, nullptr);
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    // Starts from the saved values so that only the soft limit drops. The hard limit stays, which
    // allows raising the soft one again.
    rlimit low = saved;
    // New descriptors must then be below 3, and 0 to 2 are the standard streams. Descriptors
    // already open keep working.
    low.rlim_cur = 3;
    setrlimit(RLIMIT_NOFILE, &low);
    // An accept already waiting holds a descriptor: the first connection
    // may still be served, the next accept finds none.
    const bool connected = core.connect_socket(first, "127.0.0.1", loop.port()) &&
                           test::send_text(core, first, "first") == 5 &&
                           core.connect_socket(client, "127.0.0.1", loop.port());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Restored before the ASSERT below, which could otherwise leave the test early and let the low
    // limit spoil the tests that follow.
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(connected);
    // The connection was completed by the system and waited in the listen queue, so it is still
    // usable once accept works again.
    EXPECT_EQ(test::send_text(core, client, "served after all"), 16);
    ASSERT_TRUE(test::wait_until([&] { return received.count() == 2; }));
    EXPECT_TRUE(server.send_stop_message());
    EXPECT_EQ(loop.join(), 0);
    core.kill_socket(first);
    core.kill_socket(client);
    server.stop();
    EXPECT_EQ(log.count("QVK::TcpServer::run() - out of file descriptors: accepting again every 10 ms."), 1);
    int failures = 0;
    // rfind with position 0 matches only at the start of the line, and each match adds 1.
    for (const std::string& line : log.lines())
        failures += line.rfind("QVK::SocketCore::accept_connection() - accept client on port", 0) == 0;
    // A spinning loop fails accept many thousand times in 300 ms.
    EXPECT_GE(failures, 1);
    // One attempt every 10 ms makes about 30 in the 300 ms pause; 40 leaves some room.
    EXPECT_LE(failures, 40);
    EXPECT_EQ(received.messages.at(0), "first");
    EXPECT_EQ(received.messages.at(1), "served after all");
}

} // namespace
} // namespace qvk
