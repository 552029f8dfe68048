// The text editor's model: lines, positions, edits with undo and redo, the
// selection, the clipboard commands, the stock palettes and languages.
#include "qvk/support/color_text_edit/text_editor.h"

#include <algorithm>
#include <utility>

namespace {

// The length of the character at s[i]: a whole UTF-8 sequence, or 1 for a
// byte that does not start one.
int utf8_length(const std::string& s, std::size_t i) {
    // The result is at least 1, which keeps the loops that step by it moving. 0xC0, 0xC1 and 0xF5
    // upwards never start a valid sequence and count as single bytes.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    // A sequence cut off by the end of the line is taken byte by byte. E2 82 AC has length 3, but
    // a line ending in E2 82 gives 1 for each byte; without this test the loop below would read
    // past the text.
    if (i + static_cast<std::size_t>(n) > s.size()) return 1;
    for (int k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// The classes that word movement and word selection group by: a run ends where the class changes.
enum class CharClass { Space, Word, Other };

CharClass char_class(unsigned char c) {
    if (c == ' ' || c == '\t') return CharClass::Space;
    // Bytes from 0x80 up count as word characters, so accented and non-Latin letters don't split a
    // word.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80)
        return CharClass::Word;
    return CharClass::Other;
}

TextEditor::LanguageDefinition language_of(const text_editor_lex::Language& l) {
    // Holds a pointer to the language, not a copy, so the language must outlive every definition
    // made from it.
    return {text_editor_lex::language_name(l), &l};
}

} // namespace

// --- languages and palettes ---------------------------------------------------------------------

#define QVK_TEXT_EDITOR_LANGUAGE(NAME, MAKER)                                                                \
    const TextEditor::LanguageDefinition& TextEditor::LanguageDefinition::NAME() {                           \
        static const LanguageDefinition definition = language_of(text_editor_lex::MAKER());                  \
        return definition;                                                                                   \
    }
// Each line defines one accessor whose static definition is built on the first call, so the
// returned reference stays valid while the program runs.
QVK_TEXT_EDITOR_LANGUAGE(CPlusPlus, language_cpp)
QVK_TEXT_EDITOR_LANGUAGE(HLSL, language_hlsl)
QVK_TEXT_EDITOR_LANGUAGE(GLSL, language_glsl)
QVK_TEXT_EDITOR_LANGUAGE(C, language_c)
QVK_TEXT_EDITOR_LANGUAGE(SQL, language_sql)
QVK_TEXT_EDITOR_LANGUAGE(AngelScript, language_angelscript)
QVK_TEXT_EDITOR_LANGUAGE(Lua, language_lua)
#undef QVK_TEXT_EDITOR_LANGUAGE

// Packed as Dear ImGui packs colours: 0xAABBGGRR. The gutter band (last
// entry) is transparent in every stock palette.
const TextEditor::Palette& TextEditor::GetDarkPalette() {
    // Entries are told apart by position alone, so moving one here means moving it in the other
    // two tables. As an example of the packing, 0xffd69c56 is opaque with blue d6, green 9c and
    // red 56.
    static const Palette p = {0xffe0e0e0, 0xffd69c56, 0xff7fc2a8, 0xff7891d1, 0xff80a0e0, 0xffc8c8c8,
                              0xff4080c0, 0xffdadada, 0xffd0b040, 0xffc040a0, 0xff45a040, 0xff50a050,
                              0xff1e1e1e, 0xffe0e0e0, 0x80a06020, 0x800020ff, 0x40f08000, 0xff858585,
                              0x40303030, 0x40202020, 0x40505050, 0x00000000};
    return p;
}

const TextEditor::Palette& TextEditor::GetLightPalette() {
    static const Palette p = {0xff303030, 0xffa01010, 0xff108030, 0xff1818a0, 0xff304070, 0xff202020,
                              0xff406080, 0xff404040, 0xff707000, 0xff803080, 0xff208020, 0xff307030,
                              0xfff8f8f8, 0xff000000, 0x80e0c090, 0xa00010ff, 0x80f08000, 0xff907050,
                              0x40e0e0e0, 0x40d8d8d8, 0x40c0c0c0, 0x00000000};
    return p;
}

const TextEditor::Palette& TextEditor::GetRetroBluePalette() {
    static const Palette p = {0xff00ffff, 0xffffff00, 0xff00ff00, 0xff808000, 0xff808000, 0xffffffff,
                              0xff008000, 0xff00ffff, 0xffffffff, 0xffff00ff, 0xff808080, 0xff404040,
                              0xff800000, 0xff0080ff, 0x80ffff00, 0xa00000ff, 0x80ff8000, 0xff808000,
                              0x40000000, 0x40808080, 0x40000000, 0x00000000};
    return p;
}

// Starts with one empty line. There is always at least one: clamp, text_end and the edits index
// mLines without checking for an empty vector.
TextEditor::TextEditor()
    : mLines(1), mLanguage(LanguageDefinition::CPlusPlus()), mPalette(GetDarkPalette()) {}

void TextEditor::SetLanguageDefinition(const LanguageDefinition& definition) {
    mLanguage = definition;
    // The stored lexer states belong to the old language, so every line has to be coloured again
    // from the top.
    for (Line& line : mLines)
        line.dirty = true;
    mColorFrom = 0;
}

void TextEditor::SetTabSize(int size) {
    mTabSize = std::clamp(size, 1, 32);
    // Line widths depend on the tab size, so the cached ones are dropped.
    for (Line& line : mLines)
        line.width = -1.0f;
}

// --- positions ----------------------------------------------------------------------------------

TextEditor::Pos TextEditor::clamp(Pos p) const {
    p.line = std::clamp(p.line, 0, static_cast<int>(mLines.size()) - 1);
    const std::string& s = mLines[static_cast<std::size_t>(p.line)].text;
    p.byte = std::clamp(p.byte, 0, static_cast<int>(s.size()));
    // Onto the start of the character it falls in.
    int at = 0;
    // Walks from the line start, because only there is a character boundary certain. In "aé" (61
    // C3 A9) byte 2 lies inside the second character and becomes 1.
    while (at < p.byte) {
        const int n = utf8_length(s, static_cast<std::size_t>(at));
        if (at + n > p.byte) break;
        at += n;
    }
    p.byte = at;
    return p;
}

TextEditor::Coordinates TextEditor::to_coordinates(Pos p) const {
    const std::string& s = mLines[static_cast<std::size_t>(p.line)].text;
    // Columns count characters, not bytes, and a tab counts as one: the end of "aé" is byte 3 but
    // column 2.
    int column = 0;
    for (int at = 0; at < p.byte && at < static_cast<int>(s.size()); ++column)
        at += utf8_length(s, static_cast<std::size_t>(at));
    return {p.line, column};
}

TextEditor::Pos TextEditor::to_pos(const Coordinates& c) const {
    Pos p{std::clamp(c.mLine, 0, static_cast<int>(mLines.size()) - 1), 0};
    const std::string& s = mLines[static_cast<std::size_t>(p.line)].text;
    // A column past the end stops at the line end and a negative one gives 0, so the result is a
    // valid position on a character start.
    for (int column = 0; column < c.mColumn && p.byte < static_cast<int>(s.size()); ++column)
        p.byte += utf8_length(s, static_cast<std::size_t>(p.byte));
    return p;
}

TextEditor::Pos TextEditor::next_char(Pos p) const {
    const std::string& s = mLines[static_cast<std::size_t>(p.line)].text;
    // At a line end the step crosses to the next line, and at the end of the text p comes back
    // unchanged, which makes Delete do nothing there.
    if (p.byte < static_cast<int>(s.size())) return {p.line, p.byte + utf8_length(s, p.byte)};
    if (p.line + 1 < static_cast<int>(mLines.size())) return {p.line + 1, 0};
    return p;
}

TextEditor::Pos TextEditor::prev_char(Pos p) const {
    if (p.byte == 0) {
        if (p.line == 0) return p;
        return {p.line - 1, static_cast<int>(mLines[static_cast<std::size_t>(p.line - 1)].text.size())};
    }
    // One byte back may land inside a character; clamp moves it on to that character's first byte.
    return clamp({p.line, p.byte - 1});
}

TextEditor::Pos TextEditor::text_end() const {
    return {static_cast<int>(mLines.size()) - 1, static_cast<int>(mLines.back().text.size())};
}

TextEditor::Pos TextEditor::word_start(Pos p) const {
    const std::string& s = mLines[static_cast<std::size_t>(p.line)].text;
    // At the line end there is no character to classify, so the last one stands in: in "foo bar",
    // byte 7 gives the start of "bar", 4.
    if (p.byte >= static_cast<int>(s.size()) && p.byte > 0) p = prev_char(p);
    if (s.empty()) return p;
    const CharClass cls = char_class(static_cast<unsigned char>(s[static_cast<std::size_t>(p.byte)]));
    // Stops at byte 0, so the search never leaves its line.
    while (p.byte > 0) {
        const Pos before = prev_char(p);
        if (char_class(static_cast<unsigned char>(s[static_cast<std::size_t>(before.byte)])) != cls) break;
        p = before;
    }
    return p;
}

TextEditor::Pos TextEditor::word_end(Pos p) const {
    const std::string& s = mLines[static_cast<std::size_t>(p.line)].text;
    if (p.byte >= static_cast<int>(s.size())) return p;
    const CharClass cls = char_class(static_cast<unsigned char>(s[static_cast<std::size_t>(p.byte)]));
    // Ends just past the run. Blanks and punctuation form runs too: in "foo bar", byte 1 gives 3
    // and byte 3 gives 4.
    while (p.byte < static_cast<int>(s.size()) &&
           char_class(static_cast<unsigned char>(s[static_cast<std::size_t>(p.byte)])) == cls)
        p = next_char(p);
    return p;
}

TextEditor::Pos TextEditor::word_right(Pos p) const {
    const std::string& s = mLines[static_cast<std::size_t>(p.line)].text;
    if (p.byte >= static_cast<int>(s.size())) return next_char(p);
    // Passes the current run, then the blanks after it: in "foo  bar", 0 goes to 3 and then to 5,
    // the start of "bar".
    p = word_end(p);
    while (p.byte < static_cast<int>(s.size()) &&
           char_class(static_cast<unsigned char>(s[static_cast<std::size_t>(p.byte)])) == CharClass::Space)
        p = next_char(p);
    return p;
}

TextEditor::Pos TextEditor::word_left(Pos p) const {
    if (p.byte == 0) return prev_char(p);
    const std::string& s = mLines[static_cast<std::size_t>(p.line)].text;
    // Mirror of word_right: blanks are passed first, then the run before them. In "foo  bar", 5
    // goes back to 3, and word_start from 2 gives 0.
    while (p.byte > 0) {
        const Pos before = prev_char(p);
        if (char_class(static_cast<unsigned char>(s[static_cast<std::size_t>(before.byte)])) !=
            CharClass::Space)
            break;
        p = before;
    }
    // Only blanks lay before the position. Without this return prev_char would step onto the line
    // above.
    if (p.byte == 0) return p;
    return word_start(prev_char(p));
}

// --- the text -----------------------------------------------------------------------------------

void TextEditor::lines_changed(int first, int last) {
    for (int i = first; i <= last && i < static_cast<int>(mLines.size()); ++i) {
        mLines[static_cast<std::size_t>(i)].dirty = true;
        mLines[static_cast<std::size_t>(i)].width = -1.0f;
    }
    // Colouring resumes at the earliest changed line; the minimum keeps an earlier change that is
    // still waiting. Later lines need no mark, as colorize compares their incoming state.
    mColorFrom = std::min(mColorFrom, static_cast<std::size_t>(std::max(first, 0)));
    mTextChanged = true;
}

// Splits the line at the position, puts the text between the halves and returns the position just
// after it. The position must lie within the text. Inserting "x\ny" at byte 1 of "ab" leaves "ax"
// and "yb" and returns byte 1 of the second line.
TextEditor::Pos TextEditor::insert_text(Pos at, std::string_view text) {
    std::string& first = mLines[static_cast<std::size_t>(at.line)].text;
    std::string tail = first.substr(static_cast<std::size_t>(at.byte));
    first.erase(static_cast<std::size_t>(at.byte));
    // New lines are gathered aside because growing mLines here could move its elements and leave
    // the reference first dangling.
    std::vector<Line> added;
    Pos end = at;
    std::size_t from = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', from)) {
        if (added.empty())
            first.append(text.substr(from, nl - from));
        else
            added.back().text.append(text.substr(from, nl - from));
        added.emplace_back();
        from = nl + 1;
    }
    std::string& last = added.empty() ? first : added.back().text;
    last.append(text.substr(from));
    // Measured before the tail goes back on, so the position falls between the new text and the
    // tail.
    end = {at.line + static_cast<int>(added.size()), static_cast<int>(last.size())};
    last.append(tail);
    const auto where = mLines.begin() + at.line + 1;
    // The references first and last must not be used after this: the insertion may reallocate
    // mLines, and the added lines are moved from.
    mLines.insert(where, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    lines_changed(at.line, end.line);
    return end;
}

void TextEditor::delete_range(Pos start, Pos end) {
    if (!(start < end)) return;
    std::string& first = mLines[static_cast<std::size_t>(start.line)].text;
    const std::string& last = mLines[static_cast<std::size_t>(end.line)].text;
    // Copied before the cut, since both ends may be on one line: deleting 1 to 3 in "abcd" keeps
    // "d", cuts to "a" and joins them as "ad".
    std::string tail = last.substr(static_cast<std::size_t>(end.byte));
    first.erase(static_cast<std::size_t>(start.byte));
    first.append(tail);
    // Removes the lines after the first up to and including the last; on a single line the range
    // is empty.
    mLines.erase(mLines.begin() + start.line + 1, mLines.begin() + end.line + 1);
    lines_changed(start.line, start.line);
}

std::string TextEditor::text_range(Pos start, Pos end) const {
    std::string out;
    // Lines are joined with '\n', the separator insert_text splits on, so text taken out here can
    // be put back unchanged by Undo and Redo.
    for (int line = start.line; line <= end.line; ++line) {
        const std::string& s = mLines[static_cast<std::size_t>(line)].text;
        const std::size_t from = line == start.line ? static_cast<std::size_t>(start.byte) : 0;
        const std::size_t to = line == end.line ? static_cast<std::size_t>(end.byte) : s.size();
        if (to > from) out.append(s, from, to - from);
        if (line != end.line) out.push_back('\n');
    }
    return out;
}

void TextEditor::SetText(std::string_view text) {
    mLines.assign(1, Line{});
    insert_text({0, 0}, text);
    // The undo records hold positions in the replaced text, so they can't outlive it; setting the
    // text can't be undone.
    mUndo.clear();
    mUndoIndex = 0;
    // The old positions may lie beyond the new text.
    mState.cursor = clamp(mState.cursor);
    mState.selection_start = clamp(mState.selection_start);
    mState.selection_end = clamp(mState.selection_end);
    mColorFrom = 0;
    mTextChanged = true;
}

std::string TextEditor::GetText() const {
    return text_range({0, 0}, text_end());
}

std::string TextEditor::GetSelectedText() const {
    return text_range(clamp(mState.selection_start), clamp(mState.selection_end));
}

std::string TextEditor::GetCurrentLineText() const {
    return mLines[static_cast<std::size_t>(clamp(mState.cursor).line)].text;
}

const std::vector<std::uint8_t>& TextEditor::GetLineColors(int line) {
    // Colours are computed on demand, one byte for each byte of text. The reference holds only
    // until the lines change.
    colorize();
    return mLines[static_cast<std::size_t>(clamp({line, 0}).line)].colors;
}

void TextEditor::colorize() {
    for (std::size_t i = mColorFrom; i < mLines.size(); ++i) {
        Line& line = mLines[i];
        const int in = i == 0 ? 0 : mLines[i - 1].state_out;
        if (!line.dirty && line.state_in == in) continue;
        line.state_in = in;
        // Sized first, because the lexer gets a bare pointer and no capacity for the colours.
        line.colors.resize(line.text.size());
        line.state_out = text_editor_lex::colorize_line(*mLanguage.mLanguage, line.text.data(),
                                                        line.text.size(), in, line.colors.data());
        line.dirty = false;
    }
    mColorFrom = mLines.size();
}

// --- selection and cursor -------------------------------------------------------------------------

void TextEditor::selection_set(Pos start, Pos end) {
    start = clamp(start);
    end = clamp(end);
    // Keeps the start at or before the end, which the range functions count on; the cursor may
    // therefore sit at either one.
    if (end < start) std::swap(start, end);
    mState.selection_start = start;
    mState.selection_end = end;
}

void TextEditor::SetCursorPosition(const Coordinates& position) {
    mState.cursor = to_pos(position);
    mScrollToCursor = true;
}

void TextEditor::SetSelectionStart(const Coordinates& position) {
    // A start beyond the end swaps the two: with 2 to 5 selected, a start of 8 gives 5 to 8.
    selection_set(to_pos(position), mState.selection_end);
}

void TextEditor::SetSelectionEnd(const Coordinates& position) {
    selection_set(mState.selection_start, to_pos(position));
}

void TextEditor::SetSelection(const Coordinates& start, const Coordinates& end, SelectionMode mode) {
    Pos a = to_pos(start);
    Pos b = to_pos(end);
    // Ordered before widening, so that word_start works on the lower end and word_end on the upper
    // one.
    if (b < a) std::swap(a, b);
    if (mode == SelectionMode::Word) {
        a = word_start(a);
        b = word_end(b);
    } else if (mode == SelectionMode::Line) {
        a.byte = 0;
        // Ends at the start of the next line so that the line break is included; the last line has
        // none and ends with the text.
        b = b.line + 1 < static_cast<int>(mLines.size()) ? Pos{b.line + 1, 0} : text_end();
    }
    selection_set(a, b);
}

void TextEditor::SelectAll() {
    selection_set({0, 0}, text_end());
    mState.cursor = text_end();
}

void TextEditor::cursor_move(Pos to, bool select) {
    to = clamp(to);
    const Pos from = mState.cursor;
    mState.cursor = to;
    if (select) {
        // The end of the selection that sat at the cursor follows it.
        Pos anchor = from;
        // With 2 to 5 selected and the cursor at 5, the anchor is 2: moving to 7 selects 2 to 7,
        // and moving on to 1 selects 1 to 2. A cursor at neither end starts a new selection from
        // where it was.
        if (HasSelection()) {
            if (from == mState.selection_start)
                anchor = mState.selection_end;
            else if (from == mState.selection_end)
                anchor = mState.selection_start;
        }
        selection_set(anchor, to);
    } else {
        selection_set(to, to);
    }
    mScrollToCursor = true;
}

// --- edits --------------------------------------------------------------------------------------

void TextEditor::undo_push(UndoRecord record) {
    // Records below mUndoIndex are applied and those from it on can be redone. A new edit drops
    // the latter, whose positions no longer fit the text.
    mUndo.resize(mUndoIndex);
    mUndo.push_back(std::move(record));
    mUndoIndex = mUndo.size();
}

void TextEditor::replace_selection(std::string_view text) {
    if (mReadOnly) return;
    UndoRecord r;
    // Taken before anything changes, so Undo brings back the cursor and the selection as well.
    r.before = mState;
    Pos at = clamp(mState.cursor);
    if (HasSelection()) {
        r.removed_start = mState.selection_start;
        r.removed_end = mState.selection_end;
        r.removed = text_range(r.removed_start, r.removed_end);
        delete_range(r.removed_start, r.removed_end);
        at = r.removed_start;
    }
    // A position in the text as it is after the removal, which is why Undo has to take the added
    // text out before it puts the removed text back.
    r.added_start = at;
    r.added_end = insert_text(at, text);
    r.added.assign(text);
    mState.cursor = r.added_end;
    selection_set(r.added_end, r.added_end);
    r.after = mState;
    // Replacing nothing with nothing leaves no record, so it doesn't cost the user an undo step or
    // the redo records.
    if (!r.added.empty() || !r.removed.empty()) undo_push(std::move(r));
    mScrollToCursor = true;
}

// Start and end come by value on purpose: Delete passes the selection fields of mState, which are
// overwritten here. The record's added text stays empty.
void TextEditor::erase(Pos start, Pos end) {
    if (mReadOnly || !(start < end)) return;
    UndoRecord r;
    r.before = mState;
    r.removed_start = start;
    r.removed_end = end;
    r.removed = text_range(start, end);
    delete_range(start, end);
    mState.cursor = start;
    selection_set(start, start);
    r.after = mState;
    undo_push(std::move(r));
    mScrollToCursor = true;
}

void TextEditor::Delete() {
    if (HasSelection())
        erase(mState.selection_start, mState.selection_end);
    else
        erase(mState.cursor, next_char(mState.cursor));
}

void TextEditor::Undo(int steps) {
    for (; steps > 0 && CanUndo(); --steps) {
        const UndoRecord& r = mUndo[--mUndoIndex];
        // Reverses the edit's own order. After "bc" in "abcd" became "X", this removes 1 to 2,
        // leaving "ad", and the next step inserts "bc" at 1. The edit helpers used here don't
        // touch mUndo, so r stays valid.
        if (!r.added.empty()) delete_range(r.added_start, r.added_end);
        if (!r.removed.empty()) insert_text(r.removed_start, r.removed);
        mState = r.before;
    }
    mScrollToCursor = true;
}

void TextEditor::Redo(int steps) {
    for (; steps > 0 && CanRedo(); --steps) {
        // Replays the edit in its first order, removal before insertion, because added_start
        // assumes the removal is done.
        const UndoRecord& r = mUndo[mUndoIndex++];
        if (!r.removed.empty()) delete_range(r.removed_start, r.removed_end);
        if (!r.added.empty()) insert_text(r.added_start, r.added);
        mState = r.after;
    }
    mScrollToCursor = true;
}

void TextEditor::Copy() {
    // Without a selection the whole current line is copied, without its line break.
    const std::string text = HasSelection() ? GetSelectedText() : GetCurrentLineText();
    ImGui::SetClipboardText(text.c_str());
}

void TextEditor::Cut() {
    // Unlike Copy, this doesn't fall back to the current line. In read-only mode the text is still
    // copied, but erase refuses to remove it.
    if (!HasSelection()) return;
    Copy();
    Delete();
}

void TextEditor::Paste() {
    if (mReadOnly) return;
    const char* text = ImGui::GetClipboardText();
    // Returning on an empty clipboard also protects the selection, which replacing it with empty
    // text would delete.
    if (text == nullptr || *text == '\0') return;
    replace_selection(text);
}
