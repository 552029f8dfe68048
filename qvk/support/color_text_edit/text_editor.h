#pragma once
// A syntax-colouring code editor drawn with Dear ImGui 1.86: the editor
// object the GUI binding keeps per text-editor record. Text is held as lines
// of UTF-8 bytes; bytes that do not form UTF-8 stay as they are and show as
// U+FFFD, one column each. Columns count characters (a tab is one column).
// Internal to the library (hidden symbols).
#include "qvk/support/color_text_edit/text_editor_imgui.h"
#include "qvk/support/color_text_edit/text_editor_lexers.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TextEditor {
public:
    enum class PaletteIndex {
        Default,
        Keyword,
        Number,
        String,
        CharLiteral,
        Punctuation,
        Preprocessor,
        Identifier,
        KnownIdentifier,
        PreprocIdentifier,
        Comment,
        MultiLineComment,
        Background,
        Cursor,
        Selection,
        ErrorMarker,
        Breakpoint,
        LineNumber,
        CurrentLineFill,
        CurrentLineFillInactive,
        CurrentLineEdge,
        // Fills the line-number gutter of each visible line.
        RM27Line,
        Max
    };

    enum class SelectionMode { Normal, Word, Line };

    struct Coordinates {
        int mLine = 0;
        int mColumn = 0;
        Coordinates() = default;
        Coordinates(int line, int column) : mLine(line), mColumn(column) {}
        bool operator==(const Coordinates& o) const = default;
        bool operator<(const Coordinates& o) const {
            return mLine != o.mLine ? mLine < o.mLine : mColumn < o.mColumn;
        }
    };

    using Palette = std::array<ImU32, static_cast<unsigned>(PaletteIndex::Max)>;

    struct LanguageDefinition {
        std::string mName;
        const text_editor_lex::Language* mLanguage = nullptr;

        static const LanguageDefinition& CPlusPlus();
        static const LanguageDefinition& HLSL();
        static const LanguageDefinition& GLSL();
        static const LanguageDefinition& C();
        static const LanguageDefinition& SQL();
        static const LanguageDefinition& AngelScript();
        static const LanguageDefinition& Lua();
    };

    TextEditor();

    void SetLanguageDefinition(const LanguageDefinition& definition);
    const LanguageDefinition& GetLanguageDefinition() const { return mLanguage; }

    const Palette& GetPalette() const { return mPalette; }
    void SetPalette(const Palette& palette) { mPalette = palette; }
    static const Palette& GetDarkPalette();
    static const Palette& GetLightPalette();
    static const Palette& GetRetroBluePalette();

    // Draws the editor as a child window of that title and size.
    void Render(const char* title, const ImVec2& size = ImVec2(), bool border = false);

    void SetText(std::string_view text);
    std::string GetText() const;
    std::string GetSelectedText() const;
    std::string GetCurrentLineText() const;
    int GetTotalLines() const { return static_cast<int>(mLines.size()); }
    // Set by every change of the text; cleared when Render starts.
    bool IsTextChanged() const { return mTextChanged; }

    Coordinates GetCursorPosition() const { return to_coordinates(mState.cursor); }
    void SetCursorPosition(const Coordinates& position);

    void SetSelectionStart(const Coordinates& position);
    void SetSelectionEnd(const Coordinates& position);
    void SetSelection(const Coordinates& start, const Coordinates& end,
                      SelectionMode mode = SelectionMode::Normal);
    void SelectAll();
    bool HasSelection() const { return mState.selection_start < mState.selection_end; }

    // Nothing selected: Copy takes the cursor's line, Cut does nothing.
    void Copy();
    void Cut();
    void Paste();
    void Delete();
    bool CanUndo() const { return !mReadOnly && mUndoIndex > 0; }
    bool CanRedo() const { return !mReadOnly && mUndoIndex < mUndo.size(); }
    void Undo(int steps = 1);
    void Redo(int steps = 1);

    void SetShowWhitespaces(bool value) { mShowWhitespaces = value; }
    bool IsShowingWhitespaces() const { return mShowWhitespaces; }
    void SetReadOnly(bool value) { mReadOnly = value; }
    bool IsReadOnly() const { return mReadOnly; }
    void SetColorizerEnable(bool value) { mColorizerEnabled = value; }
    bool IsColorizerEnabled() const { return mColorizerEnabled; }
    void SetHandleMouseInputs(bool value) { mHandleMouseInputs = value; }
    void SetHandleKeyboardInputs(bool value) { mHandleKeyboardInputs = value; }
    // Clamped to 1..32.
    void SetTabSize(int size);
    int GetTabSize() const { return mTabSize; }

    // The palette index of each byte of a line as last coloured (tests, tools).
    const std::vector<std::uint8_t>& GetLineColors(int line);

private:
    // Positions inside the editor are (line, byte offset at a character start).
    struct Pos {
        int line = 0;
        int byte = 0;
        bool operator==(const Pos& o) const = default;
        bool operator<(const Pos& o) const { return line != o.line ? line < o.line : byte < o.byte; }
        bool operator<=(const Pos& o) const { return !(o < *this); }
    };
    struct Line {
        std::string text;
        std::vector<std::uint8_t> colors;
        int state_in = 0;
        int state_out = 0;
        bool dirty = true;
        // Pixel width at the width's font size; < 0: to measure.
        float width = -1.0f;
    };
    struct EditorState {
        Pos selection_start, selection_end, cursor;
    };
    struct UndoRecord {
        std::string added;
        Pos added_start, added_end;
        std::string removed;
        Pos removed_start, removed_end;
        EditorState before, after;
    };

    // --- text model (text_editor.cpp)
    Coordinates to_coordinates(Pos p) const;
    Pos to_pos(const Coordinates& c) const;
    Pos clamp(Pos p) const;
    Pos next_char(Pos p) const;
    Pos prev_char(Pos p) const;
    Pos text_end() const;
    Pos insert_text(Pos at, std::string_view text);
    void delete_range(Pos start, Pos end);
    std::string text_range(Pos start, Pos end) const;
    void lines_changed(int first, int last);
    // Replaces the selection (or nothing) by `text` as one undo step.
    void replace_selection(std::string_view text);
    // Deletes [start, end) as one undo step.
    void erase(Pos start, Pos end);
    void undo_push(UndoRecord record);
    void selection_set(Pos start, Pos end);
    void cursor_move(Pos to, bool select);
    Pos word_left(Pos p) const;
    Pos word_right(Pos p) const;
    Pos word_start(Pos p) const;
    Pos word_end(Pos p) const;
    void colorize();

    // --- drawing and input (text_editor_render.cpp)
    void handle_keyboard();
    void handle_characters();
    void move_lines(int delta, bool select);
    void backspace();
    void handle_mouse();
    void draw_lines();
    void ensure_cursor_visible();
    float line_width(Line& line);
    float advance(std::uint32_t codepoint) const;
    Pos pos_at_screen(const ImVec2& screen) const;
    float x_of(const Line& line, int byte) const;

    std::vector<Line> mLines;
    EditorState mState;
    std::vector<UndoRecord> mUndo;
    std::size_t mUndoIndex = 0;
    LanguageDefinition mLanguage;
    Palette mPalette;
    int mTabSize = 4;
    bool mTextChanged = false;
    bool mShowWhitespaces = true;
    bool mReadOnly = false;
    bool mColorizerEnabled = true;
    bool mHandleMouseInputs = true;
    bool mHandleKeyboardInputs = true;
    bool mScrollToCursor = false;
    bool mFocused = false;
    // A mouse drag selects from where its click landed.
    bool mDragging = false;
    Pos mDragAnchor;
    // Lines from here on may need colouring (mLines.size(): none).
    std::size_t mColorFrom = 0;
    // Layout of the frame being drawn.
    float mFontSize = 0.0f;
    float mWidthFontSize = 0.0f;
    float mLineHeight = 0.0f;
    float mTextStart = 0.0f;
    float mSpaceAdvance = 0.0f;
    ImVec2 mOrigin;
    int mPageLines = 1;
    double mCursorMovedAt = 0.0;
};
