// The TCP server under load on loopback: a full client-thread table, and
// thousands of malformed connections among valid ones. Bounded to a few
// seconds; the process's descriptors and threads must come back to their
// counts afterwards.
#include "common/log_capture.h"
#include "net_helpers.h"
#include "qvk/services/tcp_server.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace qvk {
namespace {

using test::ServerThread;

// The server's default stop text, which no test here changes. Two of the malformed kinds are cut
// from it: its first 12 characters are "STOP_QVK_TCP" and its first 9 are "STOP_QVK_".
const std::string STOP = "STOP_QVK_TCP_SERVER";

// Reading /proc/self/fd itself opens a descriptor, which is counted too. Every snapshot carries
// the same extra entry, so comparisons between snapshots still hold.
std::size_t entries_of(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// Descriptors and threads of this process, to compare before and after.
struct ProcessCounts {
    // The initialisers do the counting, so declaring a ProcessCounts takes the snapshot at that
    // point.
    std::size_t descriptors = entries_of("/proc/self/fd");
    std::size_t threads = entries_of("/proc/self/task");
};

// Takes its second snapshot on entry, so servers, cores and sockets must already be destroyed. The
// tests keep them in an inner block for that reason.
void expect_counts_restored(const ProcessCounts& before) {
    const ProcessCounts after;
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.threads, before.threads);
}

// --- run_v2: a full table ---

constexpr int MESSAGES_PER_CLIENT = 100;
// Length of "c%03um%03u": 1 + 3 + 1 + 3. Change it together with the format in echo_once.
constexpr int MESSAGE_BYTES = 8;

struct EchoState {
    std::atomic<int> active{0};
    std::atomic<int> most_active{0};
};

// Echoes MESSAGES_PER_CLIENT messages back, or until the client leaves.
void echo_proc(SocketCore* core, Socket* client, TcpServerClientThreadParams*, void* user) {
    auto* state = static_cast<EchoState*>(user);
    const int now = ++state->active;
    int most = state->most_active.load();
    // A failed exchange reloads most with the stored value, so the peak is never lowered. With now
    // = 5 and most = 3, another thread storing 6 makes the exchange fail, most becomes 6 and the
    // loop ends.
    while (now > most && !state->most_active.compare_exchange_weak(most, now)) {
    }
    unsigned char buffer[64];
    int bytes = 0;
    // Counts bytes, not messages, because TCP keeps no message boundaries. The procedure returns
    // after 100 * 8 = 800 bytes.
    while (bytes < MESSAGES_PER_CLIENT * MESSAGE_BYTES) {
        const int n = core->receive_socket(client, buffer, sizeof buffer);
        if (n <= 0) break;
        if (core->send_socket(client, buffer, n) != n) break;
        bytes += n;
    }
    // Both breaks lead here, so a client that leaves early is also taken off the count.
    --state->active;
}

// One echo round trip; false when the server closed the connection instead.
bool echo_once(SocketCore& core, Socket* client, int client_number, int message) {
    char text[MESSAGE_BYTES + 1];
    // The remainders keep each number to three digits, so the text fits in exactly 8 characters:
    // client 128, message 0 gives "c128m000".
    std::snprintf(text, sizeof text, "c%03um%03u", static_cast<unsigned>(client_number) % 1000u,
                  static_cast<unsigned>(message) % 1000u);
    if (test::send_text(core, client, text) != MESSAGE_BYTES) return false;
    std::string echoed;
    unsigned char buffer[MESSAGE_BYTES];
    // The echo may arrive in pieces. Asking only for the missing bytes keeps a later reply out of
    // this one.
    while (echoed.size() < MESSAGE_BYTES) {
        const int n = core.receive_socket(client, buffer, MESSAGE_BYTES - static_cast<int>(echoed.size()));
        if (n <= 0) return false;
        echoed.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
    }
    // A wrong echo fails the test but still returns true; false is kept for a lost connection.
    EXPECT_EQ(echoed, text);
    return true;
}

TEST(TcpServerLoad, RunV2Holds128ClientsAndRefusesThe129th) {
    const ProcessCounts before;
    {
        test::LogCapture log;
        TcpServer server;
        EchoState state;
        server.threaded_client_callback(true);
        server.set_client_proc_v2(&echo_proc, &state);
        ServerThread loop(server, true);
        SocketCore core;
        std::vector<Socket*> clients;
        for (int i = 0; i < TCP_SERVER_MAX_CLIENT_THREADS; ++i) {
            clients.push_back(test::connect_client(core, loop.port()));
            ASSERT_NE(clients.back(), nullptr);
        }
        // A connect can succeed before the server accepts it. Only 128 running procedures prove
        // that the table is full and that the next connection is the 129th.
        ASSERT_TRUE(test::wait_until([&] { return state.active == TCP_SERVER_MAX_CLIENT_THREADS; }));

        Socket* extra = test::connect_client(core, loop.port());
        EXPECT_EQ(test::read_to_end(core, extra), ""); // refused and closed
        core.kill_socket(extra);
        EXPECT_EQ(log.count("QVK::TcpServer::run() - unable to handle new TCP connection: max client threads "
                            "(128) reached."),
                  1);

        // The first client finishes; its slot serves the next connection.
        for (int m = 0; m < MESSAGES_PER_CLIENT; ++m)
            ASSERT_TRUE(echo_once(core, clients[0], 0, m));
        // The 800th byte ended this client's procedure, and every echo has been read, so nothing
        // but the end of the connection is left.
        EXPECT_EQ(test::read_to_end(core, clients[0]), "");
        bool served = false;
        for (int attempt = 0; attempt < 200 && !served; ++attempt) {
            // The slot frees once the thread has closed its socket: retry
            // while the table is still full.
            Socket* next = test::connect_client(core, loop.port());
            // One message is enough to prove service. Closing the socket then ends the procedure,
            // which would otherwise wait for the rest of its 800 bytes.
            served = echo_once(core, next, 128, 0);
            core.kill_socket(next);
            if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(served);

        // Messages form the outer loop, so all 127 remaining clients stay in mid-conversation
        // together instead of finishing one after another.
        for (int m = 0; m < MESSAGES_PER_CLIENT; ++m)
            for (int c = 1; c < TCP_SERVER_MAX_CLIENT_THREADS; ++c)
                ASSERT_TRUE(echo_once(core, clients[c], c, m));
        // The later connection could enter only after the first client had left, so the peak must
        // still be 128.
        EXPECT_EQ(state.most_active, TCP_SERVER_MAX_CLIENT_THREADS);
        for (Socket* client : clients) {
            EXPECT_EQ(test::read_to_end(core, client), "");
            core.kill_socket(client);
        }
        EXPECT_TRUE(server.send_stop_message());
        EXPECT_EQ(loop.join(), 0);
        EXPECT_TRUE(server.stop());
    }
    expect_counts_restored(before);
}

// --- run: malformed connections among valid messages ---

enum class Kind {
    valid,
    empty,
    reset,
    oversized,
    zeros,
    stop_prefix,
    stop_in_two_sends,
    half_closed,
    silent
};

constexpr int VALID_MESSAGES = 1000;
constexpr int MALFORMED_CONNECTIONS = 10000;
// Each silent client holds the inline loop until the server gives up waiting for first bytes, so a
// larger number would stretch the run by seconds.
constexpr int SILENT_CONNECTIONS = 2;

std::vector<Kind> schedule() {
    const Kind malformed[] = {Kind::empty,      Kind::reset,       Kind::oversized,
                              Kind::zeros,      Kind::stop_prefix, Kind::stop_in_two_sends,
                              Kind::half_closed};
    std::vector<Kind> kinds(VALID_MESSAGES, Kind::valid);
    // 9998 connections go round seven kinds: 1428 full rounds make 9996, and the last two give
    // empty and reset one more each, 1429.
    for (int i = 0; i < MALFORMED_CONNECTIONS - SILENT_CONNECTIONS; ++i)
        kinds.push_back(malformed[i % std::size(malformed)]);
    for (int i = 0; i < SILENT_CONNECTIONS; ++i)
        kinds.push_back(Kind::silent);
    // The fixed seed repeats the same order on each run with the same library, so a failure can be
    // reproduced.
    std::shuffle(kinds.begin(), kinds.end(), std::mt19937(20));
    return kinds;
}

std::string valid_text(int number) {
    char text[64];
    std::snprintf(text, sizeof text, "valid message %04d carries its number", number);
    return text;
}

// The message the procedure must see for one connection, or "" for none.
std::string client_move(Kind kind, std::uint16_t port, int number) {
    SocketCore core;
    Socket* client = test::connect_client(core, port);
    EXPECT_NE(client, nullptr);
    // EXPECT_NE does not leave the function, so the null case has to return before the handle is
    // read.
    if (client == nullptr) return "";
    const int fd = static_cast<int>(client->handle);
    std::string served;
    switch (kind) {
    case Kind::valid:
        served = valid_text(number);
        break;
    case Kind::empty:
        core.kill_socket(client);
        return "";
    case Kind::reset: {
        // Linger switched on with zero seconds makes the close send a reset instead of an orderly
        // end.
        const linger abort_on_close{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
        core.kill_socket(client);
        return "";
    }
    case Kind::oversized:
        test::send_text(core, client, std::string(3000, 'o'));
        test::read_to_end(core, client);
        core.kill_socket(client);
        // The server hands over at most 1023 characters plus the terminating zero; the remaining
        // 1977 are not delivered to the procedure.
        return std::string(1023, 'o');
    case Kind::zeros:
        // The explicit length matters: built from a C string, this text would end at its first
        // zero.
        served = std::string(50, '\0');
        break;
    case Kind::stop_prefix:
        served = STOP.substr(0, 12);
        break;
    case Kind::stop_in_two_sends:
        // The second half leaves only after the server has read the first.
        test::send_text(core, client, STOP.substr(0, 9));
        test::read_to_end(core, client);
        test::send_text(core, client, STOP.substr(9));
        core.kill_socket(client);
        return STOP.substr(0, 9);
    case Kind::half_closed:
        test::send_text(core, client, "half");
        // Ends only the sending direction, so the client can still wait for the server's close.
        shutdown(fd, SHUT_WR);
        test::read_to_end(core, client);
        core.kill_socket(client);
        return "half";
    case Kind::silent:
        test::read_to_end(core, client);
        core.kill_socket(client);
        return "";
    }
    // Shared end for the kinds that only differ in their text. Waiting for the server's close
    // keeps the connections one after another.
    test::send_text(core, client, served);
    test::read_to_end(core, client);
    core.kill_socket(client);
    return served;
}

struct Tally {
    // In the threaded variant several client threads call proc at once.
    std::mutex lock;
    std::map<std::string, int> seen;
    bool all_terminated = true;

    static void proc(SocketCore*, Socket*, unsigned char* data, int length, void* user) {
        auto* self = static_cast<Tally*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->all_terminated = self->all_terminated && length >= 1 && data[length - 1] == 0;
        // length includes the terminating zero, which is left out of the key. Using the length
        // keeps the 50 zero bytes as a text of their own.
        ++self->seen[std::string(reinterpret_cast<char*>(data), static_cast<std::size_t>(length - 1))];
    }
};

// The parameter is handed to threaded_client_callback.
class TcpServerLoadRun : public ::testing::TestWithParam<bool> {};

TEST_P(TcpServerLoadRun, EveryValidMessageArrivesOnceAmongMalformedConnections) {
    const ProcessCounts before;
    {
        TcpServer server;
        Tally tally;
        server.threaded_client_callback(GetParam());
        server.set_client_proc(&Tally::proc, &tally);
        ServerThread loop(server, false);
        std::map<std::string, int> expected;
        int number = 0;
        // number advances for every connection, malformed ones included, so no two valid texts are
        // alike.
        for (Kind kind : schedule()) {
            const std::string served = client_move(kind, loop.port(), number++);
            // Empty, reset and silent connections return "" and must not reach the procedure.
            if (!served.empty()) ++expected[served];
        }
        EXPECT_TRUE(server.send_stop_message());
        EXPECT_EQ(loop.join(), 0);
        EXPECT_TRUE(server.stop()); // joins the client threads
        EXPECT_TRUE(tally.all_terminated);
        EXPECT_EQ(expected.size(), VALID_MESSAGES + 5u); // the valid ones and five served malformed kinds
        // Compares texts and counts, so a lost, doubled or altered message shows. tally is read
        // without its lock, which needs the client threads to have ended.
        EXPECT_EQ(tally.seen, expected);
    }
    expect_counts_restored(before);
}

INSTANTIATE_TEST_SUITE_P(InlineAndThreaded, TcpServerLoadRun, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Threaded" : "Inline"; });

} // namespace
} // namespace qvk
