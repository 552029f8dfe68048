#pragma once
// A file browser drawn as a Dear ImGui 1.86 modal: the current folder as
// path buttons, its ".." entry, its folders and then its files by name (files
// through the chosen type filter), an optional name field, OK and Cancel and
// a status line. Folders are read with std::filesystem's error-code calls; a
// folder that cannot be read leaves the last one read shown and says why on
// the status line. Names are kept as the bytes the system gave and shown as
// UTF-8, a byte that is not UTF-8 as U+FFFD.
//
// Of the flags only ImGuiFileBrowserFlags_EnterNewFilename is honoured (the
// name field, whose text becomes the selected name); the others are accepted
// and ignored.
#include <imgui/imgui.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using ImGuiFileBrowserFlags = int;

enum ImGuiFileBrowserFlags_ {
    ImGuiFileBrowserFlags_SelectDirectory = 1 << 0,
    ImGuiFileBrowserFlags_EnterNewFilename = 1 << 1,
    ImGuiFileBrowserFlags_NoModal = 1 << 2,
    ImGuiFileBrowserFlags_NoTitleBar = 1 << 3,
    ImGuiFileBrowserFlags_NoStatusBar = 1 << 4,
    ImGuiFileBrowserFlags_CloseOnEsc = 1 << 5,
    ImGuiFileBrowserFlags_CreateNewDir = 1 << 6,
    ImGuiFileBrowserFlags_MultipleSelection = 1 << 7,
};

namespace ImGui {

class FileBrowser {
public:
    // Starts in the process's current folder.
    explicit FileBrowser(ImGuiFileBrowserFlags flags = 0);

    void SetWindowSize(int width, int height);
    void SetTitle(std::string title);
    // False (the folder shown kept, the reason on the status line) when
    // `pwd` is not a folder that can be read.
    bool SetPwd(const std::filesystem::path& pwd);
    const std::filesystem::path& GetPwd() const { return pwd_; }
    // Extensions with their dot (".png"); ".*" passes every file.
    void SetTypeFilters(const std::vector<std::string>& type_filters);

    // Both clear the selection and the status line.
    void Open();
    void Close();
    bool IsOpened() const { return open_; }
    // Once per frame while open, inside a GUI frame.
    void Display();

    // The user confirmed a selection with OK or a double click.
    bool HasSelected() const { return ok_; }
    // The current folder joined with the selected name, or the folder alone.
    std::filesystem::path GetSelected() const;
    void ClearSelected();

private:
    struct Entry {
        std::string name;  // the system's bytes
        std::string shown; // valid UTF-8
        bool is_dir = false;
    };

    bool ReadFolder(const std::filesystem::path& folder, std::vector<Entry>& out);
    bool PassesFilter(const Entry& entry) const;
    void DrawPathButtons(std::filesystem::path& go_to);
    void DrawEntries(std::filesystem::path& go_to, float footer_height);
    void DrawFooter();
    void Confirm();

    ImGuiFileBrowserFlags flags_ = 0;
    std::string title_ = "file browser";
    std::string popup_id_;
    int width_ = 700;
    int height_ = 450;
    bool open_ = false;
    bool open_pending_ = false;
    bool close_pending_ = false;
    bool ok_ = false;
    std::filesystem::path pwd_;
    std::vector<Entry> entries_;
    std::string selected_;
    bool selected_is_dir_ = false;
    std::string status_;
    std::vector<std::string> filters_;
    // Index into the combo: with several filters, 0 is all of them at once.
    int filter_index_ = 0;
    char name_buf_[512] = {};
};

} // namespace ImGui
