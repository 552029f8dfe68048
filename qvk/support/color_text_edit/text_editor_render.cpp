// The text editor's drawing and input: only the visible lines are drawn, and
// along a line only the characters inside the window, so very long lines and
// long texts cost what shows. Positions follow the same advances Dear ImGui
// draws with; characters it would draw differently (control bytes, bytes
// outside UTF-8, code points above its 16-bit range) show as U+FFFD.
#include "qvk/support/color_text_edit/text_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Runs one frame of the editor: Render works out the layout for the current font, lets the
// keyboard and mouse change the text and cursor, draws the visible lines and then tells the window
// how large the whole text is. The layout fields are shared state: measuring, hit testing and
// drawing all read them, so they must be set before input is handled. x_of, pos_at_screen and
// draw_lines step through a line with the same decoding and tab rule; change one and the others
// must follow, or clicks, cursor and glyphs drift apart. mLines must hold at least one line,
// because line indices are clamped to its size minus one.
constexpr std::uint32_t REPLACEMENT = 0xFFFD;
constexpr float LEFT_MARGIN = 10.0f;
constexpr double BLINK_PERIOD = 0.8;

// The code point to draw for the character at s[i], of length *n.
std::uint32_t char_at(const std::string& s, std::size_t i, int* n) {
    // The lead byte gives the length and the top bits of the code point, and each continuation
    // byte adds six more. For E2 82 AC the value goes 0x2, 0x82, 0x20AC and *n is 3. A stray
    // continuation byte, or C0, C1 and F5 upwards, counts as one character of one byte.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int len = 1;
    std::uint32_t cp = c;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else if (c >= 0x80) {
        *n = 1;
        return REPLACEMENT;
    }
    // A sequence cut off by the end of the string gets length 0, which skips the loop and falls
    // into the one-byte replacement below, so nothing past the end is read.
    if (i + static_cast<std::size_t>(len) > s.size()) len = 0;
    for (int k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            len = 0;
            break;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Only the lead byte is consumed after a broken sequence, so decoding resumes at the next byte
    // and callers still move forward.
    if (len == 0) {
        *n = 1;
        return REPLACEMENT;
    }
    *n = len;
    if (cp == '\t') return cp;
    // Here the sequence was well formed, so *n keeps its full length: a four-byte character shows
    // as one replacement mark, not four.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0xFFFF) return REPLACEMENT;
    return cp;
}

// Encodes one code point, the reverse of char_at: 0x20AC becomes E2 82 AC. draw_lines feeds it the
// code points char_at returned, so a replaced character is written out as U+FFFD.
void utf8_append(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool pressed(ImGuiKey key) {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key));
}

ImU32 faded(ImU32 color) {
    // Halves the alpha and leaves the colour channels alone: an alpha of 255 becomes 127.
    return (color & ~IM_COL32_A_MASK) | (((color >> IM_COL32_A_SHIFT & 0xFF) / 2) << IM_COL32_A_SHIFT);
}

} // namespace

// --- layout -------------------------------------------------------------------------------------

float TextEditor::advance(std::uint32_t codepoint) const {
    ImFont* font = ImGui::GetFont();
    // Glyph advances are stored for the font's own size, so they are scaled to the size in use.
    // The narrowing to ImWchar loses nothing for values from char_at, which stay within 16 bits.
    return font->GetCharAdvance(static_cast<ImWchar>(codepoint)) * (mFontSize / font->FontSize);
}

float TextEditor::x_of(const Line& line, int byte) const {
    // A tab runs to the next multiple of the tab width. With stops every 32 pixels, a tab at 40
    // ends at 64, and one that starts exactly on 32 also ends at 64. A byte offset past the end
    // gives the width of the whole line.
    const float tab = mSpaceAdvance * static_cast<float>(mTabSize);
    float x = 0.0f;
    for (int at = 0; at < byte && at < static_cast<int>(line.text.size());) {
        int n = 1;
        const std::uint32_t cp = char_at(line.text, static_cast<std::size_t>(at), &n);
        x = cp == '\t' ? (std::floor(x / tab) + 1.0f) * tab : x + advance(cp);
        at += n;
    }
    return x;
}

float TextEditor::line_width(Line& line) {
    // A negative width means not measured yet. Whatever changes the line's text has to make it
    // negative again, or the old width is returned.
    if (line.width < 0.0f) line.width = x_of(line, static_cast<int>(line.text.size()));
    return line.width;
}

TextEditor::Pos TextEditor::pos_at_screen(const ImVec2& screen) const {
    // Points above or below the text land on the first or last line, so a drag that leaves the
    // window still gives a usable position.
    const int line = std::clamp(static_cast<int>(std::floor((screen.y - mOrigin.y) / mLineHeight)), 0,
                                static_cast<int>(mLines.size()) - 1);
    const Line& l = mLines[static_cast<std::size_t>(line)];
    const float target = screen.x - (mOrigin.x + mTextStart);
    const float tab = mSpaceAdvance * static_cast<float>(mTabSize);
    float x = 0.0f;
    int at = 0;
    while (at < static_cast<int>(l.text.size())) {
        int n = 1;
        const std::uint32_t cp = char_at(l.text, static_cast<std::size_t>(at), &n);
        const float next = cp == '\t' ? (std::floor(x / tab) + 1.0f) * tab : x + advance(cp);
        // The nearer edge of a character wins. For one spanning 10 to 18 the middle is 14: a
        // target of 13 puts the position before it, 14 puts it after.
        if (target < (x + next) * 0.5f) break;
        x = next;
        at += n;
    }
    return {line, at};
}

// --- input --------------------------------------------------------------------------------------

void TextEditor::move_lines(int delta, bool select) {
    // Works in columns rather than bytes, because the same byte offset can lie at a different
    // place on another line. The column is taken afresh from the cursor on each call.
    const Coordinates c = to_coordinates(mState.cursor);
    const int line = std::clamp(c.mLine + delta, 0, static_cast<int>(mLines.size()) - 1);
    cursor_move(to_pos({line, c.mColumn}), select);
}

void TextEditor::backspace() {
    if (HasSelection())
        erase(mState.selection_start, mState.selection_end);
    else
        erase(prev_char(mState.cursor), mState.cursor);
}

void TextEditor::handle_keyboard() {
    const ImGuiIO& io = ImGui::GetIO();
    const bool shift = io.KeyShift, ctrl = io.KeyCtrl, alt = io.KeyAlt;
    const bool plain = !ctrl && !shift && !alt;
    const bool editable = !mReadOnly;
    // Taken before any command runs; the movement branches below work from this position and this
    // line's length.
    const Pos cursor = mState.cursor;
    const int line_size = static_cast<int>(mLines[static_cast<std::size_t>(cursor.line)].text.size());
    const double before = ImGui::GetTime();
    const EditorState was = mState;
    // The first matching branch wins, so a frame runs at most one command. The modifier tests keep
    // shared keys apart: Delete alone deletes, while Shift+Delete fails the plain test and reaches
    // Cut.
    if (editable && ctrl && !shift && !alt && pressed(ImGuiKey_Z))
        Undo();
    else if (editable && ctrl && !alt && pressed(ImGuiKey_Y))
        Redo();
    else if (!ctrl && !alt && pressed(ImGuiKey_UpArrow))
        move_lines(-1, shift);
    else if (!ctrl && !alt && pressed(ImGuiKey_DownArrow))
        move_lines(1, shift);
    else if (!alt && pressed(ImGuiKey_LeftArrow))
        cursor_move(ctrl ? word_left(cursor) : prev_char(cursor), shift);
    else if (!alt && pressed(ImGuiKey_RightArrow))
        cursor_move(ctrl ? word_right(cursor) : next_char(cursor), shift);
    else if (!alt && pressed(ImGuiKey_PageUp))
        move_lines(-mPageLines, shift);
    else if (!alt && pressed(ImGuiKey_PageDown))
        move_lines(mPageLines, shift);
    else if (!alt && pressed(ImGuiKey_Home))
        cursor_move(ctrl ? Pos{0, 0} : Pos{cursor.line, 0}, shift);
    else if (!alt && pressed(ImGuiKey_End))
        cursor_move(ctrl ? text_end() : Pos{cursor.line, line_size}, shift);
    else if (editable && plain && pressed(ImGuiKey_Delete))
        Delete();
    else if (editable && plain && pressed(ImGuiKey_Backspace))
        backspace();
    else if (ctrl && !shift && !alt && (pressed(ImGuiKey_C) || pressed(ImGuiKey_Insert)))
        Copy();
    else if (editable && ((ctrl && !shift && !alt && pressed(ImGuiKey_V)) ||
                          (!ctrl && shift && !alt && pressed(ImGuiKey_Insert))))
        Paste();
    else if ((ctrl && !shift && !alt && pressed(ImGuiKey_X)) ||
             (!ctrl && shift && !alt && pressed(ImGuiKey_Delete)))
        Cut();
    else if (ctrl && !shift && !alt && pressed(ImGuiKey_A))
        SelectAll();
    else if (editable && plain && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)))
        replace_selection("\n");
    else if (editable && plain && pressed(ImGuiKey_Tab))
        replace_selection("\t");
    // Typed text comes after the command, so a newline from Enter goes in ahead of characters
    // queued in the same frame.
    handle_characters();
    // Restarts the blink when the cursor has moved, which keeps it lit while the user types or
    // navigates.
    if (!(mState.cursor == was.cursor)) mCursorMovedAt = before;
}

void TextEditor::handle_characters() {
    ImGuiIO& io = ImGui::GetIO();
    // Ctrl with a letter is a command, not text (AltGr arrives as Ctrl+Alt).
    if (!mReadOnly && !(io.KeyCtrl && !io.KeyAlt)) {
        std::string typed;
        // Control characters are dropped here because handle_keyboard inserts Enter and Tab
        // itself; letting them through could insert them twice.
        for (ImWchar c : io.InputQueueCharacters)
            if (c >= 0x20 && c != 0x7F) utf8_append(typed, c);
        // The frame's characters go in as one string. Inserted one by one, they would take several
        // edits where one is enough.
        if (!typed.empty()) replace_selection(typed);
    }
    // The queue is emptied even when nothing was inserted, so a widget drawn later in the frame
    // does not receive the same characters.
    io.InputQueueCharacters.resize(0);
}

void TextEditor::handle_mouse() {
    const ImGuiIO& io = ImGui::GetIO();
    // Checked outside the hover test, so letting go of the button outside the window also ends the
    // drag.
    if (mDragging && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) mDragging = false;
    if (ImGui::IsWindowHovered()) {
        const Pos at = pos_at_screen(io.MousePos);
        // Must come before the single-click test: the second press of a double click also counts
        // as a click and would replace the word selection with a bare cursor.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            selection_set(word_start(at), word_end(at));
            mState.cursor = mState.selection_end;
            mDragging = false;
            return;
        }
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            const bool extend = io.KeyShift;
            // The anchor is the fixed end of a drag. With Shift it is the start of the existing
            // selection or, without one, the cursor's old place, so it has to be read before
            // cursor_move changes both.
            mDragAnchor = extend && HasSelection() ? mState.selection_start : (extend ? mState.cursor : at);
            cursor_move(at, extend);
            mDragging = true;
            mCursorMovedAt = ImGui::GetTime();
            return;
        }
    }
    // Needs no hover, so a selection keeps growing when the mouse leaves the window.
    if (mDragging && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        mState.cursor = pos_at_screen(io.MousePos);
        selection_set(mDragAnchor, mState.cursor);
    }
}

// --- drawing ------------------------------------------------------------------------------------

void TextEditor::ensure_cursor_visible() {
    mScrollToCursor = false;
    const float scroll_y = ImGui::GetScrollY(), scroll_x = ImGui::GetScrollX();
    const float height = ImGui::GetWindowHeight(), width = ImGui::GetWindowWidth();
    const Line& line = mLines[static_cast<std::size_t>(mState.cursor.line)];
    // Both coordinates are relative to the top left of the text, as the scroll offsets are, and x
    // includes the line-number margin.
    const float y = static_cast<float>(mState.cursor.line) * mLineHeight;
    const float x = mTextStart + x_of(line, mState.cursor.byte);
    if (y < scroll_y)
        ImGui::SetScrollY(y);
    else if (y + 2.0f * mLineHeight > scroll_y + height)
        ImGui::SetScrollY(std::max(0.0f, y + 2.0f * mLineHeight - height));
    if (x - mTextStart < scroll_x)
        ImGui::SetScrollX(std::max(0.0f, x - mTextStart));
    else if (x + 4.0f * mSpaceAdvance > scroll_x + width)
        ImGui::SetScrollX(x + 4.0f * mSpaceAdvance - width);
}

void TextEditor::draw_lines() {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    const int count = static_cast<int>(mLines.size());
    const float scroll_y = ImGui::GetScrollY();
    const float window_x = ImGui::GetWindowPos().x;
    const float clip_right = window_x + ImGui::GetWindowWidth();
    // Line positions follow from the index alone, so the visible range is found by division,
    // without visiting the lines above it. The last index gets one extra for a line that is partly
    // cut off.
    const int first = std::clamp(static_cast<int>(scroll_y / mLineHeight), 0, count - 1);
    const int last =
        std::min(count - 1, static_cast<int>((scroll_y + ImGui::GetWindowHeight()) / mLineHeight) + 1);
    const float tab = mSpaceAdvance * static_cast<float>(mTabSize);
    // The cursor is lit for the first 0.4 seconds of each 0.8 second period, counted from its last
    // move.
    const bool blink_on = std::fmod(ImGui::GetTime() - mCursorMovedAt, BLINK_PERIOD) < BLINK_PERIOD / 2;
    const ImU32 marks = faded(mPalette[static_cast<int>(PaletteIndex::Default)]);
    auto color = [&](PaletteIndex i) { return mPalette[static_cast<std::size_t>(i)]; };
    std::string run;
    char number[24];

    for (int i = first; i <= last; ++i) {
        const Line& line = mLines[static_cast<std::size_t>(i)];
        const float y = mOrigin.y + static_cast<float>(i) * mLineHeight;
        const float text_x = mOrigin.x + mTextStart;
        // Drawing order matters within a line: later shapes cover earlier ones, so margin and
        // highlights come first, then text, then the cursor.
        draw->AddRectFilled(ImVec2(mOrigin.x, y), ImVec2(text_x, y + mLineHeight),
                            color(PaletteIndex::RM27Line));

        if (i == mState.cursor.line && !HasSelection()) {
            const ImVec2 a(mOrigin.x, y), b(clip_right, y + mLineHeight);
            draw->AddRectFilled(
                a, b,
                color(mFocused ? PaletteIndex::CurrentLineFill : PaletteIndex::CurrentLineFillInactive));
            draw->AddRect(a, b, color(PaletteIndex::CurrentLineEdge), 1.0f);
        }
        if (mState.selection_start.line <= i && i <= mState.selection_end.line && HasSelection()) {
            // A line in the middle of the selection is filled from 0 to its end plus one space
            // width. The extra stands for the selected line break and makes empty lines visible in
            // the selection.
            const float sx = mState.selection_start.line < i ? 0.0f : x_of(line, mState.selection_start.byte);
            const float ex = mState.selection_end.line > i
                                 ? x_of(line, static_cast<int>(line.text.size())) + mSpaceAdvance
                                 : x_of(line, mState.selection_end.byte);
            // A selection that ends at byte 0 of this line has no width here and draws nothing.
            if (ex > sx)
                draw->AddRectFilled(ImVec2(text_x + sx, y), ImVec2(text_x + ex, y + mLineHeight),
                                    color(PaletteIndex::Selection));
        }

        std::snprintf(number, sizeof number, "%d  ", i + 1);
        // The two trailing spaces are part of the measured width, so numbers are right-aligned
        // with a gap before the text.
        const float number_width = font->CalcTextSizeA(mFontSize, FLT_MAX, -1.0f, number).x;
        draw->AddText(ImVec2(text_x - number_width, y), color(PaletteIndex::LineNumber), number);

        // Colour runs, broken at tabs and at the window's edges.
        float x = 0.0f, run_x = 0.0f;
        ImU32 run_color = 0;
        auto flush = [&] {
            if (!run.empty())
                draw->AddText(font, mFontSize, ImVec2(text_x + run_x, y), run_color, run.data(),
                              run.data() + run.size());
            run.clear();
        };
        // Colours are used only when there is one for each byte. Otherwise the line is drawn in
        // palette entry 0, and no index runs past the end of the colour array.
        const bool colored = mColorizerEnabled && line.colors.size() == line.text.size();
        for (int at = 0; at < static_cast<int>(line.text.size());) {
            if (text_x + x > clip_right) break;
            int n = 1;
            const std::uint32_t cp = char_at(line.text, static_cast<std::size_t>(at), &n);
            const bool is_tab = cp == '\t';
            const float next = is_tab ? (std::floor(x / tab) + 1.0f) * tab : x + advance(cp);
            const ImU32 c = mPalette[colored ? line.colors[static_cast<std::size_t>(at)] : 0];
            // The pending run must go out before the current character can start a new one, since
            // a run has a single colour and a single start position. Characters left of the window
            // are measured but not added.
            if (text_x + next < window_x || is_tab || c != run_color) flush();
            if (!is_tab && text_x + next >= window_x) {
                if (run.empty()) {
                    run_x = x;
                    run_color = c;
                }
                utf8_append(run, cp);
            }
            if (mShowWhitespaces && (is_tab || cp == ' ')) {
                const float mid = y + mLineHeight * 0.5f;
                if (is_tab)
                    draw->AddLine(ImVec2(text_x + x + 1.0f, mid), ImVec2(text_x + next - 2.0f, mid), marks);
                else
                    draw->AddCircleFilled(ImVec2(text_x + (x + next) * 0.5f, mid), 1.5f, marks, 4);
            }
            x = next;
            at += n;
        }
        // The last run is still pending when the loop reaches the end of the line or breaks at the
        // right edge.
        flush();

        if (mFocused && i == mState.cursor.line && blink_on) {
            const float cx = text_x + x_of(line, mState.cursor.byte);
            draw->AddRectFilled(ImVec2(cx, y), ImVec2(cx + 1.0f, y + mLineHeight),
                                color(PaletteIndex::Cursor));
        }
    }
}

void TextEditor::Render(const char* title, const ImVec2& size, bool border) {
    // Cleared before input, so after this call the flag tells whether this frame's input changed
    // the text.
    mTextChanged = false;
    if (mColorizerEnabled) colorize();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(
                                                mPalette[static_cast<int>(PaletteIndex::Background)]));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild(title, size, border, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoMove);

    mFontSize = ImGui::GetFontSize();
    // Cached widths belong to one font size; when it changes, all of them are marked as not
    // measured.
    if (mFontSize != mWidthFontSize) {
        for (Line& line : mLines)
            line.width = -1.0f;
        mWidthFontSize = mFontSize;
    }
    // advance scales by mFontSize, so this has to follow the assignment above.
    mSpaceAdvance = advance(' ');
    // The item spacing pushed above is zero, so this is the bare text height. The lower bound of 1
    // keeps the divisions by line height valid.
    mLineHeight = std::max(1.0f, ImGui::GetTextLineHeightWithSpacing());
    char widest[24];
    std::snprintf(widest, sizeof widest, " %d ", static_cast<int>(mLines.size()));
    // The margin fits the highest line number: 120 lines measure \" 120 \" plus 10 pixels, so it
    // widens when the count gains a digit.
    mTextStart = ImGui::CalcTextSize(widest).x + LEFT_MARGIN;
    mOrigin = ImGui::GetCursorScreenPos();
    mPageLines = std::max(1, static_cast<int>(ImGui::GetWindowHeight() / mLineHeight) - 2);
    mFocused = ImGui::IsWindowFocused();

    if (mHandleKeyboardInputs && mFocused) handle_keyboard();
    if (mHandleMouseInputs) handle_mouse();
    // Input may have changed the text since the first call, and draw_lines needs colours that
    // match it.
    if (mColorizerEnabled) colorize();
    draw_lines();

    float widest_line = 0.0f;
    for (Line& line : mLines)
        widest_line = std::max(widest_line, line_width(line));
    // Shapes on the draw list do not count as content. This empty item gives the window its full
    // size, from which the scroll ranges follow.
    ImGui::Dummy(ImVec2(mTextStart + widest_line + 2.0f * mSpaceAdvance,
                        static_cast<float>(mLines.size()) * mLineHeight));
    // Has to run before EndChild, because the scroll calls act on the current window.
    if (mScrollToCursor) ensure_cursor_visible();

    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}
