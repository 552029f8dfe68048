// Keys and characters through the binding into Dear ImGui's input state.
#include "common/gui_frame.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/support/imgui_compat/imgui_compat.h"
#include "qvk/utils/clipboard.h"
#include "qvk/utils/files.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace qvk {
namespace {

using test::GuiFrameTest;

// KeyCode -> the later Dear ImGui key name it presses; every other code
// presses nothing.
const std::map<unsigned, std::string>& key_names() {
    // Built once, on the first call, by the lambda run in place; later calls return the same map.
    static const std::map<unsigned, std::string> names = [] {
        std::map<unsigned, std::string> m = {{1, "Escape"},
                                             {11, "0"},
                                             {12, "Minus"},
                                             {13, "Equal"},
                                             {14, "Backspace"},
                                             {15, "Tab"},
                                             {28, "Enter"},
                                             {29, "LeftCtrl"},
                                             {42, "LeftShift"},
                                             {54, "RightShift"},
                                             {55, "KeypadMultiply"},
                                             {58, "CapsLock"},
                                             {74, "KeypadSubtract"},
                                             {78, "KeypadAdd"},
                                             {87, "F11"},
                                             {88, "F12"},
                                             {100, "F13"},
                                             {101, "F14"},
                                             {102, "F15"},
                                             {157, "RightCtrl"},
                                             {181, "KeypadDivide"},
                                             {199, "Home"},
                                             {200, "UpArrow"},
                                             {201, "PageUp"},
                                             {203, "LeftArrow"},
                                             {205, "RightArrow"},
                                             {207, "End"},
                                             {208, "DownArrow"},
                                             {209, "PageDown"},
                                             {210, "Insert"},
                                             {211, "Delete"},
                                             {219, "LeftSuper"},
                                             {220, "RightSuper"}};
        // The digits 1 to 9 sit one above their value: code 2 is "1" and code 10 is "9". "0"
        // follows at 11, where the formula would give "10", so it has its own entry above.
        for (unsigned k = 2; k <= 10; ++k)
            m[k] = std::to_string(k - 1);
        // Each letter row is a run of consecutive codes from its start: Q is 16 and P 25, A is 30
        // and L 38, Z is 44 and M 50.
        const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        const unsigned starts[] = {16, 30, 44};
        for (int r = 0; r < 3; ++r)
            for (size_t i = 0; i < std::strlen(rows[r]); ++i)
                m[starts[r] + unsigned(i)] = std::string(1, rows[r][i]);
        // Only F1 to F10 are consecutive, 59 to 68. F11 and later have codes of their own in the
        // table above.
        for (unsigned k = 59; k <= 68; ++k)
            m[k] = "F" + std::to_string(k - 58);
        return m;
    }();
    return names;
}

TEST_F(GuiFrameTest, EveryKeyCodePressesItsGuiKeyAndNoOther) {
    // The sweep goes past the named codes on purpose: a code missing from key_names() must map to
    // index 0, so a stray entry in the binding's table fails here as surely as a wrong one.
    for (unsigned code = 0; code < 256; ++code) {
        const KeyCode key = static_cast<KeyCode>(code);
        const int index = imgui::key_code_to_imgui_key(key);
        const auto named = key_names().find(code);
        if (named == key_names().end()) {
            EXPECT_EQ(index, 0) << "KeyCode " << code << " presses " << imgui_compat::GetKeyName(index);
            continue;
        }
        EXPECT_EQ(imgui_compat::GetKeyName(index), named->second) << "KeyCode " << code;
        // The host's key state is handed over between frames and read back inside the next one,
        // which is where Dear ImGui has taken it in.
        imgui::set_key(key, 1);
        bool down = false;
        ASSERT_NE(run_frame([&] { down = ImGui::IsKeyDown(index); }), nullptr);
        EXPECT_TRUE(down) << "KeyCode " << code;
        imgui::set_key(key, 2); // any state but 1 is up
        ASSERT_NE(run_frame([&] { down = ImGui::IsKeyDown(index); }), nullptr);
        EXPECT_FALSE(down) << "KeyCode " << code;
    }
}

TEST_F(GuiFrameTest, KeyDownAndUpBetweenTwoFramesStillPresses) {
    const int a = imgui::key_code_to_imgui_key(KEYCODE_A);
    // Both changes come before any frame runs. If only the last state were kept, the tap would be
    // lost; instead the first frame sees the key down and the release shows in the frame after it.
    imgui::set_key(KEYCODE_A, 1);
    imgui::set_key(KEYCODE_A, 0);
    bool down = false, pressed = false;
    ASSERT_NE(run_frame([&] {
                  down = ImGui::IsKeyDown(a);
                  // With repeat off this is true only in the frame where the key goes down, so it
                  // proves a fresh press and not merely a held key.
                  pressed = ImGui::IsKeyPressed(a, false);
              }),
              nullptr);
    EXPECT_TRUE(down);
    EXPECT_TRUE(pressed);
    ASSERT_NE(run_frame([&] { down = ImGui::IsKeyDown(a); }), nullptr);
    EXPECT_FALSE(down);
}

TEST_F(GuiFrameTest, ModifiersFollowTheHostsLastKeys) {
    // Left and right keys feed the same modifier flag. Each is pressed and released alone, so
    // neither side can pass on the strength of the other.
    const struct {
        KeyCode key;
        bool ImGuiIO::*modifier;
    } CASES[] = {{KEYCODE_LEFT_CONTROL, &ImGuiIO::KeyCtrl},
                 {KEYCODE_RIGHT_CONTROL, &ImGuiIO::KeyCtrl},
                 {KEYCODE_LEFT_SHIFT, &ImGuiIO::KeyShift},
                 {KEYCODE_RIGHT_SHIFT, &ImGuiIO::KeyShift}};
    for (const auto& c : CASES) {
        bool seen = false;
        imgui::set_key(c.key, 1);
        run_frame([&] { seen = ImGui::GetIO().*c.modifier; });
        EXPECT_TRUE(seen) << "KeyCode " << c.key;
        imgui::set_key(c.key, 0);
        run_frame([&] { seen = ImGui::GetIO().*c.modifier; });
        EXPECT_FALSE(seen) << "KeyCode " << c.key;
    }
    // Starts as true so that the check also fails if the frame body never runs.
    bool super = true;
    run_frame([&] { super = ImGui::GetIO().KeySuper; });
    EXPECT_FALSE(super);
}

// Gives the reference result for the threaded test below. The byte order is named in both
// encodings, so iconv neither expects nor writes a byte order mark; the units are read as they lie
// in memory, which takes a little-endian host.
std::vector<std::uint32_t> iconv_utf16_to_utf32(const std::vector<std::uint16_t>& units) {
    iconv_t cd = iconv_open("UTF-32LE", "UTF-16LE");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // One output slot for each input unit is always enough: a single unit becomes one code point,
    // and a surrogate pair turns two units into one.
    std::vector<std::uint32_t> out(units.size());
    // iconv takes a non-const input pointer but only reads through it, so the const_cast changes
    // nothing in units.
    char* in = reinterpret_cast<char*>(const_cast<std::uint16_t*>(units.data()));
    size_t in_left = units.size() * 2;
    char* o = reinterpret_cast<char*>(out.data());
    size_t out_left = out.size() * 4;
    EXPECT_NE(iconv(cd, &in, &in_left, &o, &out_left), size_t(-1));
    iconv_close(cd);
    // out_left is the number of bytes not written. Three units holding one pair give 12 bytes of
    // room, 8 written and 4 left, so the size drops from 3 to 2.
    out.resize(out.size() - out_left / 4);
    return out;
}

// A thread queues 10,000 UTF-16 units, surrogate pairs among them, while the
// GUI thread runs frames: each arrives once, in order, joined as iconv joins
// them. Dear ImGui 1.86 here keeps 16-bit characters, so a joined character
// past U+FFFF arrives as U+FFFD, one for the pair.
TEST_F(GuiFrameTest, CharactersQueuedByAnotherThreadArriveOnceInOrder) {
    std::vector<std::uint16_t> units;
    // A fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    while (units.size() < 10000) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are shifted away
        // before use.
        const std::uint32_t r = seed >> 8;
        // The size check keeps a pair whole: with 9,999 units there is room for one more only, so
        // the other branch fills it and the list ends at exactly 10,000.
        if (r % 5 == 0 && units.size() + 2 <= 10000) {
            // The range is U+10000 to U+10FFFE, so the result stays within Unicode and needs a
            // pair.
            const std::uint32_t cp = 0x10000 + r % 0xFFFFF;
            // The offset above 0x10000 is split into two 10-bit halves. U+1F600 has offset 0xF600:
            // the high half 0x3D gives 0xD83D, and the low half 0x200 gives 0xDE00.
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            // Starting at 0x20 also keeps out 0, which add_input_char drops and which would upset
            // the count. The highest value is 0xD01F.
            std::uint16_t c = static_cast<std::uint16_t>(0x20 + r % 0xD000); // below the surrogates
            units.push_back(c);
        }
    }
    std::vector<std::uint32_t> expected = iconv_utf16_to_utf32(units);
    for (std::uint32_t& cp : expected)
        if (cp > 0xFFFF) cp = 0xFFFD;

    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (size_t i = 0; i < units.size(); ++i) {
            imgui::add_input_char(units[i]);
            // One pause every 400 units, 25 in all, stretches the producer over several frames so
            // that the two threads really overlap.
            if (i % 400 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Set after the last unit is queued, so once the loop below sees it, nothing more will
        // arrive.
        done = true;
    });
    std::vector<std::uint32_t> seen;
    int frames_with_characters = 0;
    auto collect = [&] {
        frames_with_characters += !ImGui::GetIO().InputQueueCharacters.empty();
        for (ImWchar c : ImGui::GetIO().InputQueueCharacters)
            seen.push_back(c);
    };
    while (!done)
        run_frame(collect);
    producer.join();
    // Units queued after the loop's last frame had taken its input are still waiting; this frame
    // collects them.
    run_frame(collect);
    // Sizes are compared first: a lost or doubled character shows as a plain count.
    ASSERT_EQ(seen.size(), expected.size());
    EXPECT_TRUE(seen == expected);
    EXPECT_GT(frames_with_characters, 1); // the queue was filled while frames ran
}

TEST_F(GuiFrameTest, CharactersOutsideOneToFFFFAreDropped) {
    // One value below the range and three above it, up to the largest 32-bit value. The 'q' queued
    // after them must arrive alone, which shows that the refused ones neither reach the frame nor
    // block what follows, and that none is cut down to its low 16 bits.
    for (unsigned c : {0u, 0x10000u, 0x1F600u, 0xFFFFFFFFu})
        imgui::add_input_char(c);
    imgui::add_input_char('q');
    std::vector<ImWchar> seen;
    run_frame([&] {
        for (ImWchar c : ImGui::GetIO().InputQueueCharacters)
            seen.push_back(c);
    });
    EXPECT_EQ(seen, std::vector<ImWchar>{ImWchar('q')});
}

TEST_F(GuiFrameTest, GuiClipboardIsTheLibrarysClipboard) {
    // Both directions are tested: text set by the GUI is read through the library, then text set
    // through the library is read by the GUI.
    run_frame([] { ImGui::SetClipboardText("from the GUI"); });
    std::size_t length = 0;
    char* text = utils::clipboard_get_text(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), "from the GUI");
    // The text returned by clipboard_get_text belongs to the caller and goes back through this
    // call, after the comparison has copied it.
    utils::clipboard_free_ptr(text);
    // The length of 0 does not mean empty text here: the whole string is stored, as the read below
    // shows.
    ASSERT_TRUE(utils::clipboard_set_text("from the host", 0));
    std::string seen;
    run_frame([&] { seen = ImGui::GetClipboardText(); });
    EXPECT_EQ(seen, "from the host");
}

} // namespace
} // namespace qvk
