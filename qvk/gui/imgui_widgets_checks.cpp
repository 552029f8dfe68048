// The binding's guards in front of Dear ImGui 1.86, whose assertions abort the
// host, and the record of the scopes and clip rectangles the binding opened in
// the current frame. Records carry the context and frame they belong to: the
// frame's render closes whatever Dear ImGui still has open, so a record of an
// earlier frame is stale and dropped the next time the records are used.
#include "qvk/gui/imgui_draw_list_private.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/gui/imgui_widgets_private.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qvk::imgui::detail {

namespace {

struct FrameStamp {
    // With no context the stamp is null and -1, which current() never accepts.
    ImGuiContext* context = nullptr;
    int frame = -1;

    static FrameStamp now() { return {GImGui, GImGui != nullptr ? GImGui->FrameCount : -1}; }
    // Both the context and its frame count have to match, so a record made under another context
    // is as stale as one of an earlier frame. The null test comes before the read of FrameCount.
    bool current() const { return context == GImGui && GImGui != nullptr && frame == GImGui->FrameCount; }
};

// One scope opened through the binding. The owner is the window the scope's contents go to, which
// for a scrolling table differs from its outer window.
struct ScopeRecord {
    Scope kind;
    ImGuiWindow* owner;
    FrameStamp stamp;
    // Dear ImGui's stack sizes once its begin returned. A main menu bar's
    // begin leaves its bar's ID and group pushed, which are its end's to pop.
    ImGuiStackSizes sizes;
    // A table's outer window and its item widths at the table's begin (the
    // table asserts at its end when it has fewer).
    const ImGuiWindow* outer;
    int outer_item_widths;
};

struct ClipRecord {
    ImGuiWindow* window;
    // The number of scope records open at the push. A clip pushed with two scopes open has depth 2
    // and belongs to the second of them; depth 0 is outside all recorded scopes.
    int depth;
    FrameStamp stamp;
};

// Kept by draw list instead of window, since these pushes go straight to a list. Pushes on
// different lists may interleave, so the newest record need not be the one a pop asks for.
struct DrawListClipRecord {
    ImDrawList* list;
    int depth;
    FrameStamp stamp;
};

// Innermost scope last. The vector is shared by all contexts, which is why its records are
// stamped; use it through fresh() unless that has just been called.
std::vector<ScopeRecord>& scopes() {
    static std::vector<ScopeRecord> records;
    return records;
}

std::vector<ClipRecord>& clips() {
    static std::vector<ClipRecord> records;
    return records;
}

std::vector<DrawListClipRecord>& draw_list_clips() {
    static std::vector<DrawListClipRecord> records;
    return records;
}

// Records are pushed only in the frame that is current, so once the newest
// is stale all of them are.
template <typename Record> std::vector<Record>& fresh(std::vector<Record>& records) {
    // Clearing makes no Dear ImGui call: the stacks those records describe are already unwound,
    // and popping again would take entries of the current frame.
    if (!records.empty() && !records.back().stamp.current()) records.clear();
    return records;
}

// The format attribute lets the compiler check the arguments against the format, which starts at
// parameter 2 with its values from parameter 3.
void line(const char* operation, const char* format, ...) __attribute__((format(printf, 2, 3)));

void line(const char* operation, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // A longer message is cut at 255 characters and still terminated, so a long window name or
    // user format cannot overrun the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    warn(operation, text);
}

bool window_kind(Scope kind) {
    // Relies on the declaration order of Scope: the kinds that end a window of their own come
    // first, up to MainMenuBar. A new kind has to be placed on the right side of it.
    return kind <= Scope::MainMenuBar;
}

// Kinds whose begin opened nothing in Dear ImGui. They are recorded so that the script's matching
// end finds its scope, but closing one must not call a Dear ImGui end.
bool refused_kind(Scope kind) {
    return kind == Scope::RefusedWindow || kind == Scope::RefusedChild || kind == Scope::UnopenedTabBar;
}

void log_repair(const char* operation, const char* what, int count, const ImGuiWindow* window) {
    // Callers pass the result of a close directly, so a count of zero is the usual case and stays
    // silent.
    if (count <= 0) return;
    line(operation, "closed %d %s left open in '%s'", count, what, window->Name);
}

// Pops the clip rectangles pushed in `window` inside the scope at `depth` or
// deeper.
int clips_close(ImGuiWindow* window, int depth) {
    std::vector<ClipRecord>& records = fresh(clips());
    int closed = 0;
    // Stops at the first record of another window or a shallower depth. With depths 1, 2, 2 and a
    // call at depth 2, two are popped and the first stays. PopClipRect acts on the current window,
    // so `window` has to be that one.
    while (!records.empty() && records.back().window == window && records.back().depth >= depth) {
        records.pop_back();
        ImGui::PopClipRect();
        ++closed;
    }
    return closed;
}

// The same for the draw-list calls' pushes on the window's own list.
int draw_list_clips_close(ImDrawList* list, int depth) {
    std::vector<DrawListClipRecord>& records = fresh(draw_list_clips());
    int closed = 0;
    // Walks from newest to oldest and skips records of other lists instead of stopping at them.
    // erase returns the element after the gap, so the next decrement lands on the record before
    // the erased one.
    for (auto it = records.end(); it != records.begin();) {
        --it;
        if (it->list != list || it->depth < depth) continue;
        it = records.erase(it);
        list->PopClipRect();
        ++closed;
    }
    return closed;
}

void inner_clips_close(const char* operation, ImGuiWindow* window, int depth) {
    // The rectangles are popped while the argument is evaluated, before log_repair tests the
    // count. Both kinds use the same depth: that of the scope about to end.
    log_repair(operation, "clip rectangle(s)", clips_close(window, depth), window);
    log_repair(operation, "draw-list clip rectangle(s)", draw_list_clips_close(window->DrawList, depth),
               window);
}

void scope_close(const ScopeRecord& record) {
    switch (record.kind) {
    case Scope::Table:
        ImGui::EndTable();
        break;
    case Scope::TabBar:
        ImGui::EndTabBar();
        break;
    case Scope::TabItem:
        ImGui::EndTabItem();
        break;
    case Scope::Tree:
        ImGui::TreePop();
        break;
    case Scope::MenuBar:
        ImGui::EndMenuBar();
        break;
    // Scopes with a window of their own are ended by frame_scopes_close, and refused kinds have
    // nothing to end.
    default:
        break;
    }
}

// The excess is measured once, before the first pop: a stack of 5 that began at 3 gives two pops.
// A stack at or below its starting size gives a negative or zero excess and is left alone.
template <typename Pop> int pop_while(int excess, Pop pop) {
    int count = 0;
    for (; excess > 0; --excess, ++count)
        pop();
    return count;
}

// Pops what Dear ImGui's stacks gained since `begun` (what 1.86's End
// asserts on), each kind with a line.
void stacks_recover(const char* operation, ImGuiWindow* window, const ImGuiStackSizes& begun) {
    // The group, colour, style variable and focus scope stacks belong to the context, but the ID
    // stack belongs to the window. The sizes in `begun` must therefore have been taken with this
    // same window current.
    ImGuiContext& g = *GImGui;
    log_repair(operation, "group(s)",
               pop_while(g.GroupStack.Size - begun.SizeOfGroupStack, [] { ImGui::EndGroup(); }), window);
    log_repair(operation, "ID push(es)",
               pop_while(window->IDStack.Size - begun.SizeOfIDStack, [] { ImGui::PopID(); }), window);
    // Disabled blocks, item flags and fonts (through the font pushes' own pop).
    window_stacks_unwind(operation);
    log_repair(operation, "style colour push(es)",
               pop_while(g.ColorStack.Size - begun.SizeOfColorStack, [] { ImGui::PopStyleColor(); }), window);
    log_repair(operation, "style variable push(es)",
               pop_while(g.StyleVarStack.Size - begun.SizeOfStyleVarStack, [] { ImGui::PopStyleVar(); }),
               window);
    log_repair(
        operation, "focus scope(s)",
        pop_while(g.FocusScopeStack.Size - begun.SizeOfFocusScopeStack, [] { ImGui::PopFocusScope(); }),
        window);
}

} // namespace

// --- refusals ----------------------------------------------------------------

ImGuiContext* frame_context_checked(const char* operation) {
    return check_frame(operation) ? GImGui : nullptr;
}

ImGuiWindow* frame_window_checked(const char* operation) {
    return check_window(operation) ? GImGui->CurrentWindow : nullptr;
}

bool item_id_usable(const char* operation, ImGuiWindow* window, const char* label) {
    // An empty label hashes to its seed, the top of the ID stack. At the root that is the window's
    // own ID, which Dear ImGui asserts against; below a pushed ID the same label gives a different
    // value and passes.
    if (ImHashStr(label, 0, window->IDStack.back()) != window->ID) return true;
    warn(operation, "an item needs a label (or an id after \"##\") at the root of a window");
    return false;
}

bool required(const char* operation, const void* pointer, const char* what) {
    if (pointer != nullptr) return true;
    line(operation, "the %s is null", what);
    return false;
}

bool condition_usable(const char* operation, int condition) {
    // Zero means no condition was given. Two combined bits such as 1 | 2 = 3 are refused, while 4
    // passes.
    if (condition == 0 || ImIsPowerOfTwo(condition)) return true;
    line(operation, "condition %d is not a single condition", condition);
    return false;
}

// Accepts at most `floats` conversions, each for a floating-point value, because Dear ImGui hands
// the format to printf with just those arguments. Text without a conversion passes, and so does
// null, which leaves the choice to the caller. For one float "%.3f" and "%5.1f%%" pass, while "%d"
// and "%f %f" are refused.
bool float_format_usable(const char* operation, const char* format, int floats) {
    if (format == nullptr) return true;
    int conversions = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') continue;
        // An escaped percent sign takes no argument, so both characters are skipped without
        // counting.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        // strchr also finds the terminator of its own string, so the end of the format has to be
        // tested first here and at the conversion letter.
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // What follows flags, width and precision must be a float letter, so a "*" width, which
        // would read a further int argument, and length modifiers are refused as well. The count
        // rises only for a valid letter, and exceeding `floats` refuses the format at that
        // conversion.
        if (*p == '\0' || std::strchr("fFeEgGaA", *p) == nullptr || ++conversions > floats) {
            if (floats == 1)
                line(operation, "format \"%s\" is not a format of one float", format);
            else
                line(operation, "format \"%s\" is not a format of at most %d floats", format, floats);
            return false;
        }
    }
    return true;
}

bool input_flags_usable(const char* operation, int flags, bool multiline) {
    constexpr int callbacks = ImGuiInputTextFlags_CallbackCompletion | ImGuiInputTextFlags_CallbackHistory |
                              ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_CallbackCharFilter |
                              ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit;
    // Callback flags are refused for both kinds of field. The multiline flag is refused only for a
    // single-line field, whose behaviour it would change.
    int refused = callbacks;
    if (!multiline) refused |= ImGuiInputTextFlags_Multiline;
    if ((flags & refused) == 0) return true;
    line(operation, "input flags 0x%x ask for a callback or another kind of field",
         static_cast<unsigned>(flags));
    return false;
}

// --- scopes ------------------------------------------------------------------

const char* scope_name(Scope kind) {
    switch (kind) {
    case Scope::Window:
        return "a window";
    case Scope::Child:
        return "a child window";
    case Scope::ListBox:
        return "a list box";
    case Scope::Popup:
        return "a pop-up";
    case Scope::Menu:
        return "a menu";
    case Scope::MainMenuBar:
        return "the main menu bar";
    case Scope::Table:
        return "a table";
    case Scope::TabBar:
        return "a tab bar";
    case Scope::TabItem:
        return "a tab item";
    case Scope::Tree:
        return "a tree node";
    case Scope::MenuBar:
        return "a menu bar";
    case Scope::RefusedWindow:
        return "a refused window";
    case Scope::RefusedChild:
        return "a refused child window";
    case Scope::UnopenedTabBar:
        return "a tab bar that did not open";
    }
    return "a scope";
}

// Call it after Dear ImGui's begin has succeeded: the table branch reads CurrentTable without a
// null test, and the sizes must include what the begin itself pushed.
void scope_push(Scope kind, ImGuiWindow* owner) {
    ScopeRecord record{kind, owner, FrameStamp::now(), {}, nullptr, 0};
    if (kind == Scope::Table) {
        const ImGuiTable* table = GImGui->CurrentTable;
        record.outer = table->OuterWindow;
        record.outer_item_widths = table->OuterWindow->DC.ItemWidthStack.Size;
    }
    // SetToCurrentState measures the ID stack of the current window. When that is not the owner,
    // the sizes stored at the innermost window's begin are used instead.
    if (GImGui->CurrentWindow == owner)
        record.sizes.SetToCurrentState();
    else
        record.sizes = GImGui->CurrentWindowStack.back().StackSizesOnBegin;
    fresh(scopes()).push_back(record);
}

// A plain table has the same outer and inner window, a scrolling one has two. Both are compared,
// so the table counts as open in either.
bool table_open_in(const ImGuiWindow* window) {
    const std::vector<ScopeRecord>& records = fresh(scopes());
    return std::any_of(records.begin(), records.end(), [window](const ScopeRecord& r) {
        return r.kind == Scope::Table && (r.outer == window || r.owner == window);
    });
}

// The number of item widths that must stay pushed in the window while its tables are open. With
// tables begun at 1 and 3 widths the floor is 3; without a table it is 0.
int table_item_width_floor(const ImGuiWindow* window) {
    int floor = 0;
    for (const ScopeRecord& r : fresh(scopes()))
        if (r.kind == Scope::Table && r.outer == window) floor = std::max(floor, r.outer_item_widths);
    return floor;
}

// Kind and owner must both match the innermost record, so a scope can't be ended from another
// window or across one still open inside it.
bool scope_top_is(Scope kind, const ImGuiWindow* window) {
    const std::vector<ScopeRecord>& records = fresh(scopes());
    return !records.empty() && records.back().kind == kind && records.back().owner == window;
}

void scope_pop() {
    std::vector<ScopeRecord>& records = fresh(scopes());
    if (!records.empty()) records.pop_back();
}

int scope_depth() {
    return static_cast<int>(fresh(scopes()).size());
}

bool scope_expect(const char* operation, Scope kind, const ImGuiWindow* window) {
    if (scope_top_is(kind, window)) return true;
    // scope_top_is has just dropped stale records, so the plain vector is current here. The
    // message then tells a scope that is not open in this window from one blocked by an inner
    // scope.
    const std::vector<ScopeRecord>& records = scopes();
    if (records.empty() || records.back().owner != window) {
        line(operation, "%s is not open in this window", scope_name(kind));
    } else {
        line(operation, "%s is open inside it and must end first", scope_name(records.back().kind));
    }
    return false;
}

bool scope_end_ready(const char* operation, Scope kind, ImGuiWindow* window) {
    if (!scope_expect(operation, kind, window)) return false;
    // Runs while the scope's record is still on the stack, so scope_depth() is the depth of the
    // ending scope. At depth 2, rectangles recorded at 2 or more are closed and those of depth 1
    // stay. The record is left for the caller to pop.
    inner_clips_close(operation, window, scope_depth());
    return true;
}

// Finds the window's own scope by stepping over tables, trees and the like still open in it. It
// fails at the first record of another window, and `kind` is written only on success.
bool window_scope_of(const ImGuiWindow* window, Scope* kind) {
    const std::vector<ScopeRecord>& records = fresh(scopes());
    auto it = records.rbegin();
    while (it != records.rend() && it->owner == window && !window_kind(it->kind))
        ++it;
    if (it == records.rend() || it->owner != window) return false;
    *kind = it->kind;
    return true;
}

ImGuiWindow* window_scope_end(const char* operation, Scope kind) {
    ImGuiWindow* window = frame_window(operation);
    if (window == nullptr) return nullptr;
    Scope found = Scope::Window;
    if (!window_scope_of(window, &found) || found != kind) {
        line(operation, "the current window is not %s", scope_name(kind));
        return nullptr;
    }
    // Recovery comes first because it needs the window's own record for the stack sizes. It leaves
    // that record on top for scope_pop. The window's Dear ImGui end is not called here, so it
    // remains for the caller.
    window_recover(operation, window);
    scope_pop();
    return window;
}

// Closes everything inside the window from the innermost scope outwards, then the remaining clip
// rectangles and stack entries, but leaves the window itself and its record open. Each scope's
// rectangles go before the scope, since they were pushed inside it.
void window_recover(const char* operation, ImGuiWindow* window) {
    ImGuiContext& g = *GImGui;
    std::vector<ScopeRecord>& records = fresh(scopes());
    while (!records.empty() && records.back().owner == window && !window_kind(records.back().kind)) {
        // A copy, because pop_back destroys the record while its kind, outer window and sizes are
        // still needed.
        const ScopeRecord record = records.back();
        inner_clips_close(operation, window, static_cast<int>(records.size()));
        records.pop_back();
        if (refused_kind(record.kind)) continue;
        line(operation, "closed %s left open in '%s'", scope_name(record.kind), window->Name);
        // A scrolling table's end ends its own child window.
        if (record.kind == Scope::Table && record.outer != window)
            stacks_recover(operation, window, record.sizes);
        scope_close(record);
    }
    inner_clips_close(operation, window, 0);

    // A window not begun through the binding has no record of its own; the sizes Dear ImGui stored
    // at the innermost window's begin then serve as the floor.
    const bool recorded =
        !records.empty() && records.back().owner == window && window_kind(records.back().kind);
    stacks_recover(operation, window,
                   recorded ? records.back().sizes : g.CurrentWindowStack.back().StackSizesOnBegin);
}

// The sizes below which a pop would take entries that an enclosing scope's begin, or the window's,
// left there. The innermost record of the window decides. The reference may point into the record
// vector, so read it before the next scope is pushed or popped.
const ImGuiStackSizes& scope_floor(ImGuiWindow* window) {
    const std::vector<ScopeRecord>& records = fresh(scopes());
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        if (it->owner == window) return it->sizes;
    return GImGui->CurrentWindowStack.back().StackSizesOnBegin;
}

void scope_stacks_recover(const char* operation, ImGuiWindow* window) {
    // Does nothing when the innermost record belongs to another window or there is none: its sizes
    // would not describe this window's stacks.
    const std::vector<ScopeRecord>& records = fresh(scopes());
    if (!records.empty() && records.back().owner == window)
        stacks_recover(operation, window, records.back().sizes);
}

void frame_scopes_close(const char* operation) {
    std::vector<ScopeRecord>& records = fresh(scopes());
    while (!records.empty()) {
        // Read anew in each pass, because ending a window or a scrolling table makes another
        // window current.
        ImGuiWindow* window = GImGui->CurrentWindow;
        // A window begun around the binding's own (by Dear ImGui directly)
        // is Dear ImGui's recovery's.
        if (records.back().owner != window) return;
        window_recover(operation, window);
        // Recovery may have taken the last record, or a scrolling table whose window is now gone.
        // At least one record was removed in that case, so the loop still advances.
        if (records.empty() || records.back().owner != window) continue;
        const Scope kind = records.back().kind;
        records.pop_back();
        line(operation, "closed %s left open in '%s'", scope_name(kind), window->Name);
        switch (kind) {
        case Scope::Window:
            ImGui::End();
            break;
        case Scope::Child:
            ImGui::EndChild();
            break;
        case Scope::ListBox:
            ImGui::EndListBox();
            break;
        case Scope::Popup:
            ImGui::EndPopup();
            break;
        case Scope::Menu:
            ImGui::EndMenu();
            break;
        case Scope::MainMenuBar:
            ImGui::EndMainMenuBar();
            break;
        default:
            break;
        }
    }
}

// --- clip rectangles -----------------------------------------------------------

void clip_push_record(ImGuiWindow* window) {
    // The depth is taken at the push, so a later scope's end can tell whether the rectangle was
    // pushed inside it.
    fresh(clips()).push_back({window, scope_depth(), FrameStamp::now()});
}

bool clip_pop_record(ImGuiWindow* window) {
    std::vector<ClipRecord>& records = fresh(clips());
    auto last = std::find_if(records.rbegin(), records.rend(),
                             [window](const ClipRecord& record) { return record.window == window; });
    // A rectangle pushed in an outer scope, or left from an inner one, is refused: popping with
    // one scope more open than at the push gives 1 against 2 and returns false.
    if (last == records.rend() || last->depth != scope_depth()) return false;
    // base() of a reverse iterator points one element past the one it refers to, so it is advanced
    // once to erase the found record itself.
    records.erase(std::next(last).base());
    return true;
}

void draw_list_clip_push_record(ImDrawList* list) {
    fresh(draw_list_clips()).push_back({list, scope_depth(), FrameStamp::now()});
    // The step ignores the operation name it is given, since the repair logs under its own.
    // Running it again is harmless: with no records left it returns at once.
    frame_repair_step_add([](const char*) { repair_draw_list_clips(); });
}

// Removes the newest record of this list, even when pushes on other lists came later. False means
// the binding has no push of this frame to undo, so the list's own stack must not be popped.
bool draw_list_clip_pop_record(ImDrawList* list) {
    std::vector<DrawListClipRecord>& records = fresh(draw_list_clips());
    auto last = std::find_if(records.rbegin(), records.rend(),
                             [list](const DrawListClipRecord& record) { return record.list == list; });
    if (last == records.rend()) return false;
    records.erase(std::next(last).base());
    return true;
}

void repair_draw_list_clips() {
    // Going through fresh() matters here, as the records hold plain pointers and those of an
    // earlier frame must not be followed.
    std::vector<DrawListClipRecord>& records = fresh(draw_list_clips());
    if (records.empty()) return;
    line("frame_render", "popped %d draw-list clip rectangle(s) left pushed",
         static_cast<int>(records.size()));
    while (!records.empty()) {
        ImDrawList* list = records.back().list;
        records.pop_back();
        list->PopClipRect();
    }
}

// --- packed colours ----------------------------------------------------------

ImU32 pack_color(const float* rgba) {
    ImU32 packed = 0;
    for (int i = 3; i >= 0; --i) {
        // NaN fails both tests and packs as 0.
        const float c = rgba[i] >= 255.0f ? 255.0f : (rgba[i] > 0.0f ? rgba[i] : 0.0f);
        packed = (packed << 8) | static_cast<ImU32>(c);
    }
    return packed;
}

} // namespace qvk::imgui::detail
