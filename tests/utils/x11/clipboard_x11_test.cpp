// Under a virtual X server: the clipboard against xclip, another X client,
// in both directions, and the screen size.
#include "qvk/utils/clipboard.h"
#include "qvk/utils/files.h"
#include "qvk/utils/system_info.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Reads by byte count, so zero bytes and line ends arrive unchanged. The text "<no pipe>" makes a
// failed popen show up in the comparison that follows.
std::string run_and_read(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "<no pipe>";
    std::array<char, 65536> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0)
        output.append(chunk.data(), got);
    return output;
}

// The target names the format asked of the clipboard's owner. Error output is discarded, so only
// pasted bytes are compared.
std::string xclip_get(const char* target = "UTF8_STRING") {
    return run_and_read(std::string("xclip -selection clipboard -o -t ") + target + " 2>/dev/null");
}

// xclip -i goes to the background and serves the text until another client
// takes the clipboard; its background half may take the selection only after
// the command returned, so the text is read back until xclip serves it.
void xclip_put(const std::string& text) {
    // Passing the text through a file avoids shell quoting and the length limit of a command line,
    // which a mebibyte would exceed.
    const fs::path file = fs::temp_directory_path() / ("qvk_xclip_in_" + std::to_string(getpid()));
    std::ofstream(file, std::ios::binary) << text;
    // The redirection also keeps the background half of xclip from holding the test's own output
    // open.
    const std::string command = "xclip -selection clipboard -i " + file.string() + " >/dev/null 2>&1";
    // A failed ASSERT leaves only this function, which must return void for it to compile.
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::remove(file);
    // Makes up to 100 attempts with pauses of 20 ms, then returns without an error; a text that
    // never arrived fails in the caller's comparison.
    for (int i = 0; i < 100 && xclip_get() != text; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::string printable_text(std::size_t size) {
    // The fixed seed gives the same characters on each run. They range from '!' to 'z' (33 to
    // 122), so no spaces, line ends or zero bytes occur.
    std::mt19937 random(7);
    std::string text(size, ' ');
    for (char& c : text)
        c = static_cast<char>('!' + random() % 90);
    return text;
}

// Copies the text, checks the reported length against it and frees the buffer, so the caller must
// not use the pointer afterwards. Null becomes "<null>" and leaves the length unchecked.
std::string take(char* buffer, std::size_t* length = nullptr) {
    std::string text = buffer != nullptr ? std::string(buffer) : "<null>";
    if (buffer != nullptr && length != nullptr) {
        EXPECT_EQ(*length, text.size());
    }
    qvk::utils::clipboard_free_ptr(buffer);
    return text;
}

TEST(ClipboardX11, OurTextIsPastedByAnotherClient) {
    // A length of 3 cuts the text to "abc". The next test passes 0, which takes the string up to
    // its terminator.
    ASSERT_TRUE(qvk::utils::clipboard_set_text("abcdef", 3));
    EXPECT_EQ(xclip_get(), "abc");
    EXPECT_EQ(xclip_get("STRING"), "abc");
    const std::string targets = xclip_get("TARGETS");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    EXPECT_NE(targets.find("STRING"), std::string::npos) << targets;
    std::size_t length = 0;
    EXPECT_EQ(take(qvk::utils::clipboard_get_text(&length), &length), "abc");
}

TEST(ClipboardX11, AnotherClientsTextIsReadAndOwnershipMovesBack) {
    ASSERT_TRUE(qvk::utils::clipboard_set_text("ours", 0));
    xclip_put("caf\xc3\xa9 from xclip");
    std::size_t length = 0;
    EXPECT_EQ(take(qvk::utils::clipboard_get_text(&length), &length), "caf\xc3\xa9 from xclip");
    ASSERT_TRUE(qvk::utils::clipboard_set_text("ours again", 0));
    EXPECT_EQ(xclip_get(), "ours again");
}

TEST(ClipboardX11, OneMebibyteGoesBothWays) {
    const std::string big = printable_text(1 << 20);
    ASSERT_TRUE(qvk::utils::clipboard_set_text(big.c_str(), big.size()));
    const std::string pasted = xclip_get();
    EXPECT_EQ(pasted.size(), big.size());
    // Compared with EXPECT_TRUE because EXPECT_EQ would print both megabyte texts on failure.
    EXPECT_TRUE(pasted == big);

    // Dropping three characters keeps the size but shifts the content, so a stale read of the
    // first text can't pass.
    const std::string other = printable_text((1 << 20) + 3).substr(3);
    xclip_put(other);
    std::size_t length = 0;
    const std::string read = take(qvk::utils::clipboard_get_text(&length), &length);
    EXPECT_EQ(read.size(), other.size());
    EXPECT_TRUE(read == other);
}

TEST(ClipboardX11, NoOwnerGivesNullQuickly) {
    // A client that serves one paste and leaves: nobody owns the clipboard afterwards.
    const fs::path file = fs::temp_directory_path() / ("qvk_xclip_once_" + std::to_string(getpid()));
    std::ofstream(file) << "short-lived";
    // xclip_put would not do here, as its reading back would use up the single paste.
    ASSERT_EQ(
        std::system(("xclip -selection clipboard -loops 1 -i " + file.string() + " >/dev/null 2>&1").c_str()),
        0);
    // This is the one paste allowed, after which xclip exits. The pause below gives it time to go.
    EXPECT_EQ(xclip_get(), "short-lived");
    fs::remove(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    // 77 is a marker: a null result must leave the length as it was.
    std::size_t length = 77;
    EXPECT_EQ(qvk::utils::clipboard_get_text(&length), nullptr);
    EXPECT_EQ(length, 77u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST(ScreenX11, DesktopResolutionIsTheVirtualScreens) {
    int width = 0, height = 0;
    ASSERT_TRUE(qvk::utils::get_desktop_resolution(&width, &height));
    // These numbers have to match the screen size the virtual server is started with.
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
}

} // namespace
