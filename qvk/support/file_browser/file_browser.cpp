// The browser's folder reading, sorting and filtering, and its modal.
#include "qvk/support/file_browser/file_browser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace ImGui {

namespace fs = std::filesystem;

namespace {

// Lets the user pick a file in a modal that lists one folder at a time. SetPwd reads a folder and
// replaces the current listing only when that succeeds; the list, the path buttons and the
// constructor all go through it. Open, Close and Confirm only set flags, and Display, called each
// frame, turns them into popup calls, because Dear ImGui accepts those only at certain points of a
// frame. File names are kept as raw bytes for building paths, with a separate cleaned copy for
// drawing.
constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at text[i], 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF are not).
std::size_t utf8_sequence(const std::string& text, std::size_t i) {
    // The caller must pass an index inside the text; the lead byte is read without a check.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // The smallest code point that needs this length. It exposes overlong forms: E0 80 AF decodes
    // to 0x2F, which is below 0x800, so it is rejected.
    unsigned min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    // The shifted mask keeps just the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3
    // and 0x07 for 4.
    unsigned code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::string utf8_shown(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8_sequence(bytes, i);
        // Each bad byte gets its own mark and decoding resumes at the next one, so two stray bytes
        // show as two marks. The result can be longer than the input.
        if (n == 0) {
            out += REPLACEMENT;
            ++i;
        } else {
            out.append(bytes, i, n);
            i += n;
        }
    }
    return out;
}

std::string extension_of(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // The last dot counts, and the dot is kept: \"a.tar.gz\" gives \".gz\". A name whose only dot
    // comes first, such as \".profile\", has no extension.
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// Names may hold "##", which Dear ImGui's labels treat as the start of an
// id: the items get an empty label and the name is drawn as plain text.
bool name_selectable(const std::string& text, bool selected, ImGuiSelectableFlags flags) {
    // The label is the same for each row, so the caller must push an id of its own around the
    // call. Moving the cursor back to the start puts the text on top of the row.
    const ImVec2 start = ImGui::GetCursorPos();
    const bool pressed = ImGui::Selectable("##name", selected, flags);
    ImGui::SameLine();
    ImGui::SetCursorPos(start);
    ImGui::TextUnformatted(text.c_str());
    return pressed;
}

bool name_button(const std::string& text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Since the label is empty, the button is sized by hand from the text and the frame padding,
    // and the text is then drawn at that same padding.
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const bool pressed = ImGui::Button(
        "##name", ImVec2(size.x + style.FramePadding.x * 2.0f, size.y + style.FramePadding.y * 2.0f));
    const ImVec2 at = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y),
                                        ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
    return pressed;
}

} // namespace

FileBrowser::FileBrowser(ImGuiFileBrowserFlags flags) : flags_(flags) {
    char id[64];
    // The object's address keeps the popups of two browsers with the same title apart.
    std::snprintf(id, sizeof id, "##filebrowser_%p", static_cast<void*>(this));
    popup_id_ = id;
    std::error_code ec;
    const fs::path start = fs::current_path(ec);
    // The root folder is the fallback when the working directory cannot be found or read.
    if (ec || !SetPwd(start)) SetPwd("/");
}

void FileBrowser::SetWindowSize(int width, int height) {
    width_ = width;
    height_ = height;
}

void FileBrowser::SetTitle(std::string title) {
    title_ = std::move(title);
}

void FileBrowser::SetTypeFilters(const std::vector<std::string>& type_filters) {
    filters_ = type_filters;
    // An index chosen for the old list could lie past the end of the new one.
    filter_index_ = 0;
}

// --- folders ---------------------------------------------------------------------------------

bool FileBrowser::ReadFolder(const fs::path& folder, std::vector<Entry>& out) {
    std::error_code ec;
    out.clear();
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A failed step sets ec and ends the loop, and the check after it tells that apart from a
    // normal end. On failure out may hold part of the folder, so callers must not use it.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        Entry entry;
        entry.name = it->path().filename().string();
        entry.shown = utf8_shown(entry.name);
        // Has its own error code, so one entry whose type cannot be read does not stop the
        // listing.
        std::error_code type_ec;
        // Follows links; a dangling one is listed as a file.
        entry.is_dir = it->is_directory(type_ec);
        out.push_back(std::move(entry));
    }
    if (ec) {
        status_ = "cannot read \"" + utf8_shown(folder.string()) + "\": " + ec.message();
        return false;
    }
    // Folders come first, then names in byte order, so \"Z\" sorts before \"a\".
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        return a.name < b.name;
    });
    return true;
}

bool FileBrowser::SetPwd(const fs::path& pwd) {
    std::error_code ec;
    fs::path folder = fs::absolute(pwd, ec);
    if (ec) {
        status_ = "cannot open \"" + utf8_shown(pwd.string()) + "\": " + ec.message();
        return false;
    }
    folder = folder.lexically_normal();
    // A trailing slash leaves an empty last part: \"/usr/lib/\" is cut to \"/usr/lib\". The root
    // has no relative part and is left as it is.
    if (folder.has_relative_path() && !folder.has_filename()) folder = folder.parent_path();
    if (!fs::is_directory(folder, ec)) {
        status_ = "cannot open \"" + utf8_shown(folder.string()) +
                  "\": " + (ec ? ec.message() : std::string("not a folder"));
        return false;
    }
    // Read into a local list first, so on failure the current folder, its entries and the
    // selection stay, and only the status message changes.
    std::vector<Entry> entries;
    if (!ReadFolder(folder, entries)) return false;
    pwd_ = std::move(folder);
    entries_ = std::move(entries);
    selected_.clear();
    selected_is_dir_ = false;
    status_.clear();
    return true;
}

bool FileBrowser::PassesFilter(const Entry& entry) const {
    if (entry.is_dir || filters_.empty()) return true;
    const std::string ext = extension_of(entry.name);
    // Extensions are compared exactly, including case, and \".*\" lets any file through.
    const auto passes = [&](const std::string& filter) { return filter == ".*" || filter == ext; };
    if (filters_.size() == 1) return passes(filters_[0]);
    // With several filters, index 0 means all of them together and the others are shifted by one.
    // For \".cpp\" and \".h\", index 2 picks filters_[1], which is \".h\".
    if (filter_index_ == 0) return std::any_of(filters_.begin(), filters_.end(), passes);
    return passes(filters_[static_cast<std::size_t>(filter_index_ - 1)]);
}

// --- selection -------------------------------------------------------------------------------

void FileBrowser::Open() {
    ClearSelected();
    status_.clear();
    name_buf_[0] = '\0';
    open_ = true;
    // The popup itself is opened by the next Display, since Dear ImGui must see the open call
    // under the same id stack as the modal.
    open_pending_ = true;
    close_pending_ = false;
}

void FileBrowser::Close() {
    ClearSelected();
    status_.clear();
    // Set only when the browser was open; Display then closes the popup from inside it.
    if (open_) close_pending_ = true;
    open_ = false;
    open_pending_ = false;
}

fs::path FileBrowser::GetSelected() const {
    // Without a selection this is the current folder, so callers should check that something was
    // chosen first.
    return selected_.empty() ? pwd_ : pwd_ / selected_;
}

void FileBrowser::ClearSelected() {
    selected_.clear();
    selected_is_dir_ = false;
    // Clearing the flag too means that Open, Close and cancel also withdraw an earlier confirmed
    // choice.
    ok_ = false;
}

void FileBrowser::Confirm() {
    // A typed name takes precedence over the clicked row and counts as a file, even when a folder
    // is highlighted.
    if ((flags_ & ImGuiFileBrowserFlags_EnterNewFilename) != 0 && name_buf_[0] != '\0') {
        selected_ = name_buf_;
        selected_is_dir_ = false;
    }
    // Only files are chosen: a folder is entered, not returned.
    if (selected_.empty() || selected_is_dir_) return;
    // Unlike Close, this keeps the selection, so GetSelected can still return it after the modal
    // has gone.
    ok_ = true;
    open_ = false;
    close_pending_ = true;
}

// --- drawing ---------------------------------------------------------------------------------

void FileBrowser::Display() {
    ImGui::PushID(this);
    // The part from \"##\" on is hidden in the title bar but counts for the id. OpenPopup and
    // BeginPopupModal must get the same label.
    const std::string label = title_ + popup_id_;
    if (open_pending_) {
        ImGui::OpenPopup(label.c_str());
        open_pending_ = false;
    }
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width_), static_cast<float>(height_)));
    // When this returns false the popup is not showing and EndPopup must not be called. A leftover
    // close request is dropped with it.
    if (!ImGui::BeginPopupModal(label.c_str(), nullptr, ImGuiWindowFlags_NoScrollbar)) {
        close_pending_ = false;
        ImGui::PopID();
        return;
    }
    if (close_pending_) {
        close_pending_ = false;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        ImGui::PopID();
        return;
    }
    // Both the path buttons and the list may fill this in; while it stays empty, the folder does
    // not change.
    fs::path go_to;
    DrawPathButtons(go_to);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Room below the list for the button row and the status line, plus one more row when a name
    // can be typed.
    float footer = ImGui::GetFrameHeightWithSpacing() * 2.0f + style.ItemSpacing.y;
    if ((flags_ & ImGuiFileBrowserFlags_EnterNewFilename) != 0) footer += ImGui::GetFrameHeightWithSpacing();
    DrawEntries(go_to, footer);
    DrawFooter();
    ImGui::EndPopup();
    ImGui::PopID();
    // After the list is drawn: navigation replaces the entries it iterates.
    if (!go_to.empty()) SetPwd(go_to);
}

void FileBrowser::DrawPathButtons(fs::path& go_to) {
    fs::path prefix;
    int index = 0;
    for (const fs::path& part : pwd_) {
        // The prefix grows part by part: \"/usr/lib\" gives buttons that lead to \"/\", \"/usr\"
        // and \"/usr/lib\".
        prefix /= part;
        if (index > 0) ImGui::SameLine();
        // The index serves as id because two parts of a path can have the same name.
        ImGui::PushID(index++);
        const std::string text = utf8_shown(part.string());
        if (name_button(text)) go_to = prefix;
        ImGui::PopID();
    }
}

void FileBrowser::DrawEntries(fs::path& go_to, float footer_height) {
    // A negative height means all the remaining space except that much, which leaves the footer
    // visible.
    ImGui::BeginChild("entries", ImVec2(0.0f, -footer_height), true);
    const ImGuiSelectableFlags flags =
        ImGuiSelectableFlags_DontClosePopups | ImGuiSelectableFlags_AllowDoubleClick;
    if (ImGui::Selectable("[D] ..", false, flags) && ImGui::IsMouseDoubleClicked(0))
        go_to = pwd_.parent_path();
    for (const Entry& entry : entries_) {
        if (!PassesFilter(entry)) continue;
        const std::string text = (entry.is_dir ? "[D] " : "[F] ") + entry.shown;
        // Entries keep their addresses while the list is drawn, so the address works as an id.
        ImGui::PushID(&entry);
        if (name_selectable(text, selected_ == entry.name, flags)) {
            selected_ = entry.name;
            selected_is_dir_ = entry.is_dir;
            // Confirm prefers the name field, so a clicked file must be copied into it or an older
            // typed name would win. Long names are cut to the buffer size.
            if ((flags_ & ImGuiFileBrowserFlags_EnterNewFilename) != 0 && !entry.is_dir)
                std::snprintf(name_buf_, sizeof name_buf_, "%s", entry.name.c_str());
            // The first click has only selected the row. The second reports a press again and
            // enters the folder or confirms the file.
            if (ImGui::IsMouseDoubleClicked(0)) {
                if (entry.is_dir)
                    go_to = pwd_ / entry.name;
                else
                    Confirm();
            }
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
}

void FileBrowser::DrawFooter() {
    if ((flags_ & ImGuiFileBrowserFlags_EnterNewFilename) != 0) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("in");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1.0f);
        ImGui::InputText("##name", name_buf_, sizeof name_buf_);
    }
    if (ImGui::Button(" ok ")) Confirm();
    ImGui::SameLine();
    if (ImGui::Button("cancel")) {
        ClearSelected();
        open_ = false;
        // This runs inside the popup, so it can close at once without the pending flag.
        ImGui::CloseCurrentPopup();
    }
    if (!filters_.empty()) {
        ImGui::SameLine();
        std::string all;
        for (const std::string& f : filters_)
            all += (all.empty() ? "" : ",") + f;
        // Several filters get an extra first choice that joins them, so two filters make three
        // choices; a single filter has just itself.
        const std::size_t entries = filters_.size() > 1 ? filters_.size() + 1 : 1;
        const auto filter_text = [&](std::size_t i) {
            return filters_.size() == 1 ? filters_[0] : i == 0 ? all : filters_[i - 1];
        };
        // The joined text is at least as long as any single filter, so the box fits each choice,
        // with extra room for the arrow.
        ImGui::SetNextItemWidth(ImGui::CalcTextSize(all.c_str()).x + ImGui::GetFrameHeight() * 2.0f);
        if (ImGui::BeginCombo("##filters", filter_text(static_cast<std::size_t>(filter_index_)).c_str())) {
            for (std::size_t i = 0; i < entries; ++i)
                if (ImGui::Selectable(filter_text(i).c_str(), static_cast<std::size_t>(filter_index_) == i))
                    filter_index_ = static_cast<int>(i);
            ImGui::EndCombo();
        }
    }
    ImGui::TextUnformatted(status_.c_str());
}

} // namespace ImGui
