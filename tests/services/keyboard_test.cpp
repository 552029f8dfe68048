// Keyboard without an X server: the key map and the state the host sets.
// (tests/services/x11/ reads keys pressed on a virtual X server.)
#include "qvk/services/keyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qvk {
namespace {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host's state is what counts here, whatever the environment has.
        const char* display = std::getenv("DISPLAY");
        if (display) saved_display_ = display;
        ::unsetenv("DISPLAY");
        keyboard_.init();
    }
    void TearDown() override {
        if (!saved_display_.empty()) ::setenv("DISPLAY", saved_display_.c_str(), 1);
    }
    Keyboard keyboard_;
    std::string saved_display_;
};

TEST_F(KeyboardTest, TranslatesBetweenKeyCodesAndVirtualKeys) {
    const struct {
        unsigned code, vk;
    } pairs[] = {
        {KEYCODE_ESCAPE, 27},
        {KEYCODE_1, 49},
        {KEYCODE_0, 48},
        {KEYCODE_A, 65},
        {KEYCODE_Q, 81},
        {KEYCODE_M, 77},
        {KEYCODE_LEFT_CONTROL, 162},
        {KEYCODE_RIGHT_ALT, 165},
        {KEYCODE_F10, 121},
        {KEYCODE_F11, 122},
        {KEYCODE_F15, 126},
        {KEYCODE_KEYPAD_0, 96},
        {KEYCODE_KEYPAD_ENTER, 156},
        {KEYCODE_KEYPAD_DIVIDE, 111},
        {KEYCODE_HOME, 36},
        {KEYCODE_DELETE, 46},
        {KEYCODE_SLEEP, 95},
        {KEYCODE_APPLICATIONS, 93},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(keyboard_.convert_kc_to_vk(p.code), p.vk) << p.code;
        EXPECT_EQ(keyboard_.convert_vk_to_kc(p.vk), p.code) << p.vk;
    }
    // Keys the map does not know.
    EXPECT_EQ(keyboard_.convert_kc_to_vk(KEYCODE_MINUS), 0u);
    EXPECT_EQ(keyboard_.convert_kc_to_vk(KEYCODE_SEMICOLON), 0u);
    EXPECT_EQ(keyboard_.convert_vk_to_kc(189), 0u);
    // A second init keeps the map as it is.
    EXPECT_TRUE(keyboard_.init());
    EXPECT_EQ(keyboard_.convert_kc_to_vk(KEYCODE_A), 65u);
}

TEST_F(KeyboardTest, HostSetStatesReadBackByCodeAndByVirtualKey) {
    EXPECT_TRUE(keyboard_.set_key_state(KEYCODE_SPACE, 1));
    EXPECT_TRUE(keyboard_.is_key_down(KEYCODE_SPACE));
    EXPECT_TRUE(keyboard_.is_virtual_key_down(32));
    EXPECT_TRUE(keyboard_.is_virtual_key_down(288)); // low 8 bits
    EXPECT_TRUE(keyboard_.is_key_down_raw(32));
    EXPECT_TRUE(keyboard_.set_key_state(KEYCODE_SPACE, 0));
    EXPECT_FALSE(keyboard_.is_key_down(KEYCODE_SPACE));

    // The state argument decides, for virtual keys as for codes.
    EXPECT_TRUE(keyboard_.set_virtual_key_state(65, 1));
    EXPECT_TRUE(keyboard_.is_key_down(KEYCODE_A));
    EXPECT_TRUE(keyboard_.set_virtual_key_state(65 + 256, 0));
    EXPECT_FALSE(keyboard_.is_key_down(KEYCODE_A));
    EXPECT_TRUE(keyboard_.set_virtual_key_state(123, static_cast<char>(-1)));
    EXPECT_TRUE(keyboard_.is_key_down(KEYCODE_F12));
}

TEST_F(KeyboardTest, WithoutADisplayUpdateKeepsTheHostsStateAndClearEmptiesIt) {
    keyboard_.set_key_state(KEYCODE_W, 1);
    EXPECT_TRUE(keyboard_.update_key_buffer());
    EXPECT_TRUE(keyboard_.is_key_down(KEYCODE_W));
    EXPECT_TRUE(keyboard_.clear_key_buffer());
    EXPECT_FALSE(keyboard_.is_key_down(KEYCODE_W));
}

} // namespace
} // namespace qvk
