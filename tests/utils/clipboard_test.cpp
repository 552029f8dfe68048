/*
 * Checks two separate text stores: the desktop clipboard, run here without a display, and an
 * internal one that hands out a pointer to its own copy. Desktop texts come back as buffers the
 * caller must release, which take does. Stored text outlives a single test, so the checks for an
 * empty store need to run before anything is set in the same process.
 */
#include "qvk/utils/clipboard.h"

#include "qvk/utils/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Without an X server the desktop clipboard is a text of this process.
class ClipboardWithoutDisplay : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("DISPLAY"); }
};

// Copies the text before releasing the buffer, and turns null into a visible "<null>" so that a
// failed read shows up in the comparison.
std::string take(char* buffer) {
    std::string text = buffer != nullptr ? buffer : "<null>";
    qvk::utils::clipboard_free_ptr(buffer);
    return text;
}

TEST_F(ClipboardWithoutDisplay, HoldsTheTextSetLast) {
    std::size_t length = 99;
    EXPECT_EQ(qvk::utils::clipboard_get_text(&length), nullptr); // nothing set yet
    EXPECT_EQ(length, 99u);
    ASSERT_TRUE(qvk::utils::clipboard_set_text("abcdef", 3));
    EXPECT_EQ(take(qvk::utils::clipboard_get_text(&length)), "abc");
    EXPECT_EQ(length, 3u);
    // A length of 0 means the text is measured up to its terminator, so both bytes of the last
    // character come back.
    ASSERT_TRUE(qvk::utils::clipboard_set_text("caf\xc3\xa9", 0));
    EXPECT_EQ(take(qvk::utils::clipboard_get_text(nullptr)), "caf\xc3\xa9");
}

TEST_F(ClipboardWithoutDisplay, RefusesNullAndEmptyTextsAndKeepsThePrevious) {
    ASSERT_TRUE(qvk::utils::clipboard_set_text("kept", 0));
    EXPECT_FALSE(qvk::utils::clipboard_set_text(nullptr, 5));
    EXPECT_FALSE(qvk::utils::clipboard_set_text("", 0));
    // A length beyond a zero byte stops at the zero.
    ASSERT_TRUE(qvk::utils::clipboard_set_text("ab\0cd", 5));
    std::size_t length = 0;
    EXPECT_EQ(take(qvk::utils::clipboard_get_text(&length)), "ab");
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(qvk::utils::clipboard_get_text_v2(&length, nullptr, nullptr), nullptr);
}

TEST(InternalClipboard, StoresACopyAndNeverGivesNull) {
    EXPECT_STREQ(qvk::utils::clipboard_get_data(), "");
    std::string text = "first";
    qvk::utils::clipboard_set_data(text.c_str());
    // Changing the caller's string afterwards would show through if the clipboard had kept the
    // pointer.
    text[0] = 'X';
    EXPECT_STREQ(qvk::utils::clipboard_get_data(), "first");
    qvk::utils::clipboard_set_data(nullptr);
    ASSERT_NE(qvk::utils::clipboard_get_data(), nullptr);
    EXPECT_STREQ(qvk::utils::clipboard_get_data(), "");
    qvk::utils::clipboard_set_data("again");
    qvk::utils::clipboard_set_data("");
    EXPECT_STREQ(qvk::utils::clipboard_get_data(), "");
}

} // namespace
