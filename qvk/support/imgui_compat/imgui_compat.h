#pragma once
// What the library calls of Dear ImGui that Debian's 1.86 lacks, written on
// 1.86's own API under the later names, so that a later Dear ImGui can replace
// it call for call. Internal: hosts never see it.
//
// Keys: 1.86 reads io.KeysDown[512] once per frame. AddKeyEvent queues the
// events and KeyEventsApply (before each NewFrame) feeds them one change per
// key and frame, so a key that goes down and up between two frames is still
// seen pressed for one frame. Our key indices (Key_*) index io.KeysDown, and
// KeyMapSetup points 1.86's 22 named keys (io.KeyMap) at them.
//
// Colours 1.86 lacks (TextLink, CheckboxSelectedBg) live in a shadow table
// with a push stack of their own.
#include "qvk/api.h"

#include <imgui/imgui.h>

namespace qvk::imgui_compat {

// --- keys ----------------------------------------------------------------------------------

// Later Dear ImGui's key names; the values are ours (indices into
// io.KeysDown), 0 = none.
enum Key : int {
    Key_None = 0,
    Key_Tab,
    Key_LeftArrow,
    Key_RightArrow,
    Key_UpArrow,
    Key_DownArrow,
    Key_PageUp,
    Key_PageDown,
    Key_Home,
    Key_End,
    Key_Insert,
    Key_Delete,
    Key_Backspace,
    Key_Space,
    Key_Enter,
    Key_Escape,
    Key_LeftCtrl,
    Key_LeftShift,
    Key_LeftAlt,
    Key_LeftSuper,
    Key_RightCtrl,
    Key_RightShift,
    Key_RightAlt,
    Key_RightSuper,
    Key_Menu,
    Key_0,
    Key_1,
    Key_2,
    Key_3,
    Key_4,
    Key_5,
    Key_6,
    Key_7,
    Key_8,
    Key_9,
    Key_A,
    Key_B,
    Key_C,
    Key_D,
    Key_E,
    Key_F,
    Key_G,
    Key_H,
    Key_I,
    Key_J,
    Key_K,
    Key_L,
    Key_M,
    Key_N,
    Key_O,
    Key_P,
    Key_Q,
    Key_R,
    Key_S,
    Key_T,
    Key_U,
    Key_V,
    Key_W,
    Key_X,
    Key_Y,
    Key_Z,
    Key_F1,
    Key_F2,
    Key_F3,
    Key_F4,
    Key_F5,
    Key_F6,
    Key_F7,
    Key_F8,
    Key_F9,
    Key_F10,
    Key_F11,
    Key_F12,
    Key_F13,
    Key_F14,
    Key_F15,
    Key_F16,
    Key_F17,
    Key_F18,
    Key_F19,
    Key_F20,
    Key_F21,
    Key_F22,
    Key_F23,
    Key_F24,
    Key_Apostrophe,
    Key_Comma,
    Key_Minus,
    Key_Period,
    Key_Slash,
    Key_Semicolon,
    Key_Equal,
    Key_LeftBracket,
    Key_Backslash,
    Key_RightBracket,
    Key_GraveAccent,
    Key_CapsLock,
    Key_ScrollLock,
    Key_NumLock,
    Key_PrintScreen,
    Key_Pause,
    Key_Keypad0,
    Key_Keypad1,
    Key_Keypad2,
    Key_Keypad3,
    Key_Keypad4,
    Key_Keypad5,
    Key_Keypad6,
    Key_Keypad7,
    Key_Keypad8,
    Key_Keypad9,
    Key_KeypadDecimal,
    Key_KeypadDivide,
    Key_KeypadMultiply,
    Key_KeypadSubtract,
    Key_KeypadAdd,
    Key_KeypadEnter,
    Key_KeypadEqual,
    Key_AppBack,
    Key_AppForward,
    Key_COUNT
};
static_assert(Key_COUNT <= 512, "our key indices index io.KeysDown[512]");

// The later name of a key ("Minus", "KeypadSubtract"); "" for none or out of range.
QVK_API const char* GetKeyName(int key);
// io.KeyMap of the current context pointed at our indices.
void KeyMapSetup();
// Queues a key change for the next KeyEventsApply; Key_None and indices out
// of range are ignored.
void AddKeyEvent(int key, bool down);
// Before NewFrame: feeds the queued changes into io.KeysDown, at most one
// change per key (the rest wait for the next frame).
void KeyEventsApply();
// Forgets the queued changes (the context they were meant for is gone).
void KeyEventsClear();
// Whether the last change queued or fed for the key was "down".
bool KeyLastDown(int key);

// --- fonts ---------------------------------------------------------------------------------

// Pushes `font` (null: the current font) at `size` pixels (0: the current
// font's size) through ImFont::Scale; PopFont restores the scale. Calls
// ImGui::PushFont, so a context and a frame are needed.
void PushFont(ImFont* font, float size);
void PopFont();
// Fonts pushed by PushFont and not yet popped.
int FontStackSize();
// The style's main font scale of later versions: 1.86's io.FontGlobalScale.
float& FontScaleMain();

// --- colours -------------------------------------------------------------------------------

// Later colour names that 1.86 has under other names.
constexpr ImGuiCol ImGuiCol_NavCursor = ImGuiCol_NavHighlight;
constexpr ImGuiCol ImGuiCol_TabSelected = ImGuiCol_TabActive;
constexpr ImGuiCol ImGuiCol_TabDimmed = ImGuiCol_TabUnfocused;
constexpr ImGuiCol ImGuiCol_TabDimmedSelected = ImGuiCol_TabUnfocusedActive;

// Colours 1.86 lacks: the shadow table.
enum ShadowCol : int { ShadowCol_TextLink = 0, ShadowCol_CheckboxSelectedBg, ShadowCol_COUNT };
ImVec4 GetShadowColor(int shadow_col);
void SetShadowColor(int shadow_col, const ImVec4& color);
void PushShadowColor(int shadow_col, const ImVec4& color);
// False (nothing popped) when the shadow stack is empty.
bool PopShadowColor();
int ShadowColorStackSize();
// The shadow colours as the stock sets of later versions give them, from the
// current style (TextLink follows HeaderActive).
void ShadowColorsFromStyle();

// --- windows and widgets -----------------------------------------------------------------

// Later child flags. Borders is 1.86's border bool, AlwaysUseWindowPadding its
// window flag 1 << 16; the others have no 1.86 counterpart and are ignored.
enum ChildFlags : int {
    ChildFlags_None = 0,
    ChildFlags_Borders = 1 << 0,
    ChildFlags_AlwaysUseWindowPadding = 1 << 1,
    ChildFlags_ResizeX = 1 << 2,
    ChildFlags_ResizeY = 1 << 3,
    ChildFlags_AutoResizeX = 1 << 4,
    ChildFlags_AutoResizeY = 1 << 5,
    ChildFlags_AlwaysAutoResize = 1 << 6,
    ChildFlags_FrameStyle = 1 << 7,
    ChildFlags_NavFlattened = 1 << 8,
};
bool BeginChild(const char* str_id, const ImVec2& size, int child_flags, ImGuiWindowFlags window_flags);
bool BeginChild(ImGuiID id, const ImVec2& size, int child_flags, ImGuiWindowFlags window_flags);

// A text that acts as a link: TextLink colour, underlined while hovered; true
// when clicked.
bool TextLink(const char* label);
// TextLink that, when clicked, hands `url` (null: the label) to the handler
// set by SetOpenUrlHandler; true when clicked.
bool TextLinkOpenURL(const char* label, const char* url = nullptr);
using OpenUrlHandler = void (*)(const char* url);
void SetOpenUrlHandler(OpenUrlHandler handler);

// An image over a filled background rectangle (transparent: none).
void ImageWithBg(ImTextureID texture, const ImVec2& size, const ImVec2& uv0 = ImVec2(0, 0),
                 const ImVec2& uv1 = ImVec2(1, 1), const ImVec4& bg_col = ImVec4(0, 0, 0, 0),
                 const ImVec4& tint_col = ImVec4(1, 1, 1, 1));
// An image button identified by `id` (ImageButtonEx) or by a string id
// hashed in the current ID stack; the style's frame padding around it.
bool ImageButtonEx(ImGuiID id, ImTextureID texture, const ImVec2& size, const ImVec2& uv0 = ImVec2(0, 0),
                   const ImVec2& uv1 = ImVec2(1, 1), const ImVec4& bg_col = ImVec4(0, 0, 0, 0),
                   const ImVec4& tint_col = ImVec4(1, 1, 1, 1));
bool ImageButton(const char* str_id, ImTextureID texture, const ImVec2& size,
                 const ImVec2& uv0 = ImVec2(0, 0), const ImVec2& uv1 = ImVec2(1, 1),
                 const ImVec4& bg_col = ImVec4(0, 0, 0, 0), const ImVec4& tint_col = ImVec4(1, 1, 1, 1));

// 1.86 draws no angled headers: the ordinary header row stands in.
void TableAngledHeadersRow();

// 1.86 has no debug log window: false, nothing shown.
bool ShowDebugLogWindow(bool* open = nullptr);

} // namespace qvk::imgui_compat
