/*
 * Checks how paths are split into directory and file name, and the directories the library
 * remembers or takes from the environment. Both splitters look for the last separator strictly
 * inside the path, and each has a narrow and a wide form that run over the same cases. The
 * application and bundle directories are process-wide state, so those tests depend on what was set
 * before and the first one puts its setting back.
 */
#include "qvk/utils/files.h"

#include "common/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace qvk;
using qvk::test::ScopedEnv;

namespace {

// A path and the text expected from it. The directory test reuses the type, and there name holds
// the expected directory.
struct FileNameCase {
    const char* path;
    const char* name;
};

// Both slash kinds count, also mixed in one path. A separator at the very start or end does not:
// "a/b/" gives "b/" and "/file" stays whole.
const FileNameCase file_name_cases[] = {
    {"D:\\data\\scene.gltf", "scene.gltf"},
    {"/usr/share/model.obj", "model.obj"},
    {"mixed\\dir/file.txt", "file.txt"},
    {"a/b/", "b/"},
    {"/file", "/file"},
    {"x", "x"},
    {"", ""},
    {"plain.txt", "plain.txt"},
    {"a/b", "b"},
};

// Widens character by character without decoding, which is enough for the ASCII cases here.
std::wstring widen(const char* text) {
    return std::wstring(text, text + std::strlen(text));
}

} // namespace

TEST(Paths, ExtractFileName_PointsBehindLastInnerSeparator) {
    for (const FileNameCase& c : file_name_cases) {
        SCOPED_TRACE(c.path);
        const char* name = utils::extract_file_name(c.path);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name);
        // The result is a pointer into the argument, not a copy, so it lives no longer than the
        // path does.
        EXPECT_GE(name, c.path) << "must point into the path";

        const std::wstring wide = widen(c.path);
        const wchar_t* wide_name = utils::extract_file_name_w(wide.c_str());
        ASSERT_NE(wide_name, nullptr);
        EXPECT_EQ(std::wstring(wide_name), widen(c.name));
    }
    EXPECT_EQ(utils::extract_file_name(nullptr), nullptr);
    EXPECT_EQ(utils::extract_file_name_w(nullptr), nullptr);
}

TEST(Paths, ExtractDir_CopiesDirectoryWithSeparator) {
    // The directory keeps its separator, as in "a/b" to "a/". Without an inner separator it is
    // empty, so "dir/" and "/file" give "" and the call still succeeds.
    const FileNameCase cases[] = {
        {"D:\\data\\scene.gltf", "D:\\data\\"},
        {"/usr/share/model.obj", "/usr/share/"},
        {"scene.gltf", ""},
        {"dir/", ""},
        {"/file", ""},
        {"ab", ""},
        {"a/b", "a/"},
    };
    for (const FileNameCase& c : cases) {
        SCOPED_TRACE(c.path);
        char out[64];
        // The filler makes the zero padding checked below visible; the last byte would otherwise
        // hold whatever was on the stack.
        std::memset(out, 'X', sizeof out);
        EXPECT_TRUE(utils::extract_dir_from_filename(c.path, out, sizeof out));
        EXPECT_STREQ(out, c.name);
        EXPECT_EQ(out[sizeof out - 1], '\0') << "the rest is zero-padded";

        const std::wstring wide = widen(c.path);
        wchar_t wide_out[64];
        EXPECT_TRUE(utils::extract_dir_from_filename_w(wide.c_str(), wide_out, 64));
        EXPECT_EQ(std::wstring(wide_out), widen(c.name));
    }
}

TEST(Paths, ExtractDir_NeverWritesBeyondOutSize) {
    char out[8];
    std::memset(out, 'X', sizeof out);
    // The directory is longer than four characters, so the buffer is filled to its end and gets no
    // terminator. That is why the result is compared by length.
    EXPECT_TRUE(utils::extract_dir_from_filename("D:\\data\\scene.gltf", out, 4));
    EXPECT_EQ(std::string(out, 4), "D:\\d");
    EXPECT_EQ(out[4], 'X');

    std::memset(out, 'X', sizeof out);
    // A size of 0 still reports success but must not write a single byte.
    EXPECT_TRUE(utils::extract_dir_from_filename("a/b", out, 0));
    EXPECT_EQ(out[0], 'X');
}

TEST(Paths, ExtractDir_FindsLastSeparatorOfOverLongPath) {
    // A directory of 1500 characters and a name: the separator lies far
    // beyond any fixed work buffer and must still be the one found.
    const std::string dir = "/" + std::string(1498, 'd') + "/";
    // 1500 characters of directory and 700 of name make 2200, and the output buffer is large
    // enough that nothing is cut.
    const std::string path = dir + std::string(700, 'f');
    std::string out(4096, '\0');
    ASSERT_TRUE(utils::extract_dir_from_filename(path.c_str(), out.data(), out.size()));
    EXPECT_EQ(std::string(out.c_str()), dir);
}

TEST(Paths, ExtractDir_RefusesNullAndEmptyAndLeavesOneCharacterPathAlone) {
    char out[8] = "keep";
    EXPECT_FALSE(utils::extract_dir_from_filename(nullptr, out, sizeof out));
    EXPECT_FALSE(utils::extract_dir_from_filename("a/b", nullptr, 8));
    EXPECT_FALSE(utils::extract_dir_from_filename("", out, sizeof out));
    // A one-character path has no room for an inner separator: the call succeeds but, unlike "ab"
    // above, leaves the buffer as it was.
    EXPECT_TRUE(utils::extract_dir_from_filename("/", out, sizeof out));
    EXPECT_STREQ(out, "keep");
    wchar_t wide_out[8] = L"keep";
    EXPECT_FALSE(utils::extract_dir_from_filename_w(nullptr, wide_out, 8));
    EXPECT_TRUE(utils::extract_dir_from_filename_w(L"x", wide_out, 8));
    EXPECT_EQ(std::wstring(wide_out), L"keep");
}

TEST(Paths, AppDirectory_IsExecutableDirectoryUntilHostSetsOne) {
    const std::string exe_dir = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
    // An empty text removes what the host has set, so the test starts from the default whatever
    // ran before it.
    utils::set_app_directory("");
    EXPECT_STREQ(utils::get_app_directory(), exe_dir.c_str());

    utils::set_app_directory("D:\\work\\");
    EXPECT_STREQ(utils::get_app_directory(), "D:\\work\\");
    // Null is ignored, whereas an empty text resets.
    utils::set_app_directory(nullptr);
    EXPECT_STREQ(utils::get_app_directory(), "D:\\work\\");

    // Puts the default back, as the setting outlives this test.
    utils::set_app_directory("");
    EXPECT_STREQ(utils::get_app_directory(), exe_dir.c_str());
}

TEST(Paths, StoredBundleTexts_AreEmptyUntilSetAndIgnoreNull) {
    // This holds only while nothing in the process has set these texts yet. Nothing here resets
    // them, so an earlier test that sets one would break these two checks.
    EXPECT_STREQ(utils::macos_get_app_bundle_directory(), "");
    EXPECT_STREQ(utils::macos_get_app_exe_directory(), "");
    utils::macos_set_app_bundle_directory("/bundle/");
    utils::macos_set_app_exe_directory("/exe/");
    utils::macos_set_app_bundle_directory(nullptr);
    EXPECT_STREQ(utils::macos_get_app_bundle_directory(), "/bundle/");
    EXPECT_STREQ(utils::macos_get_app_exe_directory(), "/exe/");
}

TEST(Paths, TempDirectory_EndsWithSeparatorAndIsEmptyWhenTooLong) {
    char out[utils::temp_directory_capacity];
    {
        // Each case has a block of its own, so one ScopedEnv is destroyed before the next is made.
        ScopedEnv env("TMPDIR", "/var/tmp/qvk");
        utils::temp_directory_path(out);
        EXPECT_STREQ(out, "/var/tmp/qvk/");
    }
    {
        // 253 characters plus the added "/" still fit with the terminator.
        const std::string fits = "/" + std::string(252, 't');
        ScopedEnv env("TMPDIR", fits);
        utils::temp_directory_path(out);
        EXPECT_EQ(std::string(out), fits + "/");
    }
    {
        // 301 characters are too many. The filler shows that the buffer is emptied, not left alone
        // or given a cut path that would name another folder.
        ScopedEnv env("TMPDIR", "/" + std::string(300, 't'));
        std::memset(out, 'X', sizeof out);
        utils::temp_directory_path(out);
        EXPECT_STREQ(out, "");
    }
    // Null has to be accepted; returning at all is the check.
    utils::temp_directory_path(nullptr);
}
