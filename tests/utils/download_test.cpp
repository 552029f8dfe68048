// Downloads from a loopback server (tests/utils/http_test_server.py) through
// the real libcurl. Each test starts its own server, so the slow cases (a
// stalled body, a body sent over more than five seconds) run side by side.
#include "qvk/utils/download.h"

#include <gtest/gtest.h>

#include "common/reference_tools.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "common/temp_dir.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Debian's own programs by full path: a PATH may put other copies first.
constexpr const char* PYTHON = "/usr/bin/python3";
constexpr const char* OPENSSL = "/usr/bin/openssl";
constexpr const char* DATE = "/usr/bin/date";

// The server lives while its standard output is open; closing the pipe ends it.
class TestServer {
public:
    explicit TestServer(const std::string& arguments = "") {
        // QVK_TEST_DATA_DIR is "<source>/tests/data/"; the script sits beside this file.
        const fs::path tests = fs::path(QVK_TEST_DATA_DIR).parent_path().parent_path();
        const std::string script = (tests / "utils" / "http_test_server.py").string();
        pipe_ = popen(("exec " + std::string(PYTHON) + " '" + script + "' " + arguments).c_str(), "r");
        char line[32] = {};
        if (pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr) port_ = std::atoi(line);
    }
    ~TestServer() {
        if (pipe_ != nullptr) pclose(pipe_);
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }

private:
    std::FILE* pipe_ = nullptr;
    int port_ = 0;
};

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::make_temp_dir("download");
        server_ = std::make_unique<TestServer>();
        ASSERT_GT(server_->port(), 0) << "the test server did not start";
    }
    void TearDown() override {
        server_.reset();
        fs::remove_all(dir_);
    }

    std::string url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(server_->port()) + path;
    }
    std::string file(const char* name) const { return (dir_ / name).string(); }
    std::size_t files_in_dir() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    test::LogCapture log_;
    fs::path dir_;
    std::unique_ptr<TestServer> server_;
};

struct MemoryFree {
    void operator()(unsigned char* buffer) const { utils::curl_free_memory(buffer); }
};

TEST_F(Download, BodyReachesFileMemoryAndCallerBuffer) {
    ASSERT_TRUE(utils::curl_download_file(url("/hello").c_str(), file("hello").c_str()));
    EXPECT_EQ(read_text(file("hello")), "hello, world\n");
    EXPECT_EQ(files_in_dir(), 1u) << "no temporary file is left behind";

    unsigned char* raw = nullptr;
    std::uint64_t size = 0;
    ASSERT_TRUE(utils::curl_download_file_in_memory(url("/hello").c_str(), &raw, &size));
    const std::unique_ptr<unsigned char, MemoryFree> body(raw);
    ASSERT_EQ(size, 13u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(body.get()), size), "hello, world\n");
    EXPECT_EQ(body.get()[size], 0);

    // The first four bytes are copied; the full size is reported.
    char bytes[8] = "#######";
    ASSERT_TRUE(utils::curl_get_data(url("/ten").c_str(), bytes, 4, &size));
    EXPECT_EQ(size, 10u);
    EXPECT_STREQ(bytes, "0123###");

    ASSERT_TRUE(utils::curl_get_data(url("/agent").c_str(), bytes, 0, &size));
    unsigned char* agent = nullptr;
    ASSERT_TRUE(utils::curl_download_file_in_memory(url("/agent").c_str(), &agent, &size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(agent), size), "qv-libcurl-agent/1.0");
    utils::curl_free_memory(agent);

    unsigned char* empty = reinterpret_cast<unsigned char*>(&size);
    ASSERT_TRUE(utils::curl_download_file_in_memory(url("/empty").c_str(), &empty, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(empty, nullptr);
    EXPECT_FALSE(utils::curl_free_memory(nullptr));
}

TEST_F(Download, ErrorStatusIsAFailure) {
    for (const char* path : {"/missing", "/broken"}) {
        SCOPED_TRACE(path);
        log_.clear();
        const std::string u = url(path);
        EXPECT_FALSE(utils::curl_download_file(u.c_str(), file("out").c_str()));
        EXPECT_FALSE(fs::exists(file("out")));
        EXPECT_EQ(log_.count("cURL download file - downloading file failed (" + u + ")"), 1);
        EXPECT_EQ(log_.count("cURL download file - error: HTTP response code said error"), 1);

        unsigned char* body = nullptr;
        std::uint64_t size = 77;
        EXPECT_FALSE(utils::curl_download_file_in_memory(u.c_str(), &body, &size));
        EXPECT_EQ(body, nullptr);
        EXPECT_EQ(size, 77u);
        EXPECT_EQ(log_.count("cURL download file in memory failed (" + u + ")"), 1);

        // The caller's buffer still gets what the server sent with the status.
        char bytes[64] = {};
        EXPECT_FALSE(utils::curl_get_data(u.c_str(), bytes, sizeof bytes, &size));
        EXPECT_EQ(std::string(bytes, size),
                  std::string(path) == "/missing" ? "no such file" : "server error");
        EXPECT_EQ(log_.count("cURL get data - downloading data failed (" + u + ")"), 1);
        EXPECT_EQ(log_.count("cURL get data - error: HTTP response code said error"), 1);

        double time = 0;
        char text[utils::curl_time_text_capacity];
        long length = 0;
        EXPECT_FALSE(utils::curl_get_file_time_and_size(u.c_str(), &time, text, &length));
        EXPECT_EQ(log_.count("cURL get file time and size failed (" + u + ")"), 1);
    }
    EXPECT_EQ(files_in_dir(), 0u);
}

TEST_F(Download, RedirectsFollowedOnlyToWebSchemesAndNotForever) {
    std::uint64_t size = 0;
    char bytes[64] = {};
    ASSERT_TRUE(utils::curl_get_data(url("/redirect").c_str(), bytes, sizeof bytes, &size));
    EXPECT_EQ(std::string(bytes, size), "hello, world\n");

    EXPECT_FALSE(utils::curl_download_file(url("/redirect-file").c_str(), file("out").c_str()));
    EXPECT_FALSE(fs::exists(file("out")));
    EXPECT_TRUE(log_.contains_prefix("cURL download file - error: "));
    size = 0;
    EXPECT_FALSE(utils::curl_get_data(url("/redirect-file").c_str(), bytes, sizeof bytes, &size));
    EXPECT_EQ(size, 0u) << "nothing of the local file is read";

    log_.clear();
    EXPECT_FALSE(utils::curl_get_data(url("/loop").c_str(), bytes, sizeof bytes, &size));
    EXPECT_EQ(log_.count("cURL get data - error: Number of redirects hit maximum amount"), 1);

    // Other schemes are refused outright, not only after a redirect.
    EXPECT_FALSE(utils::curl_get_data("file:///etc/hostname", bytes, sizeof bytes, &size));
}

TEST_F(Download, HeadGivesFileTimeAndSize) {
    double time = 0;
    char text[utils::curl_time_text_capacity] = {};
    long size = 0;
    ASSERT_TRUE(utils::curl_get_file_time_and_size(url("/hello").c_str(), &time, text, &size));
    EXPECT_EQ(time, 1445412480.0);
    EXPECT_EQ(size, 13);
    // date(1) formats the same moment in the same local time zone.
    EXPECT_EQ(std::string(text),
              qvk::test::tool_output(std::string(DATE) + " -d @1445412480 '+%a %b %e %H:%M:%S %Y'"));

    // No time from the server: false, the size still arrives.
    time = -5;
    size = 0;
    EXPECT_FALSE(utils::curl_get_file_time_and_size(url("/no-time").c_str(), &time, text, &size));
    EXPECT_EQ(time, -5);
    EXPECT_EQ(size, 3);

    EXPECT_FALSE(utils::curl_get_file_time_and_size(url("/hello").c_str(), nullptr, text, &size));
    EXPECT_FALSE(utils::curl_get_file_time_and_size(url("/hello").c_str(), &time, nullptr, &size));
    EXPECT_FALSE(utils::curl_get_file_time_and_size(url("/hello").c_str(), &time, text, nullptr));
}

TEST_F(Download, StalledBodyIsCutAndLeavesNoFile) {
    const std::string kept = "older download";
    std::ofstream(file("out"), std::ios::binary) << kept;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(utils::curl_download_file(url("/stall").c_str(), file("out").c_str()));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(seconds, 4.0);
    EXPECT_LT(seconds, 9.0);
    EXPECT_EQ(read_text(file("out")), kept) << "the existing file is left as it was";
    EXPECT_EQ(files_in_dir(), 1u) << "no partial file is left behind";
    EXPECT_EQ(log_.count("cURL download file - error: Timeout was reached"), 1);
}

TEST_F(Download, SteadyBodyLongerThanFiveSecondsCompletes) {
    ASSERT_TRUE(utils::curl_download_file(url("/steady").c_str(), file("big").c_str()));
    const std::string body = read_text(file("big"));
    ASSERT_EQ(body.size(), 8u << 20);
    EXPECT_EQ(static_cast<unsigned char>(body[(128 << 10) * 63]), 63);
}

TEST_F(Download, SelfSignedHttpsIsRefused) {
    const std::string cert = file("cert.pem");
    const std::string key = file("key.pem");
    qvk::test::tool_output(std::string(OPENSSL) +
                           " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
                           "/CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                           key + "' -out '" + cert + "' 2>/dev/null");
    TestServer tls("--tls '" + cert + "' '" + key + "'");
    ASSERT_GT(tls.port(), 0);
    const std::string u = "https://127.0.0.1:" + std::to_string(tls.port()) + "/hello";
    char bytes[64] = {};
    std::uint64_t size = 0;
    EXPECT_FALSE(utils::curl_get_data(u.c_str(), bytes, sizeof bytes, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(log_.count("cURL get data - downloading data failed (" + u + ")"), 1);
    EXPECT_FALSE(utils::curl_download_file(u.c_str(), file("out").c_str()));
    EXPECT_FALSE(fs::exists(file("out")));
}

TEST_F(Download, BadArgumentsAndUnwritableTargets) {
    const std::string u = url("/hello");
    EXPECT_FALSE(utils::curl_download_file(nullptr, file("out").c_str()));
    EXPECT_FALSE(utils::curl_download_file("", file("out").c_str()));
    EXPECT_FALSE(utils::curl_download_file(u.c_str(), nullptr));
    EXPECT_FALSE(utils::curl_download_file(u.c_str(), ""));
    const std::string nowhere = file("no_such_dir/out");
    EXPECT_FALSE(utils::curl_download_file(u.c_str(), nowhere.c_str()));
    EXPECT_EQ(log_.count("cURL download file - unable to open " + nowhere), 1);

    std::uint64_t size = 0;
    EXPECT_FALSE(utils::curl_download_file_in_memory(nullptr, nullptr, &size));
    EXPECT_FALSE(utils::curl_get_data(u.c_str(), nullptr, 4, &size));
    EXPECT_FALSE(utils::curl_get_data("", &size, 4, &size));
    double time = 0;
    char text[utils::curl_time_text_capacity];
    long length = 0;
    EXPECT_FALSE(utils::curl_get_file_time_and_size(nullptr, &time, text, &length));
    EXPECT_EQ(files_in_dir(), 0u);
}

TEST_F(Download, CredentialsInUrlsAreNotLogged) {
    const std::string u = "http://alice:s3cret@127.0.0.1:" + std::to_string(server_->port()) + "/missing";
    char bytes[4];
    EXPECT_FALSE(utils::curl_get_data(u.c_str(), bytes, sizeof bytes, nullptr));
    EXPECT_EQ(log_.count("cURL get data - downloading data failed (http://***@127.0.0.1:" +
                         std::to_string(server_->port()) + "/missing)"),
              1);
    for (const std::string& line : log_.lines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(Download, ThreadsTransferAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> done(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                char bytes[16] = {};
                std::uint64_t size = 0;
                if (utils::curl_get_data(url("/hello").c_str(), bytes, sizeof bytes, &size) && size == 13 &&
                    std::string(bytes, 13) == "hello, world\n")
                    ++done[static_cast<std::size_t>(t)];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const int d : done)
        EXPECT_EQ(d, 10);
    // Loaded once for the whole process: the version is logged once at most.
    int versions = 0;
    for (const std::string& line : log_.lines())
        versions += line.rfind("cURL version: ", 0) == 0;
    EXPECT_LE(versions, 1);
}

} // namespace
} // namespace qvk
