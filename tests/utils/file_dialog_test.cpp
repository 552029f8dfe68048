#include "qvk/utils/files.h"

#include "qvk/core/log_mgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qvk;

namespace {

// A stand-in "zenity" on PATH: it records its arguments one per line and
// answers what the test asks for through the environment.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qvk_dialog_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        const fs::path script = dir_ / "bin" / "zenity";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$QVK_FAKE_ARGS\"\n"
                                 "printf '%s\\n' \"$QVK_FAKE_ANSWER\"\n"
                                 "exit \"$QVK_FAKE_STATUS\"\n";
        fs::permissions(script, fs::perms::owner_all);
        if (const char* old = std::getenv("PATH")) old_path_ = old;
        if (const char* old = std::getenv("DISPLAY")) old_display_ = old;
        if (const char* old = std::getenv("WAYLAND_DISPLAY")) old_wayland_ = old;
        ::setenv("DISPLAY", ":99", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("PATH", ((dir_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("QVK_FAKE_ARGS", (dir_ / "args.txt").c_str(), 1);
        answer("/home/user/picked file.png", 0);
    }
    void TearDown() override {
        restore("PATH", old_path_);
        restore("DISPLAY", old_display_);
        restore("WAYLAND_DISPLAY", old_wayland_);
        ::unsetenv("QVK_FAKE_ARGS");
        ::unsetenv("QVK_FAKE_ANSWER");
        ::unsetenv("QVK_FAKE_STATUS");
        fs::remove_all(dir_);
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    static void answer(const std::string& path, int status) {
        ::setenv("QVK_FAKE_ANSWER", path.c_str(), 1);
        ::setenv("QVK_FAKE_STATUS", std::to_string(status).c_str(), 1);
    }
    std::string args() const {
        std::ifstream in(dir_ / "args.txt");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir_;
    std::optional<std::string> old_path_;
    std::optional<std::string> old_display_;
    std::optional<std::string> old_wayland_;
};

} // namespace

TEST_F(FileDialogTest, OpenDialog_PassesFiltersAndDefaultPathAndReturnsChoice) {
    char out[utils::dialog_path_capacity] = {};
    ASSERT_TRUE(utils::nfd_open_dialog("png,jpg;pdf", "/data/start", out));
    EXPECT_STREQ(out, "/home/user/picked file.png");
    EXPECT_EQ(args(), "--file-selection\n--filename=/data/start\n--file-filter=*.png *.jpg\n"
                      "--file-filter=*.pdf\n");
}

TEST_F(FileDialogTest, SaveAndFolderDialogs_AskForTheirKind) {
    char out[utils::dialog_path_capacity] = {};
    ASSERT_TRUE(utils::nfd_save_dialog(nullptr, nullptr, out));
    EXPECT_EQ(args(), "--file-selection\n--save\n");
    answer("/home/user/folder", 0);
    ASSERT_TRUE(utils::nfd_pick_folder("/data/", out));
    EXPECT_STREQ(out, "/home/user/folder");
    EXPECT_EQ(args(), "--file-selection\n--directory\n--filename=/data/\n");
}

TEST_F(FileDialogTest, DefaultPath_ReachesProgramVerbatimWithoutAShell) {
    char out[utils::dialog_path_capacity] = {};
    const std::string tricky = "/tmp/a b;$(touch " + (dir_ / "pwned").string() + ")'\"`x`";
    ASSERT_TRUE(utils::nfd_open_dialog("", tricky.c_str(), out));
    EXPECT_EQ(args(), "--file-selection\n--filename=" + tricky + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(FileDialogTest, CancelOrFailureGivesFalseAndLeavesOutputAlone) {
    for (int status : {1, 5}) {
        answer("", status);
        char out[utils::dialog_path_capacity] = "untouched";
        EXPECT_FALSE(utils::nfd_open_dialog(nullptr, nullptr, out)) << status;
        EXPECT_STREQ(out, "untouched");
    }
    EXPECT_FALSE(utils::nfd_open_dialog(nullptr, nullptr, nullptr));
}

TEST_F(FileDialogTest, PathLongerThanOutputIsRefusedNotCut) {
    answer("/" + std::string(utils::dialog_path_capacity, 'p'), 0);
    char out[utils::dialog_path_capacity] = "untouched";
    EXPECT_FALSE(utils::nfd_open_dialog(nullptr, nullptr, out));
    EXPECT_STREQ(out, "untouched");

    const std::string longest = "/" + std::string(utils::dialog_path_capacity - 2, 'p');
    answer(longest, 0);
    EXPECT_TRUE(utils::nfd_open_dialog(nullptr, nullptr, out));
    EXPECT_EQ(std::string(out), longest);
}

TEST_F(FileDialogTest, MissingDialogProgramGivesFalseAndLogsWhy) {
    const std::string log_file = (dir_ / "dialog.log").string();
    ASSERT_TRUE(LogMgr::get().start(log_file.c_str(), true));
    ::setenv("PATH", (dir_ / "empty").c_str(), 1);
    char out[utils::dialog_path_capacity] = "untouched";
    EXPECT_FALSE(utils::nfd_open_dialog(nullptr, nullptr, out));
    EXPECT_FALSE(utils::nfd_save_dialog(nullptr, nullptr, out));
    EXPECT_FALSE(utils::nfd_pick_folder(nullptr, out));
    EXPECT_STREQ(out, "untouched");
    LogMgr::get().stop();
    std::ifstream in(log_file);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("File dialog: no display, or no dialog program (zenity) could be run."),
              std::string::npos)
        << log;
}

TEST_F(FileDialogTest, NoDisplayGivesFalseWithoutRunningProgram) {
    ::unsetenv("DISPLAY");
    char out[utils::dialog_path_capacity] = "untouched";
    EXPECT_FALSE(utils::nfd_open_dialog(nullptr, nullptr, out));
    EXPECT_STREQ(out, "untouched");
    EXPECT_FALSE(fs::exists(dir_ / "args.txt"));
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_TRUE(utils::nfd_open_dialog(nullptr, nullptr, out));
}
