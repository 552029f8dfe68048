// What the services' wrappers cost over the bare calls they make: the
// database wrapper against SQLite's C API, and the TCP server's loops
// against the plainest server loops on loopback. Each figure is the median
// of interleaved repetitions; the ratios are printed at the end.
#include "qvk/core/log_mgr.h"
#include "qvk/services/socket_core.h"
#include "qvk/services/sqlite3db.h"
#include "qvk/services/tcp_server.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include <sqlite3.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace qvk;

namespace {

// --- SQLite ---

constexpr int ROWS = 100000;
const char* const CREATE = "CREATE TABLE t(i INTEGER, d REAL, s TEXT)";
const char* const INSERT = "INSERT INTO t VALUES(?, ?, ?)";
const char* const SELECT = "SELECT i, d, s FROM t";
const char* const TEXT = "a short text of the kind scripts store";

// The wrapper has no reset: a script binds a fresh statement for each row,
// so the C API side prepares one per row too.
void BM_SqliteWrapper(benchmark::State& state) {
    // One iteration is a whole database life: open, create, fill, read back, close. A fresh
    // in-memory database each time means CREATE never meets an existing table.
    for (auto _ : state) {
        int db = 0;
        sqlite3db::open_v1(":memory:", &db);
        sqlite3db::exec(db, CREATE);
        // The explicit transaction spans all the inserts. Without it SQLite would commit each row
        // on its own, and the figure would be about commits.
        sqlite3db::exec(db, "BEGIN");
        for (int i = 0; i < ROWS; ++i) {
            // The bind, step and column calls take the database handle and no statement, so they
            // work on the statement prepared last for that handle. Prepare, bind and step must
            // therefore stay in this order for each row.
            sqlite3db::prepare(db, INSERT);
            sqlite3db::bind_int(db, 1, i);
            // Parameters are numbered from 1 here, while the column getters below count from 0.
            sqlite3db::bind_double(db, 2, i * 0.5);
            sqlite3db::bind_text(db, 3, TEXT);
            sqlite3db::step(db);
        }
        sqlite3db::exec(db, "COMMIT");
        sqlite3db::prepare(db, SELECT);
        long long sum = 0;
        // TEXT has 38 characters, so it fits with its terminator, and the buffer's size goes along
        // to the getter.
        char text[64];
        while (sqlite3db::step(db) == SQLITE_ROW) {
            int value = 0;
            double real = 0;
            sqlite3db::column_get_int(db, 0, &value);
            sqlite3db::column_get_double(db, 1, &real);
            sqlite3db::column_get_text(db, 2, text, sizeof text);
            // Every column feeds the sum, so no read is without a use. Row 3 adds 3, then 1 (1.5
            // cut to a whole number), then 97 for the letter a: 101.
            sum += value + static_cast<long long>(real) + text[0];
        }
        benchmark::DoNotOptimize(sum);
        sqlite3db::close(db);
    }
}

// Takes the same steps as the wrapper's benchmark, with the same statements, values and sum, so
// the two times differ only by what the wrapper adds.
void BM_SqliteCApi(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, CREATE, nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < ROWS; ++i) {
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db, INSERT, -1, &insert, nullptr);
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_double(insert, 2, i * 0.5);
            // SQLITE_TRANSIENT makes SQLite copy the text during the bind, so the reference time
            // includes that copy. The -1 has it measure the text up to its terminator.
            sqlite3_bind_text(insert, 3, TEXT, -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // Each row's statement is finalized before the next is prepared. One left over would
            // leak and make sqlite3_close refuse to close the database.
            sqlite3_finalize(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, SELECT, -1, &select, nullptr);
        long long sum = 0;
        char text[64];
        while (sqlite3_step(select) == SQLITE_ROW) {
            const int value = sqlite3_column_int(select, 0);
            const double real = sqlite3_column_double(select, 1);
            const unsigned char* s = sqlite3_column_text(select, 2);
            // The byte count is asked for after the text, so it belongs to the text form just
            // fetched. The pointer from the column call holds only until the next step or
            // finalize, hence the copy below.
            const int bytes = sqlite3_column_bytes(select, 2);
            // Cuts the length to 63 so that the terminator still fits: 38 bytes stay 38, while 100
            // would become 63.
            const int length =
                bytes < static_cast<int>(sizeof text) - 1 ? bytes : static_cast<int>(sizeof text) - 1;
            std::copy(s, s + length, text);
            text[length] = '\0';
            sum += value + static_cast<long long>(real) + text[0];
        }
        benchmark::DoNotOptimize(sum);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
}

// --- TCP servers on loopback ---

constexpr int CONNECTIONS = 10000;
// The array holds 33 bytes with its terminator; senders and the check use sizeof MESSAGE - 1,
// which is 32.
const char MESSAGE[] = "one unframed message of 32 bytes";

// Binding to port 0 lets the system pick an unused port. The probe socket is closed before
// returning, so the caller can bind the port itself. The number is in host byte order, as the
// htons calls on it expect.
std::uint16_t free_port() {
    SocketCore core;
    Socket* probe = core.create_tcp_server_socket(0);
    const std::uint16_t port = probe->local_address.port;
    core.kill_socket(probe);
    return port;
}

// One client move per connection, the same for every server: connect, send,
// wait until the server has closed. Waiting keeps the backlog from
// overflowing, whose dropped handshakes cost a second each.
void drive_clients(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char buffer[64];
    for (int i = 0; i < CONNECTIONS; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that would end the process.
            send(fd, MESSAGE, sizeof MESSAGE - 1, MSG_NOSIGNAL);
            // Blocks until recv gives 0 (the server closed) or -1 (an error). Only then does the
            // next connection start, so at most one is open from the client's side.
            while (recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
        }
        close(fd);
    }
}

// The socket is already listening on return, so clients may connect before the accept loop's
// thread has started. The address stays zero, which binds to all interfaces.
int plain_listener(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 10);
    return fd;
}

// Reads once, counts what came and closes. The close is what releases the client waiting in
// drive_clients. The counter is atomic because several of these may run at once.
void serve_one(int client, std::atomic<long>* bytes) {
    char buffer[1024];
    const ssize_t n = recv(client, buffer, 1023, 0);
    if (n > 0) *bytes += n;
    close(client);
}

// The total must come to 32 a connection for check_bytes, so the length handed in has to count one
// byte beyond the message: 33 - 1 = 32.
void count_bytes(SocketCore*, Socket*, unsigned char*, int length, void* user) {
    *static_cast<std::atomic<long>*>(user) += length - 1;
}

// Receives for itself, so the count is the plain number of bytes read and nothing is taken off.
void read_message(SocketCore* core, Socket* client, TcpServerClientThreadParams*, void* user) {
    unsigned char buffer[1024];
    const int n = core->receive_socket(client, buffer, 1023);
    if (n > 0) *static_cast<std::atomic<long>*>(user) += n;
}

void check_bytes(benchmark::State& state, long bytes) {
    // With one iteration this is 1 x 10000 x 32 = 320000 bytes. A failed connect or a short read
    // makes the total differ and marks the run as an error.
    const long expected = static_cast<long>(state.iterations()) * CONNECTIONS * (sizeof MESSAGE - 1);
    if (bytes != expected) state.SkipWithError("messages lost");
}

void BM_RunInline(benchmark::State& state) {
    std::atomic<long> bytes{0};
    for (auto _ : state) {
        TcpServer server;
        server.set_client_proc(&count_bytes, &bytes);
        const std::uint16_t port = free_port();
        std::thread loop([&] { server.run(port); });
        // Clients that connect before the server listens would be refused and their messages lost,
        // so the drive waits for the running flag.
        while (!server.is_running())
            std::this_thread::yield();
        drive_clients(port);
        // By now the server has closed every client. The stop message ends run, the join waits for
        // its thread, and only then is the server stopped and destroyed.
        server.send_stop_message();
        loop.join();
        server.stop();
    }
    check_bytes(state, bytes);
}

void BM_PlainAcceptLoop(benchmark::State& state) {
    std::atomic<long> bytes{0};
    for (auto _ : state) {
        const std::uint16_t port = free_port();
        const int listening = plain_listener(port);
        // The loop ends by itself after CONNECTIONS accepts, so it needs no stop message, but it
        // does need one successful connect for each accept.
        std::thread loop([&] {
            for (int i = 0; i < CONNECTIONS; ++i)
                serve_one(accept4(listening, nullptr, nullptr, SOCK_CLOEXEC), &bytes);
        });
        drive_clients(port);
        loop.join();
        close(listening);
    }
    check_bytes(state, bytes);
}

void BM_RunV2Threaded(benchmark::State& state) {
    std::atomic<long> bytes{0};
    for (auto _ : state) {
        TcpServer server;
        // Callback mode and client procedure are both set before the thread enters run_v2.
        server.threaded_client_callback(true);
        server.set_client_proc_v2(&read_message, &bytes);
        const std::uint16_t port = free_port();
        std::thread loop([&] { server.run_v2(port); });
        while (!server.is_running())
            std::this_thread::yield();
        drive_clients(port);
        server.send_stop_message();
        loop.join();
        server.stop();
    }
    check_bytes(state, bytes);
}

void BM_ThreadPerConnection(benchmark::State& state) {
    std::atomic<long> bytes{0};
    for (auto _ : state) {
        const std::uint16_t port = free_port();
        const int listening = plain_listener(port);
        std::atomic<int> finished{0};
        std::thread loop([&] {
            for (int i = 0; i < CONNECTIONS; ++i) {
                const int client = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                // The client descriptor is captured by value, since the loop variable is gone once
                // the next accept begins. The counters are captured by reference and must outlive
                // the thread.
                std::thread([client, &bytes, &finished] {
                    serve_one(client, &bytes);
                    ++finished;
                }).detach();
            }
        });
        drive_clients(port);
        loop.join();
        // Detached threads cannot be joined, so this waits until each has raised the counter, its
        // last use of the shared locals. Leaving earlier could destroy them under a running thread
        // and miss bytes.
        while (finished < CONNECTIONS)
            std::this_thread::yield();
        close(listening);
    }
    check_bytes(state, bytes);
}

// The ours and reference fields are lookup keys into the reporter's times and must match the
// registered benchmark names exactly.
struct Ratio {
    const char* name;
    const char* ours;
    const char* reference;
    double target;
};

const Ratio RATIOS[] = {
    {"sqlite3db / C API, 100000 bound inserts in a transaction and a full select", "SqliteWrapper",
     "SqliteCApi", 1.05},
    {"TcpServer::run inline / plain accept-recv-close loop, 10000 connections", "RunInline",
     "PlainAcceptLoop", 1.10},
    {"TcpServer::run_v2 / a thread per connection, 10000 connections", "RunV2Threaded", "ThreadPerConnection",
     1.20},
};

} // namespace

int main(int argc, char** argv) {
    LogMgr::get().start(nullptr, false);
    const std::pair<const char*, void (*)(benchmark::State&)> benches[] = {
        {"SqliteWrapper", BM_SqliteWrapper}, {"SqliteCApi", BM_SqliteCApi},
        {"RunInline", BM_RunInline},         {"PlainAcceptLoop", BM_PlainAcceptLoop},
        {"RunV2Threaded", BM_RunV2Threaded}, {"ThreadPerConnection", BM_ThreadPerConnection},
    };
    // One iteration already covers the full workload of rows or connections. Real time is used
    // because the servers work in other threads, which the benchmark thread's CPU time would not
    // include.
    for (const auto& [name, function] : benches)
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    std::vector<std::string> flags;
    std::vector<char*> args = qvk::bench::with_interleaved_repetitions(argc, argv, 7, flags);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    qvk::bench::MedianTimes reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Ratio& ratio : RATIOS) {
        const auto ours = reporter.times.find(ratio.ours);
        const auto reference = reporter.times.find(ratio.reference);
        // A benchmark without a recorded time, for instance one excluded by a filter, drops its
        // ratio. The last test keeps the division away from zero.
        if (ours == reporter.times.end() || reference == reporter.times.end() || reference->second <= 0)
            continue;
        // A median of 420 ms against 400 ms prints 1.050. The target is only printed beside it;
        // missing it does not change the exit code.
        std::printf("%s = %.3f (target <= %.2f)\n", ratio.name, ours->second / reference->second,
                    ratio.target);
    }
    LogMgr::get().stop();
    benchmark::Shutdown();
    return 0;
}
