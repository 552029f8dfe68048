// Keys over io.KeysDown, pushed font sizes over ImFont::Scale, the shadow
// colour table.
#include "qvk/support/imgui_compat/imgui_compat.h"

#include <imgui/imgui_internal.h>

#include <vector>

namespace qvk::imgui_compat {

namespace {

// Carries three things on top of Dear ImGui 1.86, each held in a function-local static that the
// whole process shares rather than each ImGui context. Key events are queued as they arrive and
// moved into io.KeysDown by KeyEventsApply, at most one change per key and call, so it has to run
// once per frame before NewFrame. KeyMapSetup ties ImGui's named keys to the same indices. Font
// pushes set ImFont::Scale to reach a size and remember the old scale for the matching pop. The
// shadow colours are a small table with its own undo stack.
struct KeyEvent {
    int key;
    bool down;
};

// last_down holds the state asked for by the newest event of a key, which runs ahead of
// io.KeysDown while events wait in the queue.
struct KeyQueue {
    std::vector<KeyEvent> events;
    bool last_down[Key_COUNT] = {};
};

KeyQueue& keys() {
    static KeyQueue queue;
    return queue;
}

// Position is the only link between a name and its key, so the strings must stand in the order of
// the Key_ values. A surplus string fails to compile, but a missing one leaves a null pointer at
// the end of the table.
constexpr const char* KEY_NAMES[Key_COUNT] = {"",
                                              "Tab",
                                              "LeftArrow",
                                              "RightArrow",
                                              "UpArrow",
                                              "DownArrow",
                                              "PageUp",
                                              "PageDown",
                                              "Home",
                                              "End",
                                              "Insert",
                                              "Delete",
                                              "Backspace",
                                              "Space",
                                              "Enter",
                                              "Escape",
                                              "LeftCtrl",
                                              "LeftShift",
                                              "LeftAlt",
                                              "LeftSuper",
                                              "RightCtrl",
                                              "RightShift",
                                              "RightAlt",
                                              "RightSuper",
                                              "Menu",
                                              "0",
                                              "1",
                                              "2",
                                              "3",
                                              "4",
                                              "5",
                                              "6",
                                              "7",
                                              "8",
                                              "9",
                                              "A",
                                              "B",
                                              "C",
                                              "D",
                                              "E",
                                              "F",
                                              "G",
                                              "H",
                                              "I",
                                              "J",
                                              "K",
                                              "L",
                                              "M",
                                              "N",
                                              "O",
                                              "P",
                                              "Q",
                                              "R",
                                              "S",
                                              "T",
                                              "U",
                                              "V",
                                              "W",
                                              "X",
                                              "Y",
                                              "Z",
                                              "F1",
                                              "F2",
                                              "F3",
                                              "F4",
                                              "F5",
                                              "F6",
                                              "F7",
                                              "F8",
                                              "F9",
                                              "F10",
                                              "F11",
                                              "F12",
                                              "F13",
                                              "F14",
                                              "F15",
                                              "F16",
                                              "F17",
                                              "F18",
                                              "F19",
                                              "F20",
                                              "F21",
                                              "F22",
                                              "F23",
                                              "F24",
                                              "Apostrophe",
                                              "Comma",
                                              "Minus",
                                              "Period",
                                              "Slash",
                                              "Semicolon",
                                              "Equal",
                                              "LeftBracket",
                                              "Backslash",
                                              "RightBracket",
                                              "GraveAccent",
                                              "CapsLock",
                                              "ScrollLock",
                                              "NumLock",
                                              "PrintScreen",
                                              "Pause",
                                              "Keypad0",
                                              "Keypad1",
                                              "Keypad2",
                                              "Keypad3",
                                              "Keypad4",
                                              "Keypad5",
                                              "Keypad6",
                                              "Keypad7",
                                              "Keypad8",
                                              "Keypad9",
                                              "KeypadDecimal",
                                              "KeypadDivide",
                                              "KeypadMultiply",
                                              "KeypadSubtract",
                                              "KeypadAdd",
                                              "KeypadEnter",
                                              "KeypadEqual",
                                              "AppBack",
                                              "AppForward"};

bool key_valid(int key) {
    return key > Key_None && key < Key_COUNT;
}

// The font is borrowed, not owned, and must outlive its push, since the pop writes scale back into
// it.
struct PushedFont {
    ImFont* font;
    float scale;
    // ImGui's font stack size right after the push: a pop restores the scale
    // only when the top of that stack is still this push.
    int depth;
};

std::vector<PushedFont>& pushed_fonts() {
    static std::vector<PushedFont> stack;
    return stack;
}

// Colours past the two given here would start at zero.
struct ShadowColors {
    ImVec4 colors[ShadowCol_COUNT] = {ImVec4(0.26f, 0.59f, 0.98f, 1.00f), ImVec4(0.16f, 0.29f, 0.48f, 0.54f)};
    struct Saved {
        int col;
        ImVec4 value;
    };
    // One stack serves all the colours, so pops undo the pushes in reverse order whichever colour
    // each one touched.
    std::vector<Saved> stack;
};

ShadowColors& shadow() {
    static ShadowColors table;
    return table;
}

bool shadow_valid(int col) {
    return col >= 0 && col < ShadowCol_COUNT;
}

} // namespace

// --- keys ----------------------------------------------------------------------------------

const char* GetKeyName(int key) {
    // An index out of range, negative ones included, gives an empty string rather than a null
    // pointer.
    return key >= 0 && key < Key_COUNT ? KEY_NAMES[key] : "";
}

// io.KeyMap belongs to the current ImGui context, so a context must exist and each new one needs
// this call. Afterwards a lookup of ImGuiKey_Tab reads io.KeysDown[Key_Tab], the slot that
// KeyEventsApply writes.
void KeyMapSetup() {
    static constexpr struct {
        ImGuiKey named;
        Key ours;
    } MAP[] = {{ImGuiKey_Tab, Key_Tab},
               {ImGuiKey_LeftArrow, Key_LeftArrow},
               {ImGuiKey_RightArrow, Key_RightArrow},
               {ImGuiKey_UpArrow, Key_UpArrow},
               {ImGuiKey_DownArrow, Key_DownArrow},
               {ImGuiKey_PageUp, Key_PageUp},
               {ImGuiKey_PageDown, Key_PageDown},
               {ImGuiKey_Home, Key_Home},
               {ImGuiKey_End, Key_End},
               {ImGuiKey_Insert, Key_Insert},
               {ImGuiKey_Delete, Key_Delete},
               {ImGuiKey_Backspace, Key_Backspace},
               {ImGuiKey_Space, Key_Space},
               {ImGuiKey_Enter, Key_Enter},
               {ImGuiKey_Escape, Key_Escape},
               {ImGuiKey_KeyPadEnter, Key_KeypadEnter},
               {ImGuiKey_A, Key_A},
               {ImGuiKey_C, Key_C},
               {ImGuiKey_V, Key_V},
               {ImGuiKey_X, Key_X},
               {ImGuiKey_Y, Key_Y},
               {ImGuiKey_Z, Key_Z}};
    // Compares the number of rows only, so each row must name a different ImGui key for the map to
    // be complete.
    static_assert(sizeof(MAP) / sizeof(MAP[0]) == ImGuiKey_COUNT, "every named key of 1.86 is mapped");
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& m : MAP)
        io.KeyMap[m.named] = m.ours;
}

// Needs no ImGui context, as nothing reaches io until KeyEventsApply. An invalid key is dropped
// silently.
void AddKeyEvent(int key, bool down) {
    if (!key_valid(key)) return;
    keys().events.push_back({key, down});
    keys().last_down[key] = down;
}

// With A down, A up and B down queued and both keys up, the first call presses A and B and keeps A
// up for the second call. Order is thus kept within a key but not between keys. Without the wait,
// a press and release inside one frame would cancel out unseen.
void KeyEventsApply() {
    KeyQueue& q = keys();
    if (q.events.empty()) return;
    ImGuiIO& io = ImGui::GetIO();
    bool changed[Key_COUNT] = {};
    std::vector<KeyEvent> waiting;
    for (const KeyEvent& e : q.events) {
        // A key changed once this frame keeps its later events, in order, for
        // the frames after: 1.86 samples KeysDown once per frame.
        if (changed[e.key]) {
            waiting.push_back(e);
            continue;
        }
        // A repeat of the present state is dropped without marking the key as changed, so it does
        // not hold up the next event: with A already down, a queued down then up releases A in
        // this same call.
        if (io.KeysDown[e.key] == e.down) continue;
        io.KeysDown[e.key] = e.down;
        changed[e.key] = true;
    }
    q.events.swap(waiting);
}

// Drops the waiting events and the last_down states. io.KeysDown keeps its contents, so a key held
// there stays held until an up event is applied.
void KeyEventsClear() {
    keys() = KeyQueue{};
}

// Answers from the newest queued event, not from what ImGui sees this frame. An invalid key counts
// as up.
bool KeyLastDown(int key) {
    return key_valid(key) && keys().last_down[key];
}

// --- fonts ---------------------------------------------------------------------------------

void PushFont(ImFont* font, float size) {
    ImFont* current = ImGui::GetFont();
    ImFont* f = font != nullptr ? font : current;
    // Read before any scale is changed, because f may be the current font itself. Without a
    // positive size the text keeps its present height: a 16 pixel font at scale 1.5 gives 24, and
    // a 32 pixel font pushed over it gets scale 0.75.
    const float target = size > 0.0f ? size : current->FontSize * current->Scale;
    // The old scale is saved before the next line overwrites it; the depth is filled in once the
    // push has happened.
    pushed_fonts().push_back({f, f->Scale, 0});
    if (f->FontSize > 0.0f) f->Scale = target / f->FontSize;
    // ImGui works out the text size from the font's scale while pushing, so the scale has to be
    // set by now.
    ImGui::PushFont(f);
    pushed_fonts().back().depth = GImGui->FontStack.Size;
}

// Also copes with fonts pushed straight through ImGui: with a push here at depth 1 and a direct
// one at depth 2, the first pop finds 1 against 2 and leaves the record alone, and the second
// restores the scale.
void PopFont() {
    ImGuiContext& g = *GImGui;
    std::vector<PushedFont>& stack = pushed_fonts();
    // Scale first: PopFont sets the font below at its own scale, which may be
    // this very font.
    if (!stack.empty() && stack.back().depth == g.FontStack.Size) {
        stack.back().font->Scale = stack.back().scale;
        stack.pop_back();
    }
    // A pop with nothing on ImGui's stack does nothing.
    if (g.FontStack.Size > 0) ImGui::PopFont();
}

// Counts the pushes made through this layer; fonts pushed directly on ImGui are not in it.
int FontStackSize() {
    return static_cast<int>(pushed_fonts().size());
}

// The reference points into the current context's io and must not outlive that context. A new
// value reaches the text size when a font is next made current, by a push, a pop or a new frame.
float& FontScaleMain() {
    return ImGui::GetIO().FontGlobalScale;
}

// --- colours -------------------------------------------------------------------------------

ImVec4 GetShadowColor(int col) {
    return shadow_valid(col) ? shadow().colors[col] : ImVec4(0, 0, 0, 0);
}

// Saves nothing: when the colour was pushed before, the matching pop replaces this value with the
// one from before the push.
void SetShadowColor(int col, const ImVec4& color) {
    if (shadow_valid(col)) shadow().colors[col] = color;
}

// An invalid index leaves nothing on the stack, so it must not be matched by a pop.
void PushShadowColor(int col, const ImVec4& color) {
    if (!shadow_valid(col)) return;
    shadow().stack.push_back({col, shadow().colors[col]});
    shadow().colors[col] = color;
}

// False means the stack was empty and no colour changed. After pushing red and then blue on one
// colour, the first pop brings back red and the second the original.
bool PopShadowColor() {
    ShadowColors& s = shadow();
    if (s.stack.empty()) return false;
    s.colors[s.stack.back().col] = s.stack.back().value;
    s.stack.pop_back();
    return true;
}

int ShadowColorStackSize() {
    return static_cast<int>(shadow().stack.size());
}

// Takes a copy, so it has to be called again after the style changes for links to follow it.
void ShadowColorsFromStyle() {
    shadow().colors[ShadowCol_TextLink] = ImGui::GetStyle().Colors[ImGuiCol_HeaderActive];
}

} // namespace qvk::imgui_compat
