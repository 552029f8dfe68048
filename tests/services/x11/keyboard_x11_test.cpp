// Keys pressed on a virtual X server (xdotool, through XTEST) read back by
// Keyboard; run under xvfb-run.
#include "qvk/services/keyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qvk {
namespace {

// Debian's own copy: a PATH may put another first.
constexpr const char* XDOTOOL = "/usr/bin/xdotool";

// std::system waits for the command to finish, so the tool has exited before the caller refreshes
// the keyboard. The arguments go to a shell unquoted, which suits the plain keysym names used
// here.
bool xdotool(const std::string& action, const char* keysym) {
    const std::string command = std::string(XDOTOOL) + " " + action + " " + keysym;
    return std::system(command.c_str()) == 0;
}

TEST(KeyboardX11, KeysPressedOnTheServerReadBackByCode) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    Keyboard keyboard;
    keyboard.init();
    // Each row ties one server keysym to both numberings that Keyboard answers to. KP_Enter and
    // Return are listed with different codes, 156 and 13, so the two Enter keys must stay
    // distinct.
    const struct {
        const char* keysym;
        KeyCode code;
        unsigned vk;
    } keys[] = {
        {"a", KEYCODE_A, 65},
        {"Shift_L", KEYCODE_LEFT_SHIFT, 160},
        {"Control_R", KEYCODE_RIGHT_CONTROL, 163},
        {"KP_Enter", KEYCODE_KEYPAD_ENTER, 156},
        {"Return", KEYCODE_ENTER, 13},
        {"Up", KEYCODE_UP, 38},
        {"F5", KEYCODE_F5, 116},
        {"space", KEYCODE_SPACE, 32},
        {"KP_Add", KEYCODE_KEYPAD_PLUS, 107},
        {"7", KEYCODE_7, 55},
    };
    for (const auto& key : keys) {
        ASSERT_TRUE(xdotool("keydown", key.keysym)) << key.keysym;
        // Key queries read the buffer this call fills, so it must follow each press and each
        // release.
        ASSERT_TRUE(keyboard.update_key_buffer());
        EXPECT_TRUE(keyboard.is_key_down(key.code)) << key.keysym;
        EXPECT_TRUE(keyboard.is_virtual_key_down(static_cast<int>(key.vk))) << key.keysym;
        // Released before the next row, so no key stays down on the shared server while another is
        // tested.
        ASSERT_TRUE(xdotool("keyup", key.keysym)) << key.keysym;
        ASSERT_TRUE(keyboard.update_key_buffer());
        EXPECT_FALSE(keyboard.is_key_down(key.code)) << key.keysym;
    }
}

TEST(KeyboardX11, RightShiftSetsTheSidelessKeyAndTheServerOverridesTheHost) {
    Keyboard keyboard;
    keyboard.init();
    ASSERT_TRUE(xdotool("keydown", "Shift_R"));
    // What the host set is replaced by what the server says.
    keyboard.set_key_state(KEYCODE_Z, 1);
    ASSERT_TRUE(keyboard.update_key_buffer());
    // One physical key sets two codes: 161 for the right Shift and 16 for Shift of either side.
    // Releasing it has to clear 16 again.
    EXPECT_TRUE(keyboard.is_virtual_key_down(161));
    EXPECT_TRUE(keyboard.is_virtual_key_down(16));
    EXPECT_FALSE(keyboard.is_key_down(KEYCODE_Z));
    ASSERT_TRUE(xdotool("keyup", "Shift_R"));
    ASSERT_TRUE(keyboard.update_key_buffer());
    EXPECT_FALSE(keyboard.is_virtual_key_down(16));
}

} // namespace
} // namespace qvk
