/*
 * Checks the splitting of a path into directory and file name, the test that keeps a relative name
 * below its directory, the sleep functions and the 64-bit query. The path checks run tables of
 * inputs through one call each and print the offending input on failure. The sleeps are measured
 * against a steady clock, and only a lower bound is checked.
 */
#include "qvk/core/app_info.h"
#include "qvk/core/path_split.h"
#include "qvk/core/thread_sleep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

using qvk::ExtractFilenameFromPath;

namespace {

// For a path without any separator the expected result is false and both parts are empty, even if
// the text is a plain file name.
struct SplitCase {
    const char* path;
    bool result;
    const char* dir;
    const char* file;
};

} // namespace

TEST(ExtractFilenameFromPath, SplitsDirectoryAndFile) {
    const SplitCase cases[] = {
        {"c:/dir/file.txt", true, "c:/dir/", "file.txt"},
        {"c:\\dir\\sub\\file.txt", true, "c:\\dir\\sub\\", "file.txt"},
        {"\"c:/dir/file.txt\"", true, "c:/dir/", "file.txt"},
        {"/dir/", true, "/dir/", ""},
        {"/file", true, "/", "file"},
        {"file.txt", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        // The buffers are zero-filled and one byte smaller is passed as the size, so there is
        // always a terminating zero for the string comparison.
        char dir[64] = {}, file[64] = {};
        EXPECT_EQ(ExtractFilenameFromPath(c.path, dir, sizeof dir - 1, file, sizeof file - 1), c.result)
            << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(file, c.file) << c.path;
    }
}

TEST(ExtractFilenameFromPath, CutsAtTheGivenSizesAndAcceptsNulls) {
    char dir[8] = {}, file[8] = {};
    // The sizes count copied characters: 4 of "/long/directory/" leave "/lon" and 3 of the file
    // name leave "nam". The larger zeroed arrays supply the terminator.
    EXPECT_TRUE(ExtractFilenameFromPath("/long/directory/name.extension", dir, 4, file, 3));
    EXPECT_STREQ(dir, "/lon");
    EXPECT_STREQ(file, "nam");
    EXPECT_FALSE(ExtractFilenameFromPath(nullptr, dir, 4, file, 3));
    EXPECT_STREQ(dir, "/lon"); // a refused call leaves the outputs alone
    EXPECT_TRUE(ExtractFilenameFromPath("/a/b", nullptr, 0, nullptr, 0));

    // A quoted path with no directory room must not copy a negative length.
    char untouched[4] = {};
    EXPECT_TRUE(ExtractFilenameFromPath("\"/a/b\"", untouched, 0, nullptr, 0));
    EXPECT_STREQ(untouched, "");
}

TEST(PathStaysBelow, RefusesNamesThatLeaveOrCutTheDirectory) {
    using namespace std::string_view_literals;
    // A ".." component is refused even where the path would end up inside again, as in "sub/../x",
    // while dots within a longer component, as in "x../y" or "...", are ordinary. The sv suffix
    // keeps the characters after an embedded zero; a plain literal would stop at "x.png" and be
    // accepted.
    const struct {
        std::string_view name;
        bool below;
    } cases[] = {
        {"x.png", true},        {"sub/x.png", true},    {"sub\\x.png", true},
        {"./x.png", true},      {"x../y", true},        {"..x/y", true},
        {"x..", true},          {"sub/.../x", true},    {"", false},
        {"/etc/passwd", false}, {"\\share\\x", false},  {"C:\\x.png", false},
        {"c:x.png", false},     {"..", false},          {"../x", false},
        {"..\\x", false},       {"sub/../../x", false}, {"sub\\..\\x", false},
        {"sub/..", false},      {"sub/../x", false},    {"x.png\0.jpg"sv, false},
        {"x\0"sv, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvk::path_stays_below(c.name), c.below) << std::string(c.name);
}

// A sleep may last longer than asked, depending on the scheduler, so no upper bound is tested. The
// units differ per call: 5000 microseconds are 5 ms and 2000000 nanoseconds are 2 ms.
TEST(ThreadSleep, WaitsTheNamedDurations) {
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    qvk::ThreadSleep(20);
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(20));
    start = clock::now();
    qvk::ThreadSleep_micro(5000);
    EXPECT_GE(clock::now() - start, std::chrono::microseconds(5000));
    start = clock::now();
    qvk::ThreadSleep_nano(2000000);
    EXPECT_GE(clock::now() - start, std::chrono::nanoseconds(2000000));
    start = clock::now();
    qvk::utils::thread_sleep(5);
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(5));
}

TEST(AppInfo, ReportsA64BitProcess) {
    EXPECT_TRUE(qvk::Is64BitApp());
    EXPECT_TRUE(qvk::utils::is_64_bit_app());
}
