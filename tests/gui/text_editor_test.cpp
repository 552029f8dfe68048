// The text editors of the GUI binding on real frames: texts round-trip byte
// for byte, typing and commands arrive as synthetic keys and characters, the
// lexers colour snippets of each language, and the gutter band is read back
// from the framebuffer.
#include "common/gui_frame.h"
#include "common/log_capture.h"
#include "qvk/core/key_code.h"
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_text_editor.h"
#include "qvk/support/color_text_edit/text_editor.h"
#include "qvk/support/color_text_edit/text_editor_lexers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qvk::test {
namespace {

namespace lex = text_editor_lex;

// --- editor on frames ---------------------------------------------------------------------------

// One keyboard step: a key with modifiers held, or UTF-8 text typed.
struct Step {
    // Stays KEYCODE_NONE for a step that types text, where run() does not look at it.
    KeyCode key = KEYCODE_NONE;
    bool ctrl = false;
    bool shift = false;
    // When set, it takes precedence: run() types the text and ignores the key and the modifiers.
    // The step does not own the characters, so they have to outlive it, as string literals do.
    const char* chars = nullptr;
};

// These four helpers keep the step lists of the tests short. They fill the members in their order
// of declaration and leave the rest at the defaults, so reordering the members of Step would
// change what they mean.
Step key(KeyCode k) {
    return {k};
}
Step ctrl(KeyCode k) {
    return {k, true};
}
Step shift(KeyCode k) {
    return {k, false, true};
}
Step typed(const char* utf8) {
    return {KEYCODE_NONE, false, false, utf8};
}

// UTF-8 to the UTF-16 units add_input_char takes.
std::vector<unsigned> utf16_units(const char* utf8) {
    // One code point is decoded per turn of the loop below. Text beyond U+FFFF needs two units, so
    // the result may hold more entries than there are characters.
    std::vector<unsigned> units;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s != 0) {
        unsigned cp = *s;
        // The lead byte tells how many continuation bytes follow. This is read before the next
        // line masks those marker bits away. For the euro sign, E2 82 AC, `extra` is 2 and the
        // mask 0x3F >> 2 = 0x0F leaves 2. The two following bytes then build 0x82 and finally
        // 0x20AC.
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        cp &= extra == 0 ? 0x7F : (0x3F >> extra);
        ++s;
        // Stopping at the terminator as well keeps a sequence cut off at the end of the string
        // from reading past it.
        for (; extra > 0 && *s != 0; --extra, ++s)
            cp = (cp << 6) | (*s & 0x3F);
        // Splits the code point into a surrogate pair. U+1F600 less 0x10000 is 0xF600: its upper
        // bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
        if (cp >= 0x10000) {
            units.push_back(0xD800 + ((cp - 0x10000) >> 10));
            units.push_back(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units.push_back(cp);
        }
    }
    return units;
}

// Each test gets an editor of its own and drives it from outside: input is queued or set, frame()
// draws once with it, and the state is read back through the binding. click(), focus() and run()
// are all built on frame(), so each of them advances the GUI by one or more frames.
class TextEditorFrameTest : public GuiFrameTest {
protected:
    void SetUp() override {
        GuiFrameTest::SetUp();
        // A failed ASSERT in the base SetUp() returns from that function alone, so this one has to
        // look for the failure itself before it goes on.
        if (HasFatalFailure()) return;
        id = imgui::color_text_editor_create();
    }

    // The editor filling a window that fills the display.
    ImDrawData* frame(const GuiInput& input = {}) {
        return run_frame(
            [&] {
                // Placed at the origin and without decoration, the editor starts right after the
                // window's padding. The fixed mouse and pixel positions in the tests below rely on
                // that.
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(WIDTH, HEIGHT));
                ImGui::Begin("editor", nullptr, ImGuiWindowFlags_NoDecoration);
                // Kept in a member because the lambda's result does not reach the caller. It tells
                // the outcome of the latest frame.
                rendered = imgui::color_text_editor_render(id, "##text", 0.0f, 0.0f, false);
                ImGui::End();
            },
            input);
    }

    void click(int x, int y) {
        // Press and release take a frame each, because ImGui recognises a click by comparing the
        // button with its state in the frame before. Both happen at the same point, so the click
        // is not taken for a drag.
        GuiInput down;
        down.mouse_x = x;
        down.mouse_y = y;
        down.left = true;
        frame(down);
        GuiInput up = down;
        up.left = false;
        frame(up);
    }

    // Clicks the editor once, so that it has the keyboard focus.
    // (a frame first: hovering needs the window from a frame before).
    void focus() {
        frame();
        // The point lies in the first text line, which covers rows 8 to 20. The click also moves
        // the cursor, so tests follow focus() with a key that puts it at a known place.
        click(120, 12);
    }

    void run(const Step& step) {
        if (step.chars != nullptr) {
            // All units are queued first and a single frame takes them in, so a typed string
            // arrives as one batch.
            for (unsigned unit : utf16_units(step.chars))
                imgui::add_input_char(unit);
            frame();
            return;
        }
        // Modifiers go down before the key and come up after the frame, so the editor sees them
        // held while it handles the key. The second frame lets their release arrive, or the next
        // step could still be taken as a shortcut.
        if (step.ctrl) imgui::set_key(KEYCODE_LEFT_CONTROL, 1);
        if (step.shift) imgui::set_key(KEYCODE_LEFT_SHIFT, 1);
        imgui::set_key(step.key, 1);
        imgui::set_key(step.key, 0);
        frame();
        if (step.ctrl) imgui::set_key(KEYCODE_LEFT_CONTROL, 0);
        if (step.shift) imgui::set_key(KEYCODE_LEFT_SHIFT, 0);
        frame();
    }

    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps)
            run(s);
    }

    std::string text() const {
        // A null answer becomes a visible marker, because building a std::string from null is
        // undefined. The marker also keeps an unknown id apart from an empty text in a failed
        // comparison. selected() does the same.
        const char* t = imgui::color_text_editor_get_text(id);
        return t == nullptr ? std::string("<null>") : std::string(t);
    }

    std::string selected() const {
        const char* t = imgui::color_text_editor_get_selected_text(id);
        return t == nullptr ? std::string("<null>") : std::string(t);
    }

    std::pair<int, int> cursor() const {
        // Starts at -1, which is no valid position, so a call that writes nothing shows up in the
        // comparison. The pair is column first, then line, as the binding writes it.
        int position[2] = {-1, -1};
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(imgui::color_text_editor_get_cursor_position(id, position));
        return {position[0], position[1]};
    }

    int id = 0;
    bool rendered = false;
};

// Covers the life of an id: it is handed out in increasing order, killed once, and then refused,
// while the text of another editor stays as it was.
TEST_F(TextEditorFrameTest, Registry_IdsIncreaseAndKillLeavesTheOthersUsable) {
    const int second = imgui::color_text_editor_create();
    EXPECT_GT(second, id);
    EXPECT_TRUE(imgui::color_text_editor_kill(id));
    EXPECT_FALSE(imgui::color_text_editor_kill(id));
    EXPECT_TRUE(imgui::color_text_editor_set_text(second, "still here"));
    EXPECT_STREQ(imgui::color_text_editor_get_text(second), "still here");

    // A killed id is unknown to every operation.
    int position[2] = {5, 5};
    // The two output arrays serve the calls with the dead id. `position` is filled with 5 so that
    // the check further down can show that a failed call leaves the caller's memory alone.
    float rgba[4] = {};
    EXPECT_EQ(imgui::color_text_editor_get_text(id), nullptr);
    EXPECT_EQ(imgui::color_text_editor_get_selected_text(id), nullptr);
    EXPECT_EQ(imgui::color_text_editor_get_current_line_text(id), nullptr);
    // No living editor reports 0 lines, as even an empty text counts as one line, so 0 is free to
    // mean an unknown id.
    EXPECT_EQ(imgui::color_text_editor_get_total_lines(id), 0);
    EXPECT_FALSE(imgui::color_text_editor_set_text(id, "x"));
    EXPECT_FALSE(imgui::color_text_editor_get_cursor_position(id, position));
    EXPECT_EQ(position[0], 5);
    EXPECT_FALSE(imgui::color_text_editor_set_language(id, "lua"));
    EXPECT_FALSE(imgui::color_text_editor_palette_get_color(id, "Default", rgba));
    EXPECT_FALSE(imgui::color_text_editor_set_property_int(id, "tabsize", 4));

    imgui::color_text_editor_killall();
    // Shows that killall() reached the second editor as well, which was still alive until then.
    EXPECT_EQ(imgui::color_text_editor_get_total_lines(second), 0);
}

TEST_F(TextEditorFrameTest, Keywords_ExactAndCaseSensitive) {
    // Keywords are matched byte for byte: other capitals, an alias such as "c++", an empty string
    // and null are all refused with false. Printing the keyword names the failing one, as the loop
    // has no trace.
    for (const char* language : {"lua", "glsl", "hlsl", "cpp", "c", "sql", "angelscript"})
        EXPECT_TRUE(imgui::color_text_editor_set_language(id, language)) << language;
    for (const char* language : {"GLSL", "Lua", "c++", "", "python"})
        EXPECT_FALSE(imgui::color_text_editor_set_language(id, language)) << language;
    EXPECT_FALSE(imgui::color_text_editor_set_language(id, nullptr));

    for (const char* palette : {"dark", "light", "retro_blue"})
        EXPECT_TRUE(imgui::color_text_editor_set_palette(id, palette)) << palette;
    EXPECT_FALSE(imgui::color_text_editor_set_palette(id, "Dark"));
    EXPECT_FALSE(imgui::color_text_editor_set_palette(id, nullptr));

    // The same rule applies to property names. The int and the bool properties have separate
    // setters, each with its own names.
    for (const char* name :
         {"whitespaces", "readonly", "colorizer", "handle_mouse_inputs", "handle_keyboard_inputs"})
        EXPECT_TRUE(imgui::color_text_editor_set_property_bool(id, name, true)) << name;
    EXPECT_FALSE(imgui::color_text_editor_set_property_bool(id, "ReadOnly", true));
    EXPECT_FALSE(imgui::color_text_editor_set_property_bool(id, nullptr, true));
    EXPECT_TRUE(imgui::color_text_editor_set_property_int(id, "tabsize", 8));
    EXPECT_FALSE(imgui::color_text_editor_set_property_int(id, "tab_size", 8));

    // The right words are in lower case, and for selections they are "start", "end" and "clear".
    // "begin" is refused although its meaning is close.
    EXPECT_FALSE(imgui::color_text_editor_copy_paste_cut(id, "Copy"));
    EXPECT_FALSE(imgui::color_text_editor_copy_paste_cut(id, nullptr));
    EXPECT_FALSE(imgui::color_text_editor_selection(id, "begin"));
    EXPECT_FALSE(imgui::color_text_editor_selection(id, nullptr));
}

TEST_F(TextEditorFrameTest, Palette_EntriesByNameAndUnknownNamesChangeNothing) {
    // The numbers are the positions in the palette, 0 to 21, so inserting an entry in the middle
    // shifts the later ones and fails here. Unknown names give -1, which callers have to test
    // before using it as an index.
    EXPECT_EQ(imgui::palette_entry_index("Default"), 0);
    EXPECT_EQ(imgui::palette_entry_index("Punctuation"), 5);
    EXPECT_EQ(imgui::palette_entry_index("CurrentLineEdge"), 20);
    EXPECT_EQ(imgui::palette_entry_index("RM27Line"), 21);
    EXPECT_EQ(imgui::palette_entry_index("rm27line"), -1);
    EXPECT_EQ(imgui::palette_entry_index(""), -1);
    EXPECT_EQ(imgui::palette_entry_index(nullptr), -1);

    // Filled with ones, so the alpha of 0 below can come from nothing but the call.
    float band[4] = {1, 1, 1, 1};
    ASSERT_TRUE(imgui::color_text_editor_palette_get_color(id, "RM27Line", band));
    EXPECT_EQ(band[3], 0.0f); // the stock palettes have no band

    // Channels such as 0.5 have no exact 8-bit value (0.5 * 255 = 127.5), so the value read back
    // may be off by up to one step of 1/255, which is the tolerance used below.
    const float grey[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    ASSERT_TRUE(imgui::color_text_editor_palette_set_color(id, "Keyword", grey));
    float back[4] = {};
    ASSERT_TRUE(imgui::color_text_editor_palette_get_color(id, "Keyword", back));
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(back[k], grey[k], 1.0f / 255.0f);

    // Only the first four rows are filled, one for each name listed below. They are read before
    // and after the refused calls to show that neither a bad name nor a null colour altered an
    // entry.
    float before[22][4], after[22][4];
    const char* names[] = {"Default", "Keyword", "Background", "RM27Line"};
    for (int i = 0; i < 4; ++i)
        imgui::color_text_editor_palette_get_color(id, names[i], before[i]);
    EXPECT_FALSE(imgui::color_text_editor_palette_set_color(id, "NoSuchEntry", grey));
    EXPECT_FALSE(imgui::color_text_editor_palette_set_color(id, nullptr, grey));
    EXPECT_FALSE(imgui::color_text_editor_palette_set_color(id, "Default", nullptr));
    for (int i = 0; i < 4; ++i) {
        imgui::color_text_editor_palette_get_color(id, names[i], after[i]);
        // Exact equality is right here, as both sides are read from the same stored value and no
        // new conversion lies between them.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(before[i][k], after[i][k]) << names[i];
    }

    // Not-a-number and out-of-range channels land in 0..1.
    const float wild[4] = {std::nanf(""), -3.0f, 7.0f, 0.0f};
    // NaN and -3 become 0, and 7 becomes 1. NaN needs its own care, because it compares false with
    // both limits and slips through a plain range check.
    ASSERT_TRUE(imgui::color_text_editor_palette_set_color(id, "Number", wild));
    ASSERT_TRUE(imgui::color_text_editor_palette_get_color(id, "Number", back));
    EXPECT_EQ(back[0], 0.0f);
    EXPECT_EQ(back[1], 0.0f);
    EXPECT_EQ(back[2], 1.0f);
}

TEST_F(TextEditorFrameTest, LongTextWithTabsAndUtf8RoundTripsExactly) {
    std::string big;
    // Each line mixes tabs with characters of two, three and four bytes, and every seventh line
    // ends in a carriage return that has to survive as text. The last line gets no newline, so the
    // count below is 10000 and not 10001.
    for (int i = 0; i < 10000; ++i)
        big += "\tline " + std::to_string(i) + " \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\t;" +
               (i % 7 == 0 ? "\r" : "") + (i + 1 < 10000 ? "\n" : "");
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, big.c_str()));
    EXPECT_EQ(imgui::color_text_editor_get_total_lines(id), 10000);
    EXPECT_EQ(text(), big);
    // The text is compared again after a frame, since drawing must not alter what is stored.
    ASSERT_NE(frame(), nullptr);
    EXPECT_TRUE(rendered);
    EXPECT_EQ(text(), big);

    // A trailing newline is an empty last line, kept.
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "a\n"));
    EXPECT_EQ(imgui::color_text_editor_get_total_lines(id), 2);
    EXPECT_EQ(text(), "a\n");
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, ""));
    // The empty text still has one line, so the cursor has a place to stand.
    EXPECT_EQ(imgui::color_text_editor_get_total_lines(id), 1);
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(imgui::color_text_editor_set_text(id, nullptr));
}

TEST_F(TextEditorFrameTest, InvalidUtf8AndVeryLongLinesAreShownWithoutOverrun) {
    // Holds bytes that never occur in UTF-8, lead bytes without all their continuation bytes, an
    // encoded surrogate and two control characters. The next line adds a very long line that ends
    // in 1000 bare lead bytes, and a text that stops in the middle of a character.
    std::string bad = "ok \xFF\xFE \xC3 \xE2\x82 \xED\xA0\x80 \x01\x7F end\n";
    bad += std::string(200000, 'x') + "\t" + std::string(1000, '\xF0') + "\n\xC3";
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, bad.c_str()));
    focus();
    // Walk over the broken bytes and to the end of the long line.
    run({ctrl(KEYCODE_HOME), key(KEYCODE_END), key(KEYCODE_DOWN), key(KEYCODE_END), key(KEYCODE_LEFT),
         key(KEYCODE_DOWN), key(KEYCODE_END)});
    EXPECT_EQ(cursor(), std::make_pair(1, 2));
    // Moving through the broken bytes must not repair or drop them.
    EXPECT_EQ(text(), bad);
    // Each stray byte is one character.
    run({ctrl(KEYCODE_HOME), key(KEYCODE_RIGHT), key(KEYCODE_RIGHT), key(KEYCODE_RIGHT),
         key(KEYCODE_DELETE)});
    // Three steps right pass "ok ", so Delete takes the FF byte alone and FE stays. Index 5 of the
    // original is the first byte after those two.
    EXPECT_EQ(text(), "ok \xFE" + bad.substr(5));
}

// `steps` run in order on the text "one two\nthree", and `expected` is the whole text afterwards,
// so an edit that damages another line shows too.
struct EditCase {
    const char* name;
    std::vector<Step> steps;
    const char* expected;
};

TEST_F(TextEditorFrameTest, Edits_TypedThroughTheBindingGiveTheExpectedTexts) {
    // Some rows fix finer rules. The row with two undos and one redo shows that a typed character
    // and Enter are separate undo steps: "A\none two" goes back to the start text, and the redo
    // brings back just the A. Cutting the first line's contents leaves its line break, so the
    // paste at the end gives "\nthreeone two". Undoing a replaced selection restores the old text
    // in a single step.
    const EditCase cases[] = {
        {"insert", {ctrl(KEYCODE_HOME), typed("X")}, "Xone two\nthree"},
        {"insert utf-8",
         {ctrl(KEYCODE_END), typed("\xC3\xA9\xE2\x82\xAC")},
         "one two\nthree\xC3\xA9\xE2\x82\xAC"},
        {"backspace removes a whole character",
         {ctrl(KEYCODE_END), typed("\xC3\xA9\xE2\x82\xAC"), key(KEYCODE_BACKSPACE)},
         "one two\nthree\xC3\xA9"},
        {"delete", {ctrl(KEYCODE_HOME), key(KEYCODE_DELETE)}, "ne two\nthree"},
        {"delete joins lines", {ctrl(KEYCODE_HOME), key(KEYCODE_END), key(KEYCODE_DELETE)}, "one twothree"},
        {"backspace joins lines",
         {ctrl(KEYCODE_END), key(KEYCODE_HOME), key(KEYCODE_BACKSPACE)},
         "one twothree"},
        {"enter", {ctrl(KEYCODE_HOME), key(KEYCODE_RIGHT), key(KEYCODE_ENTER)}, "o\nne two\nthree"},
        {"tab", {ctrl(KEYCODE_HOME), key(KEYCODE_TAB)}, "\tone two\nthree"},
        {"replace all", {ctrl(KEYCODE_A), typed("Z")}, "Z"},
        {"replace a selection", {ctrl(KEYCODE_HOME), shift(KEYCODE_END), typed("1")}, "1\nthree"},
        {"shift-down selects to the next line",
         {ctrl(KEYCODE_HOME), shift(KEYCODE_DOWN), key(KEYCODE_DELETE)},
         "three"},
        {"ctrl-right moves by word",
         {ctrl(KEYCODE_HOME), ctrl(KEYCODE_RIGHT), typed("!")},
         "one !two\nthree"},
        {"ctrl-left moves by word", {ctrl(KEYCODE_END), ctrl(KEYCODE_LEFT), typed("!")}, "one two\n!three"},
        {"undo", {ctrl(KEYCODE_HOME), typed("X"), ctrl(KEYCODE_Z)}, "one two\nthree"},
        {"undo a replaced selection", {ctrl(KEYCODE_A), typed("Z"), ctrl(KEYCODE_Z)}, "one two\nthree"},
        {"redo", {ctrl(KEYCODE_HOME), typed("X"), ctrl(KEYCODE_Z), ctrl(KEYCODE_Y)}, "Xone two\nthree"},
        {"undo twice, redo once",
         {ctrl(KEYCODE_HOME), typed("A"), key(KEYCODE_ENTER), ctrl(KEYCODE_Z), ctrl(KEYCODE_Z),
          ctrl(KEYCODE_Y)},
         "Aone two\nthree"},
        {"cut and paste",
         {ctrl(KEYCODE_HOME), shift(KEYCODE_END), ctrl(KEYCODE_X), ctrl(KEYCODE_END), ctrl(KEYCODE_V)},
         "\nthreeone two"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one editor, so each starts by replacing the text. Every step list begins
        // with Ctrl+Home, Ctrl+End or Ctrl+A, which makes the place of the click in focus()
        // irrelevant.
        ASSERT_TRUE(imgui::color_text_editor_set_text(id, "one two\nthree"));
        focus();
        run(c.steps);
        EXPECT_EQ(text(), c.expected);
    }
}

TEST_F(TextEditorFrameTest, ReadOnlyIgnoresTypingButMovesAndSelects) {
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "abc\ndef"));
    ASSERT_TRUE(imgui::color_text_editor_set_property_bool(id, "readonly", true));
    focus();
    // Tries typing, Delete, Enter, cut and paste, that is, each way a key could change the text.
    // The selection made by Ctrl+A has to survive the refused cut and paste.
    run({ctrl(KEYCODE_HOME), typed("X"), key(KEYCODE_DELETE), key(KEYCODE_ENTER), ctrl(KEYCODE_A),
         ctrl(KEYCODE_X), ctrl(KEYCODE_V)});
    EXPECT_EQ(text(), "abc\ndef");
    EXPECT_EQ(selected(), "abc\ndef");
}

TEST_F(TextEditorFrameTest, Cursor_WrittenColumnFirstAndMovedByKeys) {
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "l0\nl1\nl2\n\xC3\xA9\tcdefghij\nl4"));
    focus();
    run({ctrl(KEYCODE_HOME), key(KEYCODE_DOWN), key(KEYCODE_DOWN), key(KEYCODE_DOWN)});
    for (int i = 0; i < 7; ++i)
        run(key(KEYCODE_RIGHT));
    EXPECT_EQ(cursor(), std::make_pair(7, 3)); // columns count characters: é and the tab are one each
    EXPECT_STREQ(imgui::color_text_editor_get_current_line_text(id), "\xC3\xA9\tcdefghij");
    run(key(KEYCODE_UP));
    EXPECT_EQ(cursor(), std::make_pair(2, 2)); // the column clamps to the shorter line
    // The five lines fit on one page, so Page Down goes to the last line and Page Up to the first.
    // Column 2 is kept, which is why the Shift selection further down starts after "l0" and ends
    // after "l4".
    run({key(KEYCODE_PAGE_DOWN)});
    EXPECT_EQ(cursor().second, 4);
    run({key(KEYCODE_PAGE_UP)});
    EXPECT_EQ(cursor(), std::make_pair(2, 0));
    run({shift(KEYCODE_PAGE_DOWN)});
    EXPECT_EQ(selected(), "\nl1\nl2\n\xC3\xA9\tcdefghij\nl4");
    EXPECT_FALSE(imgui::color_text_editor_get_cursor_position(id, nullptr));
}

TEST_F(TextEditorFrameTest, SelectionActions_StartEndClear) {
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "alpha\nbeta\ngamma"));
    focus();
    run({ctrl(KEYCODE_HOME), key(KEYCODE_RIGHT), key(KEYCODE_RIGHT)});
    // "start" just records the cursor as one end, so nothing is selected until "end" records the
    // other.
    ASSERT_TRUE(imgui::color_text_editor_selection(id, "start"));
    EXPECT_EQ(selected(), "");
    // Two lines down in column 2 ends after "ga", and the selection runs from after "al" to there.
    run({key(KEYCODE_DOWN), key(KEYCODE_DOWN)});
    ASSERT_TRUE(imgui::color_text_editor_selection(id, "end"));
    EXPECT_EQ(selected(), "pha\nbeta\nga");
    ASSERT_TRUE(imgui::color_text_editor_selection(id, "clear"));
    EXPECT_EQ(selected(), "");

    // An end before the start selects the same range.
    ASSERT_TRUE(imgui::color_text_editor_selection(id, "start"));
    run({ctrl(KEYCODE_HOME)});
    ASSERT_TRUE(imgui::color_text_editor_selection(id, "end"));
    EXPECT_EQ(selected(), "alpha\nbeta\nga");
}

TEST_F(TextEditorFrameTest, SelectionBeyondAShortenedTextIsClamped) {
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "first line\nsecond line\nthird line"));
    focus();
    run({ctrl(KEYCODE_HOME)});
    ASSERT_TRUE(imgui::color_text_editor_selection(id, "start"));
    run({ctrl(KEYCODE_END)});
    ASSERT_TRUE(imgui::color_text_editor_selection(id, "end"));
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "ab"));
    EXPECT_EQ(selected(), "ab");
    EXPECT_EQ(cursor(), std::make_pair(2, 0));
    // The record still holds the old end (line 2): "end" clamps it again.
    run({ctrl(KEYCODE_HOME)});
    ASSERT_TRUE(imgui::color_text_editor_selection(id, "start"));
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "a"));
    ASSERT_TRUE(imgui::color_text_editor_selection(id, "end"));
    // Start and end were both taken at the top of the text, so there is nothing between them.
    EXPECT_EQ(selected(), "");
    ASSERT_NE(frame(), nullptr);
    // Typing after the clamping shows that the cursor is at a valid place, here before the "a".
    run({typed("Z")});
    EXPECT_EQ(text(), "Za");
}

TEST_F(TextEditorFrameTest, MouseDragSelectsAndDoubleClickSelectsAWord) {
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "one two\nthree"));
    frame();
    // One input is changed step by step, so the button stays down while the mouse moves, which is
    // what makes it a drag.
    GuiInput in;
    in.mouse_x = 12; // the child starts after the window's padding of 8
    in.mouse_y = 12;
    in.left = true;
    frame(in);
    in.mouse_x = 250;
    in.mouse_y = 30;
    frame(in);
    frame(in);
    in.left = false;
    frame(in);
    EXPECT_EQ(selected(), "one two\nthree");
    EXPECT_EQ(cursor(), std::make_pair(5, 1));

    // Double-click on line 0 right of its text lands in "two".
    GuiInput at;
    at.mouse_x = 240;
    at.mouse_y = 12;
    // Two presses and releases at one point make a double-click, provided that the four frames
    // together stay within ImGui's double-click time.
    for (bool left : {true, false, true, false}) {
        at.left = left;
        frame(at);
    }
    EXPECT_EQ(selected(), "two");
}

TEST_F(TextEditorFrameTest, RenderOutsideAWindowOrWithoutATitleIsRefusedWithALogLine) {
    // One capture for the whole test: each message has its own wording, so the checks can tell the
    // lines apart though they pile up.
    LogCapture log;
    EXPECT_FALSE(imgui::color_text_editor_render(id, "##t", 0, 0, false)); // no frame
    EXPECT_TRUE(log.contains("color_text_editor_render() - called outside a GUI frame"));
    run_frame([&] { EXPECT_FALSE(imgui::color_text_editor_render(id, "##t", 0, 0, false)); });
    EXPECT_TRUE(log.contains("color_text_editor_render() - called outside a window"));
    run_frame([&] {
        ImGui::Begin("w");
        EXPECT_FALSE(imgui::color_text_editor_render(id, nullptr, 0, 0, false));
        // The id lies far above the few this test creates, so no editor has it. The valid call
        // that follows shows that the refusals were due to their arguments and not to the window.
        EXPECT_FALSE(imgui::color_text_editor_render(id + 1000, "##t", 0, 0, false));
        EXPECT_TRUE(imgui::color_text_editor_render(id, "##t", 100, 50, true));
        ImGui::End();
    });
    EXPECT_TRUE(log.contains("color_text_editor_render() - null pointer argument"));
    imgui::terminate(&renderer); // frees the editors too
    EXPECT_FALSE(imgui::color_text_editor_copy_paste_cut(id, "copy"));
    // An editor can be created without the GUI, so the refusal below is about the clipboard and
    // not about an unknown id. This editor came after terminate() had freed the others, so the
    // test kills it itself.
    const int later = imgui::color_text_editor_create();
    EXPECT_FALSE(imgui::color_text_editor_copy_paste_cut(later, "copy")); // the clipboard needs the GUI
    EXPECT_TRUE(log.contains("color_text_editor_copy_paste_cut() - the GUI is not initialised"));
    imgui::color_text_editor_kill(later);
}

TEST_F(TextEditorFrameTest, GreyBandShowsBehindLineNumbersOnlyOnceSet) {
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "a\nb\nc\nd\ne"));
    // An opaque black background makes the expected pixel exact wherever nothing is drawn over it.
    const float black[4] = {0, 0, 0, 1};
    ASSERT_TRUE(imgui::color_text_editor_palette_set_color(id, "Background", black));
    // Line 2's gutter, left of its number (the window's padding is 8 pixels,
    // a line 13 high: the editor draws without item spacing); origin bottom
    // left in GL.
    const int x = 10, y = HEIGHT - 1 - (8 + 2 * 13 + 6);
    ASSERT_NE(frame(), nullptr);
    EXPECT_TRUE(near(gl_read_pixel(x, y), Rgba{0, 0, 0, 255}, 2));

    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    ASSERT_TRUE(imgui::color_text_editor_palette_set_color(id, "RM27Line", grey));
    ASSERT_NE(frame(), nullptr);
    EXPECT_TRUE(near(gl_read_pixel(x, y), Rgba{128, 128, 128, 255}, 3));
    // The text area of the same line keeps the background.
    EXPECT_TRUE(near(gl_read_pixel(200, y), Rgba{0, 0, 0, 255}, 2));

    // Setting a palette replaces all entries, the band's colour included, so the gutter shows the
    // plain background again.
    ASSERT_TRUE(imgui::color_text_editor_set_palette(id, "light"));
    ASSERT_NE(frame(), nullptr);
    float bg[4];
    ASSERT_TRUE(imgui::color_text_editor_palette_get_color(id, "Background", bg));
    // The expected colour is taken from the palette and rounded to bytes, so this check does not
    // depend on the exact shade of the light palette.
    const Rgba light{static_cast<uint8_t>(bg[0] * 255 + 0.5f), static_cast<uint8_t>(bg[1] * 255 + 0.5f),
                     static_cast<uint8_t>(bg[2] * 255 + 0.5f), 255};
    EXPECT_TRUE(near(gl_read_pixel(x, y), light, 2));
}

TEST_F(TextEditorFrameTest, WhiteSpaceMarksShowOnlyWhenOn) {
    // Line 1 holds tabs only; the window's padding is 8, a line 13 high, the
    // text starts after the gutter of " 2 " plus a margin (31 pixels).
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "a\n\t\t\t\t"));
    // White marks on black let the red channel alone stand for brightness.
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    ASSERT_TRUE(imgui::color_text_editor_palette_set_color(id, "Background", black));
    ASSERT_TRUE(imgui::color_text_editor_palette_set_color(id, "Default", white));
    auto brightest_on_tab_line = [&] {
        int best = 0;
        for (int row = 8 + 13 + 3; row <= 8 + 13 + 10; ++row)
            for (int x = 42; x < 90; ++x)
                best = std::max(best, int(gl_read_pixel(x, HEIGHT - 1 - row)[0]));
        return best;
    };
    ASSERT_NE(frame(), nullptr);
    // The property has not been touched yet, so this also shows that the marks are on by default.
    // The wide gap between 60 and the 8 below leaves room for faint marks and for rounding.
    EXPECT_GT(brightest_on_tab_line(), 60);
    ASSERT_TRUE(imgui::color_text_editor_set_property_bool(id, "whitespaces", false));
    ASSERT_NE(frame(), nullptr);
    EXPECT_LT(brightest_on_tab_line(), 8);
}

TEST_F(TextEditorFrameTest, TabSizesBelowOneDrawFiniteVertices) {
    ASSERT_TRUE(imgui::color_text_editor_set_text(id, "\ta\t\tb\n\t"));
    // A tab stop is found by dividing by the tab size, so 0 could give infinite or NaN positions
    // and a negative size could move text backwards. 1000 tries the opposite end.
    for (int size : {0, -3, 1000}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(imgui::color_text_editor_set_property_int(id, "tabsize", size));
        ImDrawData* data = frame();
        ASSERT_NE(data, nullptr);
        // Looks at all draw lists, because the editor's child window has its own, apart from the
        // list of the window around it.
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
    }
}

// --- lexers --------------------------------------------------------------------------------------

// The colour of the first byte of `token` in `line`.
int color_of(const std::vector<std::uint8_t>& colors, const std::string& line, const char* token) {
    // Finds the first occurrence, so a token has to be written so that it does not match earlier
    // in the line: "n " with its space skips the n inside "constexpr". A token that is missing
    // gives -1, which equals no colour.
    const std::size_t at = line.find(token);
    return at == std::string::npos ? -1 : colors[at];
}

struct LexCase {
    const char* what;
    // A function and not an object, so the language is fetched when the case runs.
    const lex::Language& (*language)();
    const char* line;
    // Each pair is a piece of the line and the colour expected at its first byte. The bytes after
    // it are not compared.
    std::vector<std::pair<const char*, int>> tokens;
};

TEST(TextEditorLexers, ColourEachLanguagesSnippet) {
    // Several snippets hold traps. The escaped quote in the C++ string and the doubled one in the
    // SQL string must not end the string, so the part after them is checked as well. The long Lua
    // comment opens with two equals signs, so the plain ]] inside does not close it. SQL keywords
    // match in any case, and "class" is an ordinary name in C though a keyword in C++.
    const LexCase cases[] = {
        {"cpp",
         &lex::language_cpp,
         "  constexpr int n = 0x1F + 2.5e-3f; // note",
         {{"constexpr", lex::Color_Keyword},
          {"int", lex::Color_Keyword},
          {"n ", lex::Color_Identifier},
          {"0x1F", lex::Color_Number},
          {"2.5e-3f", lex::Color_Number},
          {"+", lex::Color_Punctuation},
          {"// note", lex::Color_Comment}}},
        {"cpp preprocessor",
         &lex::language_cpp,
         "#include <a.h> // why",
         {{"#include", lex::Color_Preprocessor},
          {"a.h", lex::Color_Preprocessor},
          {"// why", lex::Color_Comment}}},
        {"cpp strings",
         &lex::language_cpp,
         "s = \"a\\\"b\"; c = 'x';",
         {{"\"a", lex::Color_String},
          {"b\"", lex::Color_String},
          {"'x'", lex::Color_CharLiteral},
          {"; c", lex::Color_Punctuation}}},
        {"c has no class",
         &lex::language_c,
         "class x; printf",
         {{"class", lex::Color_Identifier}, {"printf", lex::Color_KnownIdentifier}}},
        {"glsl",
         &lex::language_glsl,
         "uniform vec4 c; float v = dot(c, c);",
         {{"uniform", lex::Color_Keyword},
          {"vec4", lex::Color_Keyword},
          {"dot", lex::Color_KnownIdentifier},
          {"v ", lex::Color_Identifier}}},
        {"hlsl",
         &lex::language_hlsl,
         "float4 p = mul(m, v);",
         {{"float4", lex::Color_Keyword}, {"mul", lex::Color_KnownIdentifier}}},
        {"angelscript",
         &lex::language_angelscript,
         "funcdef void f(); /* c */ x",
         {{"funcdef", lex::Color_Keyword},
          {"/* c */", lex::Color_MultiLineComment},
          {"x", lex::Color_Identifier}}},
        {"lua",
         &lex::language_lua,
         "local t = { 'a', [[long]] } -- c",
         {{"local", lex::Color_Keyword},
          {"'a'", lex::Color_String},
          {"[[long]]", lex::Color_String},
          {"{", lex::Color_Punctuation},
          {"-- c", lex::Color_Comment}}},
        {"lua long comment",
         &lex::language_lua,
         "--[==[ ]] still ]==] print(1)",
         {{"still", lex::Color_MultiLineComment},
          {"print", lex::Color_KnownIdentifier},
          {"1", lex::Color_Number}}},
        {"sql",
         &lex::language_sql,
         "SeLeCt count(*) FROM t WHERE n = 'it''s' -- c",
         {{"SeLeCt", lex::Color_Keyword},
          {"FROM", lex::Color_Keyword},
          {"count", lex::Color_KnownIdentifier},
          {"'it", lex::Color_String},
          {"s'", lex::Color_String},
          {"t WHERE", lex::Color_Identifier},
          {"-- c", lex::Color_Comment}}},
    };
    for (const LexCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = c.line;
        // 0xEE is larger than any colour accepted below, so a byte that the lexer skipped is
        // caught.
        std::vector<std::uint8_t> colors(line.size(), 0xEE);
        // The 0 passed in means that the line starts outside a block, and the 0 returned means
        // that it ends outside one, as each snippet closes what it opens.
        EXPECT_EQ(lex::colorize_line(c.language(), line.data(), line.size(), 0, colors.data()), 0);
        for (std::uint8_t v : colors)
            ASSERT_LE(v, lex::Color_MultiLineComment); // every byte coloured
        for (const auto& [token, color] : c.tokens)
            EXPECT_EQ(color_of(colors, line, token), color) << token;
    }
}

TEST(TextEditorLexers, BlockStatesCarryAcrossLines) {
    struct Case {
        // Each row is three consecutive lines: one opens a block, one lies wholly inside it, and
        // one closes it and goes on with a keyword.
        const lex::Language& (*language)();
        const char* opens;
        const char* inside;
        const char* closes;
        int closing_color;
    } cases[] = {
        {&lex::language_cpp, "a /* open", "int x;", "*/ int", lex::Color_Keyword},
        {&lex::language_sql, "/* open", "select", "*/ select", lex::Color_Keyword},
        {&lex::language_lua, "--[=[ open", "local ]]", "]=] local", lex::Color_Keyword},
        {&lex::language_lua, "x = [==[ open", "local", "]==] local", lex::Color_Keyword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opens);
        std::vector<std::uint8_t> colors(64);
        // The return value is the state to hand to the next line. Nothing but its being different
        // from 0 is asked for, so the lexers are free in how they encode it.
        const int open = lex::colorize_line(c.language(), c.opens, std::strlen(c.opens), 0, colors.data());
        EXPECT_NE(open, 0);
        const std::string inside = c.inside;
        // The state has to come back unchanged. In the first Lua row the line holds ]], which does
        // not match the opener with one equals sign, so the state must carry that level too.
        EXPECT_EQ(lex::colorize_line(c.language(), inside.data(), inside.size(), open, colors.data()), open);
        EXPECT_TRUE(colors[0] == lex::Color_MultiLineComment || colors[0] == lex::Color_String);
        const std::string closes = c.closes;
        EXPECT_EQ(lex::colorize_line(c.language(), closes.data(), closes.size(), open, colors.data()), 0);
        // The last byte belongs to the keyword after the closer, so it shows that normal colouring
        // resumes within the same line.
        EXPECT_EQ(colors[closes.size() - 1], c.closing_color);
    }
}

// The editor object itself, without frames: a deleted comment opener
// re-colours the lines below it.
TEST(TextEditorColouring, AnEditRecoloursFollowingLinesUntilTheStateRepeats) {
    TextEditor editor;
    editor.SetText("x\n/*\nint a;\n*/ int b;");
    EXPECT_EQ(editor.GetLineColors(2)[0], lex::Color_MultiLineComment);
    editor.SetSelection({1, 0}, {1, 2});
    editor.Delete();
    EXPECT_EQ(editor.GetText(), "x\n\nint a;\n*/ int b;");
    EXPECT_EQ(editor.GetLineColors(2)[0], lex::Color_Keyword);
    EXPECT_EQ(editor.GetLineColors(3)[0], lex::Color_Punctuation);
    editor.Undo();
    EXPECT_EQ(editor.GetLineColors(2)[0], lex::Color_MultiLineComment);
    EXPECT_EQ(editor.GetLineColors(3)[3], lex::Color_Keyword);
    editor.SetLanguageDefinition(TextEditor::LanguageDefinition::Lua());
    EXPECT_EQ(editor.GetLineColors(2)[0], lex::Color_Identifier); // "int" is no Lua keyword
}

} // namespace
} // namespace qvk::test
