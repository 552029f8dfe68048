// The fixed demo frame: two windows showing most kinds of widget, their
// values kept for the life of the process.
#include "qvk/gui/imgui_context.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/renderer_gl/gui_imgui.h"

#include <cmath>
#include <cstring>

namespace qvk::imgui {

namespace {

// Dear ImGui widgets keep no values of their own: each one reads and writes through a pointer on
// every frame. Whatever the user edits therefore has to outlive the frame, and this struct holds
// it between calls of frame_demo.
struct DemoValues {
    float phase = 0.0f;
    bool checked = false;
    float slider = 0.5f;
    float slider4[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // combo and list index COMBO_ITEMS and FRUITS directly, with no range check, so a new start
    // value must lie inside its array; 1 starts on "BBBB" and "Banana".
    int combo = 1;
    int list = 1;
    char input[128] = "Hello Quarvel! Edit me...";
    // Borrowed, never freed: it is only ever set to string literals, which last as long as the
    // process.
    const char* selected = "";
};

DemoValues& values() {
    static DemoValues v;
    return v;
}

constexpr const char* COMBO_ITEMS[] = {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "FFFF",
                                       "GGGG", "HHHH", "IIII", "JJJJ", "KKKK"};
constexpr const char* FRUITS[] = {"Apple",  "Banana",    "Cherry",     "Kiwi",      "Mango",
                                  "Orange", "Pineapple", "Strawberry", "Watermelon"};

// Takes i as degrees. Both factors stay within 1, so the result stays within the -2 to 2 range
// given to the scaled plots. For i = 90 and phase 0 it is 2 * sin(1.571) * cos(9), about -1.82.
float wave(int i, float phase) {
    return 2.0f * std::sin(float(i) * 3.14157f / 180.0f) * std::cos(0.1f * float(i) + phase);
}

// The result of Begin is not used to skip the body, and End must follow Begin even when the window
// is collapsed, so no early return may be added between them.
void window_one(DemoValues& v) {
    ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, 300), ImGuiCond_FirstUseEver);
    ImGui::Begin("Quarvel Window 1");
    ImGui::TextUnformatted("Hello from Window 1!");
    ImGui::TextUnformatted("[Text] line 1");
    const ImVec4 colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0.5f, 1, 1}, {1, 1, 0, 1}};
    for (int line = 2; line <= 5; ++line)
        ImGui::TextColored(colors[line - 2], "[TextColored] line %d", line);
    ImGui::Bullet();
    ImGui::TextColored(ImVec4(1, 0.5f, 0, 1), "[Bullet] coloured line");
    ImGui::Bullet();
    ImGui::TextColored(ImVec4(0.5f, 1, 0.5f, 1), "[Bullet] another coloured line");
    ImGui::Separator();
    ImGui::Button("Button");
    ImGui::SmallButton("SmallButton");
    ImGui::Checkbox("Checkbox", &v.checked);
    ImGui::TextUnformatted(v.checked ? "Checkbox: CHECKED" : "Checkbox: UNCHECKED");
    ImGui::Text("ProgressBar: %.2f", 0.75f);
    ImGui::ProgressBar(0.75f, ImVec2(-1, 0), "Overlay");
    ImGui::SliderFloat("SliderFloat", &v.slider, 0.0f, 1.0f, "<%.3f>");
    ImGui::SliderFloat4("SliderFloat4", v.slider4, 0.0f, 1.0f);
    ImGui::LabelText("label", "Value");
    ImGui::Combo("combo scroll", &v.combo, COMBO_ITEMS, IM_ARRAYSIZE(COMBO_ITEMS));
    // Read after the Combo call, so a choice made in this frame shows at once.
    ImGui::Text("Combobox: [%s]", COMBO_ITEMS[v.combo]);
    ImGui::ListBox("listbox\n(single select)", &v.list, FRUITS, IM_ARRAYSIZE(FRUITS), 4);
    ImGui::Text("Listbox: [%s]", FRUITS[v.list]);
    ImGui::InputText("input text", v.input, sizeof v.input);
    float lines[360], bars[45];
    for (int i = 0; i < 360; ++i)
        lines[i] = wave(i, v.phase);
    // Every fourth degree, 0 to 176, so the histogram covers the first half of the sine.
    for (int i = 0; i < 45; ++i)
        bars[i] = wave(i * 4, v.phase);
    ImGui::PlotLines("Sin plot", lines, 360);
    ImGui::PlotLines("Sin plot", lines, 360, 0, "avg 0.0", -2.0f, 2.0f, ImVec2(0, 60));
    ImGui::PlotHistogram("Histogram", bars, 45, 0, nullptr, -2.0f, 2.0f, ImVec2(0, 100));
    ImGui::Text("dear imgui, %s", ImGui::GetVersion());
    ImGui::End();
}

void window_two(DemoValues& v) {
    ImGui::SetNextWindowPos(ImVec2(60, 60), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_FirstUseEver);
    ImGui::Begin("Quarvel Window 2");
    ImGui::TextUnformatted("Hello from Window 2!");
    ImGui::TextUnformatted("Line 1");
    ImGui::TextUnformatted("Line 2");
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1, 1, 0, 1), " ... 0123456789");
    ImGui::TextUnformatted("Line 3");
    ImGui::TextUnformatted("Line 4");
    ImGui::TextUnformatted("Line 5");
    if (ImGui::TreeNode("Trees")) {
        const struct {
            const char* child;
            const char* leaf;
            const char* selection;
        } CHILDREN[] = {{"Child 1", "Selectable Leaf 11", "Child 11"},
                        {"Child 2", "Selectable Leaf 21", "Child 21"}};
        for (const auto& c : CHILDREN) {
            // A closed node pushed nothing, so skipping the TreePop here keeps the tree stack
            // balanced; only an open node is popped.
            if (!ImGui::TreeNode(c.child)) continue;
            if (ImGui::Selectable(c.leaf, std::strcmp(v.selected, c.selection) == 0))
                v.selected = c.selection;
            ImGui::TreePop();
        }
        ImGui::TreePop();
    }
    ImGui::Text("Selected leaf: %s", v.selected);
    ImGui::TextUnformatted("ImGui Tabs is currently disabled");
    ImGui::TextUnformatted("(source code not compatible with latest ImGui)");
    ImGui::Text("dear imgui, %s", ImGui::GetVersion());
    ImGui::End();
}

} // namespace

void frame_demo(float dt) {
    // An uninitialised GUI returns silently; the later check logs a line when the GUI runs but no
    // frame is open.
    if (!detail::state().initialized || !detail::check_frame("frame_demo")) return;
    // The style belongs to the whole context and is not put back, so these three colours also stay
    // in force for the host's other windows.
    ImGuiStyle& style = ImGui::GetStyle();
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.1f, 0.1f, 0.1f, 0.65f);
    style.Colors[ImGuiCol_TitleBg] = ImVec4(0.2f, 0.2f, 0.3f, 0.8f);
    style.Colors[ImGuiCol_PlotLines] = ImVec4(0, 1, 0, 1);
    DemoValues& v = values();
    window_one(v);
    window_two(v);
    // Advanced after drawing, so the first demo frame shows phase 0. A dt of 0 freezes the curves.
    v.phase += dt;
}

} // namespace qvk::imgui
