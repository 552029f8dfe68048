#include "qvk/utils/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace qvk;

namespace {

// Permission bits do not stop root from reading.
bool running_as_root() {
    return ::geteuid() == 0;
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qvk_files_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::string write(const char* name, const std::string& bytes) const {
        const std::string p = path(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir_;
};

std::string pattern_bytes(std::size_t n) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return bytes;
}

} // namespace

TEST_F(FilesTest, FileContentRead_ReturnsEveryByteOfFileLargerThanStreamBuffer) {
    const std::string bytes = pattern_bytes(3 * 1024 * 1024 + 17);
    const std::string p = write("big.bin", bytes);
    std::uint64_t size = 0;
    char* data = utils::file_content_read(p.c_str(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, bytes.size());
    EXPECT_EQ(std::string(data, size), bytes);
    utils::file_content_free(data);

    data = utils::read_file_content(p.c_str(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, size), bytes);
    utils::file_content_free(data);
    EXPECT_EQ(utils::file_size(p.c_str()), bytes.size());
}

TEST_F(FilesTest, FileContentRead_EmptyFileGivesNullAndSizeZero) {
    const std::string p = write("empty.bin", "");
    std::uint64_t size = 99;
    EXPECT_EQ(utils::file_content_read(p.c_str(), &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(utils::file_size(p.c_str()), 0u);
    EXPECT_TRUE(utils::file_check(p.c_str()));
}

TEST_F(FilesTest, FileContentReadV2_AddZeroAppendsTerminatorAndKeepsFileSize) {
    const std::string p = write("five.txt", std::string("ab\0cd", 5));
    std::uint64_t size = 0;
    char* data = utils::file_content_read_v2(p.c_str(), &size, true);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(data, 6), std::string("ab\0cd\0", 6));
    utils::file_content_free(data);

    data = utils::file_content_read_v2(p.c_str(), nullptr, false);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 5), std::string("ab\0cd", 5));
    utils::clipboard_free_ptr(data);
}

TEST_F(FilesTest, MissingFileOrDirectoryIsNoFile) {
    // fopen opens a directory for reading here; none of these may treat it as a file.
    for (const std::string& p : {path("missing.bin"), dir_.string(), path("no/such/dir/file")}) {
        SCOPED_TRACE(p);
        std::uint64_t size = 7;
        EXPECT_FALSE(utils::file_check(p.c_str()));
        EXPECT_EQ(utils::file_size(p.c_str()), 0u);
        EXPECT_EQ(utils::file_content_read(p.c_str(), &size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(utils::file_content_read_v2(p.c_str(), nullptr, true), nullptr);
    }
    EXPECT_FALSE(utils::file_create(dir_.string().c_str()));
    EXPECT_FALSE(utils::file_content_write(dir_.string().c_str(), "x", 1));
    EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(FilesTest, NullPathGivesFailureEverywhere) {
    std::uint64_t size = 7;
    EXPECT_FALSE(utils::file_check(nullptr));
    EXPECT_FALSE(utils::file_create(nullptr));
    EXPECT_EQ(utils::file_size(nullptr), 0u);
    EXPECT_EQ(utils::file_content_read(nullptr, &size), nullptr);
    EXPECT_EQ(utils::read_file_content(nullptr, nullptr), nullptr);
    EXPECT_EQ(utils::file_content_read_v2(nullptr, &size, true), nullptr);
    EXPECT_FALSE(utils::file_content_write(nullptr, "x", 1));
    utils::file_content_free(nullptr);
    utils::clipboard_free_ptr(nullptr);
}

TEST_F(FilesTest, FileCreate_EmptiesExistingFileAndCreatesMissingOne) {
    const std::string p = write("full.txt", "some text");
    EXPECT_TRUE(utils::file_create(p.c_str()));
    EXPECT_EQ(fs::file_size(p), 0u);
    const std::string fresh = path("fresh.txt");
    EXPECT_TRUE(utils::file_create(fresh.c_str()));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_FALSE(utils::file_create(path("no/such/dir/f.txt").c_str()));
}

TEST_F(FilesTest, FileContentWrite_WritesExactBytesAndRefusesNothingToWrite) {
    const std::string bytes = pattern_bytes(200000);
    const std::string p = path("out.bin");
    EXPECT_TRUE(utils::file_content_write(p.c_str(), bytes.data(), bytes.size()));
    EXPECT_EQ(slurp(p), bytes);

    EXPECT_FALSE(utils::file_content_write(p.c_str(), nullptr, 4));
    EXPECT_FALSE(utils::file_content_write(p.c_str(), "abcd", 0));
    EXPECT_EQ(slurp(p), bytes) << "a refused write must leave the file alone";
}

TEST_F(FilesTest, FileContentWrite_ReportsFullDiskAsFailure) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "this machine has no /dev/full, the device that stands for a full disk";
    // A small write fails only when the buffer is flushed at close; a large
    // one already in fwrite. Both must be reported.
    for (std::size_t n : {std::size_t{3}, std::size_t{1} << 20}) {
        const std::string bytes = pattern_bytes(n);
        EXPECT_FALSE(utils::file_content_write("/dev/full", bytes.data(), bytes.size())) << n;
    }
}

TEST_F(FilesTest, FileSize_MeasuresFilesAbove4GiB) {
    const std::string p = path("sparse.bin");
    const std::uint64_t size = (std::uint64_t{5} << 30) + 3;
    std::ofstream(p, std::ios::binary).put('x');
    std::error_code ec;
    fs::resize_file(p, size, ec);
    if (ec) GTEST_SKIP() << "this file system cannot hold a sparse 5 GiB file: " << ec.message();
    EXPECT_EQ(utils::file_size(p.c_str()), size);
}

TEST_F(FilesTest, UnreadableFileAndDirectoryGiveFailure) {
    if (running_as_root()) GTEST_SKIP() << "running as root, whom permission bits do not stop";
    const std::string locked = write("locked.bin", "secret");
    fs::permissions(locked, fs::perms::none);
    EXPECT_FALSE(utils::file_check(locked.c_str()));
    EXPECT_EQ(utils::file_content_read(locked.c_str(), nullptr), nullptr);
    EXPECT_EQ(utils::file_size(locked.c_str()), 0u);

    const std::string inner = write("inner.bin", "data");
    fs::permissions(dir_, fs::perms::none);
    EXPECT_FALSE(utils::file_check(inner.c_str()));
    EXPECT_EQ(utils::file_content_read(inner.c_str(), nullptr), nullptr);
    EXPECT_FALSE(utils::file_content_write(path("new.bin").c_str(), "x", 1));
    EXPECT_FALSE(utils::file_create(path("new2.bin").c_str()));
}
