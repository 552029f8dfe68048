// SocketCore on real loopback sockets: what the records hold, what reaches
// the system (checked with the system's own calls) and the log lines.
#include "common/log_capture.h"
#include "net_helpers.h"
#include "qvk/services/socket_core.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qvk {
namespace {

using test::LogCapture;

// The tests use a record's handle as the system's own descriptor, so fcntl, getsockopt and recv
// can check the socket without going through SocketCore.
int fd_of(const Socket* socket) {
    return static_cast<int>(socket->handle);
}

// Starting at -1 means a failed getsockopt also misses the expected value in the caller. EXPECT is
// used because gtest's ASSERT macros need a function returning void.
int int_option(const Socket* socket, int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    EXPECT_EQ(getsockopt(fd_of(socket), level, name, &value, &length), 0);
    return value;
}

// The log lines print the handle in decimal, so expected lines are built from this text.
std::string handle_text(const Socket* socket) {
    return std::to_string(socket->handle);
}

// A connected pair on loopback: client and the server's accepted end.
struct Pair {
    // The destructor's body runs before members are destroyed, so the core is still alive when the
    // three sockets are handed back to it.
    SocketCore core;
    Socket* listening = nullptr;
    Socket* client = nullptr;
    Socket* accepted = nullptr;

    // Port 0 lets the system choose a free port, which is then read from local_address. One thread
    // is enough: the kernel completes the handshake into the listen queue, so connecting returns
    // before accept_connection is called. Accepting first would block.
    Pair() {
        core.start();
        listening = core.create_tcp_server_socket(0);
        client = test::connect_client(core, listening->local_address.port);
        accepted = core.accept_connection(listening);
    }
    // A test that kills one of these sockets itself must set its pointer to null, or the record is
    // freed twice. Null is fine here, as kill_socket only answers false for it.
    ~Pair() {
        core.kill_socket(accepted);
        core.kill_socket(client);
        core.kill_socket(listening);
    }
};

// --- records and the mapping to the system ---

TEST(SocketCore, SlotsFollowTheDeclaredOrder) {
    // Under the Itanium ABI a virtual member pointer holds 1 + its slot's byte
    // offset; the destructor takes slots 0 and 1.
    auto slot = [](auto member) {
        // A member pointer is two words, the function word and an adjustment to this. Only the
        // first matters here. With 8-byte pointers, slot 2 lies at byte 16 and is stored as 17,
        // and (17 - 1) / 8 gives back 2.
        std::ptrdiff_t raw[2];
        std::memcpy(raw, &member, sizeof raw);
        return (raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
    };
    using ConnectByAddress = bool (SocketCore::*)(Socket*, SockAddr*);
    using ConnectByHost = bool (SocketCore::*)(Socket*, const char*, std::uint16_t);
    // The entries stand in the order the slots must have. connect_socket is overloaded, so each
    // form needs a cast to name one type before it can be passed to the generic lambda.
    const std::ptrdiff_t slots[] = {
        slot(&SocketCore::start),
        slot(&SocketCore::stop),
        slot(&SocketCore::create_socket),
        slot(&SocketCore::close_socket),
        slot(&SocketCore::shutdown_socket),
        slot(&SocketCore::kill_socket),
        slot(&SocketCore::bind_socket),
        slot(&SocketCore::listen_socket),
        slot(&SocketCore::create_tcp_server_socket),
        slot(&SocketCore::create_udp_server_socket),
        slot(&SocketCore::accept_connection),
        slot(static_cast<ConnectByAddress>(&SocketCore::connect_socket)),
        slot(static_cast<ConnectByHost>(&SocketCore::connect_socket)),
        slot(&SocketCore::close_connection),
        slot(&SocketCore::send_socket),
        slot(&SocketCore::receive_socket_get_data_len),
        slot(&SocketCore::receive_socket),
        slot(&SocketCore::send_udp),
        slot(&SocketCore::receive_udp),
        slot(&SocketCore::set_socket_option),
    };
    // The two destructor slots come first, so entry 0 must sit in slot 2 and the last of the 20
    // entries in slot 21. A virtual method inserted or moved shifts every slot after it, and the
    // printed index shows where that begins.
    for (std::size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i], static_cast<std::ptrdiff_t>(i) + 2) << i;
}

// A subclass that overrides creation and killing must see the calls the server builders make
// internally. If the builders called the base versions directly, both counters would stay at 0.
TEST(SocketCore, CompositeOperationsCallThroughTheSlots) {
    // Each override counts and then forwards with a qualified call, which skips virtual dispatch
    // and so doesn't call itself again.
    struct Counting : SocketCore {
        int created = 0;
        int killed = 0;
        Socket* create_socket(SOCKET_TYPE type, SOCKET_PROTOCOL protocol) override {
            ++created;
            return SocketCore::create_socket(type, protocol);
        }
        bool kill_socket(Socket* socket) override {
            ++killed;
            return SocketCore::kill_socket(socket);
        }
    } core;
    Socket* server = core.create_tcp_server_socket(0);
    ASSERT_NE(server, nullptr);
    Socket* udp = core.create_udp_server_socket(0);
    ASSERT_NE(udp, nullptr);
    // One creation for each successful builder. This is read before the failing attempt below, so
    // that attempt cannot affect the count.
    EXPECT_EQ(core.created, 2);
    // A port already taken: the builder kills its socket through the slot.
    EXPECT_EQ(core.create_tcp_server_socket(server->local_address.port), nullptr);
    // Read before the test's own two kill_socket calls, which go through the same override and
    // would raise the count to 3.
    EXPECT_EQ(core.killed, 1);
    core.kill_socket(server);
    core.kill_socket(udp);
}

TEST(SocketCore, CreateSocketKeepsTheScriptsValuesAndDefaultsToATcpStream) {
    // The first pair is what the caller passes and the record must keep; the second is what the
    // system must report for the descriptor.
    struct Case {
        SOCKET_TYPE type;
        SOCKET_PROTOCOL protocol;
        int system_type;
        int system_protocol;
    };
    // The last row passes 7 and 9. The record must still hold 7 and 9, while the descriptor itself
    // is an ordinary TCP stream.
    const Case cases[] = {
        {SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP, SOCK_STREAM, IPPROTO_TCP},
        {SOCKET_TYPE_DATAGRAM, SOCKET_PROTOCOL_UDP, SOCK_DGRAM, IPPROTO_UDP},
        {static_cast<SOCKET_TYPE>(7), static_cast<SOCKET_PROTOCOL>(9), SOCK_STREAM, IPPROTO_TCP},
    };
    SocketCore core;
    for (const Case& c : cases) {
        Socket* socket = core.create_socket(c.type, c.protocol);
        ASSERT_NE(socket, nullptr);
        EXPECT_EQ(socket->type, c.type);
        EXPECT_EQ(socket->protocol, c.protocol);
        EXPECT_EQ(int_option(socket, SOL_SOCKET, SO_TYPE), c.system_type);
        EXPECT_EQ(int_option(socket, SOL_SOCKET, SO_PROTOCOL), c.system_protocol);
        EXPECT_EQ(int_option(socket, SOL_SOCKET, SO_DOMAIN), AF_INET);
        // Programs the host starts must not inherit the descriptor.
        EXPECT_TRUE(fcntl(fd_of(socket), F_GETFD) & FD_CLOEXEC);
        // A new record already names localhost as its own side, while the peer stays an empty
        // string because nothing is connected yet.
        EXPECT_STREQ(socket->local_address.host, "localhost");
        EXPECT_EQ(socket->peer_address.host[0], '\0');
        core.kill_socket(socket);
    }
}

// On Linux an accepted descriptor does not inherit close-on-exec from its listener, so the flag
// has to be set for each accepted socket. Type and protocol, in contrast, are expected to match
// the listener's record.
TEST(SocketCore, AcceptedSocketsAreCloseOnExecAndTakeTheListenersKinds) {
    Pair pair;
    ASSERT_NE(pair.accepted, nullptr);
    EXPECT_TRUE(fcntl(fd_of(pair.accepted), F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(pair.accepted->type, SOCKET_TYPE_STREAM);
    EXPECT_EQ(pair.accepted->protocol, SOCKET_PROTOCOL_TCP);
}

TEST(SocketCore, DescriptorZeroIsNeverHandedOutAsAHandle) {
    // The system hands out the lowest free descriptor, so closing 0 makes it the next one a new
    // socket would get. The copy lets the test put standard input back afterwards.
    const int saved_stdin = dup(0);
    ASSERT_GE(saved_stdin, 0);
    ::close(0);
    SocketCore core;
    Socket* socket = core.create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
    // This must be sampled before dup2 reopens descriptor 0. The assertions wait until standard
    // input is restored, so a failing one cannot return early and leave the process without it.
    const bool zero_left_open = fcntl(0, F_GETFD) != -1;
    dup2(saved_stdin, 0);
    ::close(saved_stdin);
    ASSERT_NE(socket, nullptr);
    // Being above 2 keeps the handle clear of standard output and error as well as of 0, which a
    // record uses for having no handle.
    EXPECT_GT(socket->handle, 2u);
    // If the system first gave out 0 and the socket was moved to a higher number, the original
    // must have been closed too, or it would leak.
    EXPECT_FALSE(zero_left_open);
    core.kill_socket(socket);
}

// A default record has handle 0, which is also the number of standard input. Passing it straight
// to close would shut that stream, yet the call must still answer true and log its line.
TEST(SocketCore, CloseConnectionWithoutAHandleLeavesStandardInputOpen) {
    LogCapture log;
    SocketCore core;
    Socket socket; // handle 0
    EXPECT_TRUE(core.close_connection(&socket));
    EXPECT_NE(fcntl(0, F_GETFD), -1);
    EXPECT_EQ(log.count("QVK::SocketCore::close_connection() - socket 0 closed ok."), 1);
}

// kill_socket takes ownership of the record, so it must come from new, and the caller may not
// touch it afterwards. Having no handle does not excuse it from freeing.
TEST(SocketCore, KillSocketWithoutAHandleStillFreesTheRecord) {
    SocketCore core;
    EXPECT_TRUE(core.kill_socket(new Socket())); // the leak check sees the free
    EXPECT_FALSE(core.kill_socket(nullptr));
}

// Besides null pointers, this covers zero lengths and a record without a handle. The log is
// checked once at the end, so a line from any of these calls fails the test.
TEST(SocketCore, NullArgumentsAreRefusedWithoutALine) {
    LogCapture log;
    SocketCore core;
    Socket socket;
    SockAddr address;
    unsigned char byte = 0;
    EXPECT_FALSE(core.close_socket(nullptr));
    EXPECT_FALSE(core.shutdown_socket(nullptr));
    // The record exists here but its handle is 0, so there is nothing to shut down.
    EXPECT_FALSE(core.shutdown_socket(&socket));
    EXPECT_FALSE(core.bind_socket(nullptr, &address));
    EXPECT_FALSE(core.bind_socket(&socket, nullptr));
    EXPECT_FALSE(core.listen_socket(nullptr, 1));
    EXPECT_EQ(core.accept_connection(nullptr), nullptr);
    EXPECT_FALSE(core.connect_socket(nullptr, &address));
    EXPECT_FALSE(core.connect_socket(&socket, static_cast<SockAddr*>(nullptr)));
    EXPECT_FALSE(core.connect_socket(&socket, static_cast<const char*>(nullptr), 1));
    EXPECT_FALSE(core.close_connection(nullptr));
    EXPECT_EQ(core.send_socket(nullptr, &byte, 1), 0);
    EXPECT_EQ(core.send_socket(&socket, nullptr, 1), 0);
    EXPECT_EQ(core.send_socket(&socket, &byte, 0), 0);
    EXPECT_EQ(core.receive_socket_get_data_len(nullptr), 0);
    EXPECT_EQ(core.receive_socket(&socket, nullptr, 1), 0);
    EXPECT_EQ(core.receive_socket(&socket, &byte, 0), 0);
    EXPECT_EQ(core.send_udp(&socket, nullptr, 1, &byte, 1), 0);
    EXPECT_EQ(core.send_udp(&socket, "127.0.0.1", 1, &byte, 0), 0);
    EXPECT_EQ(core.receive_udp(nullptr, nullptr, &byte, 1), 0);
    // This call returns nothing, so the empty log below is the only evidence that it was refused
    // quietly.
    core.set_socket_option(nullptr, SOCKET_OPTION_REUSEADDR);
    EXPECT_TRUE(log.lines().empty());
}

// Starts are not counted. After two starts the first stop answers true and the second false, just
// as a stop before any start does.
TEST(SocketCore, StartAgainStartsAgainAndOneStopEndsIt) {
    SocketCore core;
    EXPECT_FALSE(core.stop());
    EXPECT_TRUE(core.start());
    EXPECT_TRUE(core.start());
    EXPECT_TRUE(core.stop());
    EXPECT_FALSE(core.stop());
}

// --- options ---

TEST(SocketCore, OptionsReachTheSystem) {
    SocketCore core;
    Socket* tcp = core.create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
    Socket* udp = core.create_socket(SOCKET_TYPE_DATAGRAM, SOCKET_PROTOCOL_UDP);
    core.set_socket_option(tcp, SOCKET_OPTION_REUSEADDR);
    core.set_socket_option(tcp, SOCKET_OPTION_TCPNODELAY);
    core.set_socket_option(tcp, SOCKET_OPTION_NONBLOCKING);
    core.set_socket_option(udp, SOCKET_OPTION_BROADCAST);
    EXPECT_EQ(int_option(tcp, SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_EQ(int_option(tcp, IPPROTO_TCP, TCP_NODELAY), 1);
    // Non-blocking mode is a file status flag and not a socket option, so it is read with F_GETFL.
    EXPECT_TRUE(fcntl(fd_of(tcp), F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(int_option(udp, SOL_SOCKET, SO_BROADCAST), 1);
    core.kill_socket(tcp);
    core.kill_socket(udp);
}

TEST(SocketCore, OptionFailuresAndUnknownOptionsAreLogged) {
    LogCapture log;
    SocketCore core;
    Socket* udp = core.create_socket(SOCKET_TYPE_DATAGRAM, SOCKET_PROTOCOL_UDP);
    const std::string prefix = "QVK::SocketCore::set_socket_option() - socket " + handle_text(udp);
    // A value outside the known options must be reported by its number, since it has no name to
    // print.
    core.set_socket_option(udp, static_cast<SOCKET_OPTION>(5));
    EXPECT_EQ(log.count(prefix + " - unknown option (5)."), 1);
    // The option is known but the system refuses it on a datagram socket, so this reaches the
    // other failure line, which prints the option's name.
    core.set_socket_option(udp, SOCKET_OPTION_TCPNODELAY); // not a TCP socket
    EXPECT_EQ(log.count(prefix + " - unable to set socket option SOCKET_OPTION_TCPNODELAY."), 1);
    core.kill_socket(udp);
}

// --- streams ---

TEST(SocketCore, PeekCountsAtMost1023AndLeavesEverythingQueued) {
    Pair pair;
    ASSERT_NE(pair.accepted, nullptr);
    // 5000 bytes is well over the 1023 a peek may report. The pattern wraps at 256, so index 37
    // holds 259 - 256 = 3, and neighbouring bytes always differ, which makes lost or shifted data
    // show up in the comparison.
    std::vector<unsigned char> sent(5000);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(pair.core.send_socket(pair.client, sent.data(), 5000), 5000);
    // Loopback delivers at once, but wait until the kernel shows all of it.
    ASSERT_TRUE(test::wait_until([&] {
        // The probe is larger than the data, so a result of 5000 means exactly everything has
        // arrived. MSG_PEEK leaves the bytes queued for the real reads, and MSG_DONTWAIT makes an
        // early try fail where it would otherwise block.
        unsigned char probe[8192];
        return recv(fd_of(pair.accepted), probe, sizeof probe, MSG_PEEK | MSG_DONTWAIT) == 5000;
    }));
    EXPECT_EQ(pair.core.receive_socket_get_data_len(pair.accepted), 1023);
    // The same answer twice shows that the first call consumed nothing.
    EXPECT_EQ(pair.core.receive_socket_get_data_len(pair.accepted), 1023);
    std::vector<unsigned char> got(5000);
    int total = 0;
    // TCP keeps no message boundaries, so one receive may return only part of the data. The
    // assertion inside ends the loop on 0 or -1, which would otherwise repeat forever or move the
    // offset backwards.
    while (total < 5000) {
        const int n = pair.core.receive_socket(pair.accepted, got.data() + total, 5000 - total);
        ASSERT_GT(n, 0);
        total += n;
    }
    EXPECT_EQ(got, sent);
    // With the peer closed and the queue drained, the stream is at its end and the peek must
    // answer 0 without blocking. The pointer is cleared so that Pair's destructor doesn't kill the
    // client again.
    pair.core.kill_socket(pair.client);
    pair.client = nullptr;
    EXPECT_EQ(pair.core.receive_socket_get_data_len(pair.accepted), 0);
}

TEST(SocketCore, ReceiveLogsOnlyTheBytesReceived) {
    Pair pair;
    ASSERT_EQ(test::send_text(pair.core, pair.client, "abcdef"), 6);
    LogCapture log;
    // Exactly three bytes and no room for a zero: the line must stop at them.
    auto* buffer = new unsigned char[3];
    // Six bytes are waiting but only three fit. The buffer has exactly that size on the heap, so a
    // memory checker would catch a log line that reads on in search of a terminating zero.
    EXPECT_EQ(pair.core.receive_socket(pair.accepted, buffer, 3), 3);
    delete[] buffer;
    EXPECT_EQ(log.count("QVK::SocketCore::receive_socket() - received 3 bytes on socket " +
                        handle_text(pair.accepted) + " - buffer: abc"),
              1);
}

TEST(SocketCore, SendToAResetPeerFailsWithoutASignal) {
    Pair pair;
    // Lingering switched on with a timeout of zero makes close abort the connection with a reset,
    // where a normal close would end it in order.
    const linger abort_on_close{1, 0};
    setsockopt(fd_of(pair.accepted), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    // close_socket and not kill_socket: Pair's destructor still needs the record to free it.
    pair.core.close_socket(pair.accepted);
    unsigned char data[64] = {};
    int result = 0;
    // The reset arrives asynchronously; the default SIGPIPE action would end
    // the test process at the first send after it.
    for (int i = 0; i < 200 && result != -1; ++i) {
        // Early sends may still succeed and return 64. The loop tries up to 200 times, a
        // millisecond apart, and stops at the first -1.
        result = pair.core.send_socket(pair.client, data, sizeof data);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(result, -1);
}

TEST(SocketCore, ConnectFailuresAreLoggedAndAnswerFalse) {
    LogCapture log;
    SocketCore core;
    // With no listener on this port, loopback refuses the connection at once, so the test has no
    // timeout to wait for.
    const std::uint16_t closed_port = test::free_port();
    struct Case {
        const char* host;
        std::uint16_t port;
    };
    // An empty host is refused before any lookup.
    const Case cases[] = {{"", 80}, {"127.0.0.1", closed_port}};
    for (const Case& c : cases) {
        Socket* socket = core.create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
        EXPECT_FALSE(core.connect_socket(socket, c.host, c.port));
        // The host is printed as given. For the empty host the line therefore has two spaces in a
        // row: "server  on port 80 failed."
        EXPECT_EQ(log.count(std::string("QVK::SocketCore::connect_socket() - socket connection to server ") +
                            c.host + " on port " + std::to_string(c.port) + " failed."),
                  1);
        core.kill_socket(socket);
    }
}

TEST(SocketCore, ConnectByAddressUsesItsHostAndPort) {
    SocketCore core;
    Socket* listening = core.create_tcp_server_socket(0);
    Socket* client = core.create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
    SockAddr address;
    address.port = listening->local_address.port;
    // The name has to be resolved to an IPv4 address, because created sockets are of the AF_INET
    // family.
    std::strcpy(address.host, "localhost");
    EXPECT_TRUE(core.connect_socket(client, &address));
    Socket* accepted = core.accept_connection(listening);
    EXPECT_NE(accepted, nullptr);
    core.kill_socket(accepted);
    core.kill_socket(client);
    core.kill_socket(listening);
}

TEST(SocketCore, ServerSocketLinesNameHandleAndPort) {
    LogCapture log;
    SocketCore core;
    Socket* tcp = core.create_tcp_server_socket(0);
    Socket* udp = core.create_udp_server_socket(0);
    // The sockets were asked for port 0, so the lines can only match if they print the port the
    // system chose, which is read back from the record.
    const std::string tcp_port = std::to_string(tcp->local_address.port);
    EXPECT_EQ(
        log.count("QVK::SocketCore::create_tcp_server_socket() - listening on port " + tcp_port + " ok."), 1);
    EXPECT_EQ(log.count("QVK::SocketCore::listen_socket() - listen on port " + tcp_port + " ok."), 1);
    EXPECT_EQ(log.count("QVK::SocketCore::create_udp_server_socket() - bind server socket [" +
                        handle_text(udp) + "] to port [" + std::to_string(udp->local_address.port) + "] ok."),
              1);
    // The first server is still listening on this port, so binding a second one fails and gives
    // the failure line.
    EXPECT_EQ(core.create_tcp_server_socket(tcp->local_address.port), nullptr);
    EXPECT_EQ(log.count("QVK::SocketCore::create_tcp_server_socket() - create server socket on port [" +
                        tcp_port + "] failed."),
              1);
    core.kill_socket(tcp);
    core.kill_socket(udp);
}

// --- datagrams ---

TEST(SocketCore, DatagramsCarryTheSendersAddressWhenAsked) {
    LogCapture log;
    SocketCore core;
    Socket* server = core.create_udp_server_socket(0);
    // The sender is bound as well, so its port is known in advance and can be compared with the
    // one the receiver reports.
    Socket* sender = core.create_udp_server_socket(0);
    const std::uint16_t port = server->local_address.port;
    unsigned char hello[] = "hello";
    // The array holds six bytes with its terminating zero, but only the five letters are sent. The
    // string comparison below works because the receiving buffer starts out zeroed.
    EXPECT_EQ(core.send_udp(sender, "127.0.0.1", port, hello, 5), 5);
    EXPECT_EQ(log.count("QVK::SocketCore::send_udp() - sent 5 bytes on socket " + handle_text(sender) + "."),
              1);

    SockAddr from;
    // Filling the field with x means the comparison passes only if receive_udp writes its own
    // terminating zero.
    std::memset(from.host, 'x', sizeof from.host);
    unsigned char buffer[16] = {};
    EXPECT_EQ(core.receive_udp(server, &from, buffer, sizeof buffer), 5);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "hello");
    EXPECT_STREQ(from.host, "127.0.0.1");
    EXPECT_EQ(from.port, sender->local_address.port);
    EXPECT_EQ(log.count("QVK::SocketCore::receive_udp() - socket " + handle_text(server) +
                        " - received 5 bytes from 127.0.0.1."),
              1);

    EXPECT_EQ(core.send_udp(sender, "localhost", port, hello, 2), 2);
    // A null address is allowed and means the caller doesn't want the sender. The log line then
    // ends after the byte count, without the "from" part.
    EXPECT_EQ(core.receive_udp(server, nullptr, buffer, sizeof buffer), 2);
    EXPECT_EQ(
        log.count("QVK::SocketCore::receive_udp() - socket " + handle_text(server) + " - received 2 bytes."),
        1);
    EXPECT_EQ(core.send_udp(sender, "", port, hello, 2), 0); // nothing to send to
    core.kill_socket(server);
    core.kill_socket(sender);
}

} // namespace
} // namespace qvk
