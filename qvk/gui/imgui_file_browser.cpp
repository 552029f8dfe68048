// The process-wide file browser and its type-filter list.
#include "qvk/gui/imgui_file_browser.h"

#include "qvk/gui/imgui_addon_registries_private.h"
#include "qvk/gui/imgui_state_private.h"
#include "qvk/support/file_browser/file_browser.h"

#include <memory>
#include <string>
#include <vector>

namespace qvk::imgui {

namespace {

struct BrowserState {
    // Null until file_browser_init; the other calls test it first.
    std::unique_ptr<ImGui::FileBrowser> browser;
    std::vector<std::string> filters;
    // Backs the pointer file_browser_get_selected returns.
    std::string selected;
};

// Built on first use, so it does not depend on the initialisation order of other files' globals.
BrowserState& browser_state() {
    static BrowserState s;
    return s;
}

ImGui::FileBrowser* browser() {
    return browser_state().browser.get();
}

} // namespace

void file_browser_init(int flags) {
    // The new browser is complete before the old one is destroyed. The filter list stays but is
    // not handed over here.
    browser_state().browser = std::make_unique<ImGui::FileBrowser>(flags > 0 ? flags : 0);
}

bool file_browser_set_title(const char* title) {
    if (browser() == nullptr || title == nullptr) return false;
    browser()->SetTitle(title);
    return true;
}

bool file_browser_set_current_directory(const char* directory) {
    if (browser() == nullptr || directory == nullptr) return false;
    return browser()->SetPwd(std::filesystem::path(directory));
}

bool file_browser_add_type_filter(const char* extension) {
    if (browser() == nullptr || extension == nullptr) return false;
    browser_state().filters.emplace_back(extension);
    // The browser gets the whole list each time, so filters kept from an earlier one return with
    // the next addition: after ".png", a new init and ".jpg", both apply.
    browser()->SetTypeFilters(browser_state().filters);
    return true;
}

bool file_browser_clear_type_filters() {
    if (browser() == nullptr) return false;
    browser_state().filters.clear();
    browser()->SetTypeFilters(browser_state().filters);
    return true;
}

bool file_browser_open() {
    if (browser() == nullptr) return false;
    browser()->Open();
    return true;
}

bool file_browser_close() {
    if (browser() == nullptr) return false;
    browser()->Close();
    return true;
}

bool file_browser_display(int width, int height) {
    // The null test comes first, so without a browser check_frame is not reached.
    if (browser() == nullptr || !detail::check_frame("file_browser_display")) return false;
    browser()->SetWindowSize(width, height);
    browser()->Display();
    return true;
}

bool file_browser_is_opened() {
    return browser() != nullptr && browser()->IsOpened();
}

bool file_browser_has_selected() {
    return browser() != nullptr && browser()->HasSelected();
}

const char* file_browser_get_selected() {
    if (browser() == nullptr) return nullptr;
    // The text must be copied before the selection is cleared on the next line.
    browser_state().selected = browser()->GetSelected().string();
    browser()->ClearSelected();
    return browser_state().selected.c_str();
}

namespace detail {

// Only the browser goes. The filters and the last returned text remain, so a pointer handed out
// earlier stays valid.
void file_browser_kill() {
    browser_state().browser.reset();
}

} // namespace detail

} // namespace qvk::imgui
