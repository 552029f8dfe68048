// The text-editor registry: heap records in creation order, each owning its
// editor and the texts its getters handed out. Registry calls need no GUI
// context; the clipboard and drawing go through the binding's checks first.
#include "qvk/gui/imgui_text_editor.h"

#include "qvk/core/id_generator.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_text_editor_private.h"
#include "qvk/support/color_text_edit/text_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qvk::imgui {

namespace {

// Keeps text editors alive between calls and reaches each by its integer id. A create call appends
// a record to one process-wide list; every later call looks its record up there and forwards to
// the editor inside. The string getters copy their result into the record before returning a
// pointer, so the caller has something that outlives the call, while the keyword calls translate
// text into member functions, definitions or palette slots through constant tables. Clipboard
// commands and drawing also need a GUI, which is tested after the id. Nothing locks the list, so
// calls must not overlap between threads.
struct TextEditorRecord {
    int id = 0;
    TextEditor editor;
    std::string text;
    std::string selected_text;
    std::string current_line_text;
    TextEditor::Coordinates selection_start;
    TextEditor::Coordinates selection_end;
};

// The list is built on first use. It holds pointers rather than records so that growth moves only
// the pointers: a TextEditorRecord* and the c_str() of its strings stay put when another editor is
// created, even for short strings stored inside the string object.
std::vector<std::unique_ptr<TextEditorRecord>>& registry() {
    static std::vector<std::unique_ptr<TextEditorRecord>> records;
    return records;
}

// Linear search in creation order. The pointer is borrowed from the registry and dies when that
// editor is killed.
TextEditorRecord* find(int id) {
    for (const auto& r : registry())
        if (r->id == id) return r.get();
    return nullptr;
}

// Only the first argument may be null, and null matches nothing. Callers therefore pass the
// doubtful string first: the caller's keyword, or in palette_entry_index the table slot that may
// be null.
bool same(const char* a, const char* b) {
    return a != nullptr && std::strcmp(a, b) == 0;
}

// The position in this table is the palette slot, so the order must follow
// TextEditor::PaletteIndex. "Default" is 0, "String" is 3, the unnamed slot is 4 and "RM27Line" is
// 21.
constexpr const char* ENTRY_NAMES[] = {
    "Default",         "Keyword",          "Number",     "String",
    nullptr, // character literals have no name
    "Punctuation",     "Preprocessor",     "Identifier", "KnownIdentifier", "PreprocIdentifier",
    "Comment",         "MultiLineComment", "Background", "Cursor",          "Selection",
    "ErrorMarker",     "Breakpoint",       "LineNumber", "CurrentLineFill", "CurrentLineFillInactive",
    "CurrentLineEdge", "RM27Line"};
// Catches an entry added or dropped on one side only. Two swapped names would still compile and
// silently address each other's colours.
static_assert(std::size(ENTRY_NAMES) == static_cast<std::size_t>(TextEditor::PaletteIndex::Max));

struct LanguageKeyword {
    const char* keyword;
    // A function rather than the definition itself, so the table can be constexpr and a definition
    // is fetched only when its keyword is chosen.
    const TextEditor::LanguageDefinition& (*definition)();
};
constexpr LanguageKeyword LANGUAGES[] = {{"lua", &TextEditor::LanguageDefinition::Lua},
                                         {"glsl", &TextEditor::LanguageDefinition::GLSL},
                                         {"hlsl", &TextEditor::LanguageDefinition::HLSL},
                                         {"cpp", &TextEditor::LanguageDefinition::CPlusPlus},
                                         {"c", &TextEditor::LanguageDefinition::C},
                                         {"sql", &TextEditor::LanguageDefinition::SQL},
                                         {"angelscript", &TextEditor::LanguageDefinition::AngelScript}};

struct PaletteKeyword {
    const char* keyword;
    const TextEditor::Palette& (*palette)();
};
constexpr PaletteKeyword PALETTES[] = {{"dark", &TextEditor::GetDarkPalette},
                                       {"light", &TextEditor::GetLightPalette},
                                       {"retro_blue", &TextEditor::GetRetroBluePalette}};

struct BoolProperty {
    const char* name;
    // A setter as a member pointer: a new switch needs only a row in the table below, as long as
    // its setter takes one bool.
    void (TextEditor::*set)(bool);
};
constexpr BoolProperty BOOL_PROPERTIES[] = {{"whitespaces", &TextEditor::SetShowWhitespaces},
                                            {"readonly", &TextEditor::SetReadOnly},
                                            {"colorizer", &TextEditor::SetColorizerEnable},
                                            {"handle_mouse_inputs", &TextEditor::SetHandleMouseInputs},
                                            {"handle_keyboard_inputs", &TextEditor::SetHandleKeyboardInputs}};

// One channel to a byte the way Dear ImGui rounds; not-a-number as 0.
ImU32 channel(float v) {
    // Written as a negated test because every comparison with not-a-number is false: it lands here
    // with zero and the negatives, before the cast, which would be undefined for it.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    // Adding 0.5 makes the truncating cast round to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<ImU32>(v * 255.0f + 0.5f);
}

// Null when the id or the pointer is bad (warned for the pointer).
TextEditorRecord* find_with(int id, const void* pointer, const char* caller) {
    // The id is tested first, so an unknown id fails silently and the warning is kept for a live
    // editor given a null pointer.
    TextEditorRecord* r = find(id);
    if (r == nullptr) return nullptr;
    if (pointer == nullptr) {
        detail::warn(caller, "null pointer argument");
        return nullptr;
    }
    return r;
}

} // namespace

// The null test comes first because the name is passed to same() as its unguarded second argument.
// The unnamed slot 4 can never be returned.
int palette_entry_index(const char* name) {
    if (name == nullptr) return -1;
    for (std::size_t i = 0; i < std::size(ENTRY_NAMES); ++i)
        if (same(ENTRY_NAMES[i], name)) return static_cast<int>(i);
    return -1;
}

// --- registry -----------------------------------------------------------------------------------

int color_text_editor_create() {
    auto record = std::make_unique<TextEditorRecord>();
    record->id = GenId();
    record->editor.SetTabSize(2);
    record->editor.SetShowWhitespaces(true);
    // Read before the move below, which leaves record null.
    const int id = record->id;
    registry().push_back(std::move(record));
    return id;
}

bool color_text_editor_kill(int id) {
    return detail::record_kill(registry(), id);
}

// Destroys the records with their strings, so every pointer a getter returned is dead afterwards.
// The empty list stays usable and new editors can be created at once.
void color_text_editor_killall() {
    registry().clear();
}

void detail::text_editor_kill_all() {
    color_text_editor_killall();
}

// --- text -----------------------------------------------------------------------------------------

bool color_text_editor_set_text(int id, const char* text) {
    TextEditorRecord* r = find_with(id, text, "color_text_editor_set_text");
    if (r == nullptr) return false;
    // Uses the same buffer as color_text_editor_get_text, so a pointer returned earlier by that
    // getter must not be used after this call.
    r->text = text;
    r->editor.SetText(r->text);
    return true;
}

const char* color_text_editor_get_text(int id) {
    TextEditorRecord* r = find(id);
    if (r == nullptr) return nullptr;
    r->text = r->editor.GetText();
    return r->text.c_str();
}

const char* color_text_editor_get_selected_text(int id) {
    TextEditorRecord* r = find(id);
    if (r == nullptr) return nullptr;
    // Each getter has its own buffer, so fetching the selection leaves the pointers to the full
    // text and the current line intact.
    r->selected_text = r->editor.GetSelectedText();
    return r->selected_text.c_str();
}

const char* color_text_editor_get_current_line_text(int id) {
    TextEditorRecord* r = find(id);
    if (r == nullptr) return nullptr;
    r->current_line_text = r->editor.GetCurrentLineText();
    return r->current_line_text.c_str();
}

int color_text_editor_get_total_lines(int id) {
    const TextEditorRecord* r = find(id);
    return r == nullptr ? 0 : r->editor.GetTotalLines();
}

bool color_text_editor_is_text_changed(int id) {
    const TextEditorRecord* r = find(id);
    return r != nullptr && r->editor.IsTextChanged();
}

bool color_text_editor_get_cursor_position(int id, int* position) {
    const TextEditorRecord* r = find_with(id, position, "color_text_editor_get_cursor_position");
    if (r == nullptr) return false;
    const TextEditor::Coordinates c = r->editor.GetCursorPosition();
    position[0] = c.mColumn;
    position[1] = c.mLine;
    return true;
}

// --- commands -----------------------------------------------------------------------------------

bool color_text_editor_copy_paste_cut(int id, const char* action) {
    TextEditorRecord* r = find(id);
    if (r == nullptr) return false;
    // Stays null for a null or unknown action. That is refused before the context check, which
    // runs only for a real command.
    void (TextEditor::*command)() = nullptr;
    if (same(action, "copy"))
        command = &TextEditor::Copy;
    else if (same(action, "paste"))
        command = &TextEditor::Paste;
    else if (same(action, "cut"))
        command = &TextEditor::Cut;
    if (command == nullptr || !detail::check_context("color_text_editor_copy_paste_cut")) return false;
    (r->editor.*command)();
    return true;
}

bool color_text_editor_selection(int id, const char* action) {
    TextEditorRecord* r = find(id);
    if (r == nullptr) return false;
    const TextEditor::Coordinates cursor = r->editor.GetCursorPosition();
    if (same(action, "start")) {
        // Only remembers the position; the editor's own selection does not change until "end"
        // arrives.
        r->selection_start = cursor;
    } else if (same(action, "end")) {
        r->selection_end = cursor;
        // The stored start may lie beyond a text shortened since: the editor clamps.
        r->editor.SetSelection(r->selection_start, r->selection_end, TextEditor::SelectionMode::Normal);
    } else if (same(action, "clear")) {
        // The stored ends move too, so a later "end" without a new "start" selects from this point
        // and not from an older one.
        r->selection_start = r->selection_end = cursor;
        r->editor.SetSelectionStart(cursor);
        r->editor.SetSelectionEnd(cursor);
    } else {
        return false;
    }
    return true;
}

bool color_text_editor_set_language(int id, const char* keyword) {
    TextEditorRecord* r = find(id);
    if (r == nullptr || keyword == nullptr) return false;
    for (const LanguageKeyword& l : LANGUAGES)
        if (same(keyword, l.keyword)) {
            r->editor.SetLanguageDefinition(l.definition());
            return true;
        }
    return false;
}

bool color_text_editor_set_palette(int id, const char* keyword) {
    TextEditorRecord* r = find(id);
    if (r == nullptr) return false;
    for (const PaletteKeyword& p : PALETTES)
        if (same(keyword, p.keyword)) {
            // Sets the whole palette, so single colours changed by
            // color_text_editor_palette_set_color are replaced.
            r->editor.SetPalette(p.palette());
            return true;
        }
    return false;
}

bool color_text_editor_palette_get_color(int id, const char* name, float* rgba) {
    TextEditorRecord* r = find_with(id, rgba, "color_text_editor_palette_get_color");
    const int index = palette_entry_index(name);
    if (r == nullptr || index < 0) return false;
    const TextEditor::Palette palette = r->editor.GetPalette();
    const ImU32 c = palette[static_cast<std::size_t>(index)];
    // Element 0 of rgba is the lowest byte and element 3 the highest. Through the 8-bit store a
    // colour set as 0.5 reads back as 128 / 255, about 0.502.
    for (int k = 0; k < 4; ++k)
        rgba[k] = static_cast<float>((c >> (8 * k)) & 0xFF) / 255.0f;
    return true;
}

bool color_text_editor_palette_set_color(int id, const char* name, const float* rgba) {
    TextEditorRecord* r = find_with(id, rgba, "color_text_editor_palette_set_color");
    const int index = palette_entry_index(name);
    if (r == nullptr || index < 0) return false;
    // Works on a copy and hands the whole palette back, so the other entries keep their colours.
    TextEditor::Palette palette = r->editor.GetPalette();
    ImU32 c = 0;
    for (int k = 0; k < 4; ++k)
        c |= channel(rgba[k]) << (8 * k);
    palette[static_cast<std::size_t>(index)] = c;
    r->editor.SetPalette(palette);
    return true;
}

bool color_text_editor_set_property_bool(int id, const char* name, bool value) {
    TextEditorRecord* r = find(id);
    if (r == nullptr) return false;
    for (const BoolProperty& p : BOOL_PROPERTIES)
        if (same(name, p.name)) {
            (r->editor.*p.set)(value);
            return true;
        }
    return false;
}

bool color_text_editor_set_property_int(int id, const char* name, int value) {
    TextEditorRecord* r = find(id);
    if (r == nullptr || !same(name, "tabsize")) return false;
    // The value is passed on as given. True says that the editor and the property name were found,
    // not that the size was accepted unchanged.
    r->editor.SetTabSize(value);
    return true;
}

bool color_text_editor_render(int id, const char* title, float width, float height, bool border) {
    TextEditorRecord* r = find_with(id, title, "color_text_editor_render");
    // Drawing needs an open window and not just a context, hence the different check. A bad id or
    // null title returns before it.
    if (r == nullptr || !detail::check_window("color_text_editor_render")) return false;
    r->editor.Render(title, ImVec2(width, height), border);
    return true;
}

} // namespace qvk::imgui
