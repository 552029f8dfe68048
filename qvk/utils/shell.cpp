/*
 * Starts programs directly and passes everything else to the desktop's opener. shell_exe first
 * looks for an executable: when one is found it runs with its split parameters and is not waited
 * for, otherwise the text goes to the opener, whose exit status decides the result. The wide forms
 * convert their texts to UTF-8 and call the narrow ones, so the checks exist once.
 */
#include "qvk/utils/shell.h"

#include "qvk/core/log_mgr.h"
#include "qvk/core/text_encoding.h"
#include "qvk/platform/process_spawn.h"
#include "qvk/utils/command_line.h"

#include <cwchar>
#include <string>
#include <vector>

namespace qvk::utils {

namespace {

// The opener usually hands the text to a running program and ends at once; a
// long wait means it started the program itself and waits for it.
constexpr std::uint32_t opener_wait_ms = 5000;

bool run_opener(const char* target, const char* directory) {
    std::uint32_t pid = 0;
    if (!platform::process_spawn({"xdg-open", target}, directory, &pid)) return false;
    // The -1 makes the result a failure unless the wait stores an exit status of 0.
    int status = -1;
    if (platform::process_wait(pid, opener_wait_ms, &status) == platform::PROCESS_STATE_RUNNING) {
        // Still running after 5000 ms counts as success. The child is handed over for later
        // reaping so that it does not stay behind as a zombie.
        platform::process_reap_later(pid);
        return true;
    }
    return status == 0;
}

bool run_program(const std::string& program, const char* parameters, const char* directory) {
    // The program goes in whole as the first argument, so a path with spaces is not split; only
    // the parameters are.
    std::vector<std::string> argv{program};
    for (std::string& arg : command_line_split(parameters, false))
        argv.push_back(std::move(arg));
    std::uint32_t pid = 0;
    if (!platform::process_spawn(argv, directory, &pid)) return false;
    platform::process_reap_later(pid); // nobody asks about it again
    return true;
}

// Null stays null, so the narrow forms can tell "not given" from "".
struct Narrow {
    explicit Narrow(const wchar_t* text) : given(text != nullptr) {
        if (!given) return;
        // A character takes at most four bytes in UTF-8, plus one for the terminator: 3 wide
        // characters reserve 13 bytes. The text is cut to its real length afterwards.
        value.assign(std::wcslen(text) * 4 + 1, '\0');
        widechar_to_utf8(text, value.data(), value.size());
        value.resize(std::char_traits<char>::length(value.c_str()));
    }
    // The pointer refers to this object's own string, so the object must outlive the call that
    // uses it.
    const char* get() const { return given ? value.c_str() : nullptr; }
    bool given;
    std::string value;
};

} // namespace

bool open_url(const char* url) {
    if (url == nullptr || *url == '\0') return false;
    return run_opener(url, nullptr);
}

bool open_url_w(const wchar_t* url) {
    const Narrow narrow(url);
    return open_url(narrow.get());
}

bool shell_exe(const char* file, const char* parameters, const char* directory, int show_command, int mask,
               bool elevate) {
    (void)show_command;
    (void)mask;
    if (file == nullptr || *file == '\0') return false;
    // Refused before the search, so a request for elevation never ends in a start without it.
    if (elevate) {
        LogMgr::get().tracef_warning(
            "qvk::utils - shell_exe (%s): running as administrator is not available.", file);
        return false;
    }
    // An empty result means `file` is no executable, and it is then treated as a document or URL.
    // `directory` takes part in the search as well as in the start.
    const std::string program = platform::process_find_executable(file, directory);
    if (!program.empty()) return run_program(program, parameters, directory);
    return run_opener(file, directory);
}

bool shell_exe_w(const wchar_t* file, const wchar_t* parameters, const wchar_t* directory, int show_command,
                 int mask, bool elevate) {
    const Narrow narrow_file(file), narrow_parameters(parameters), narrow_directory(directory);
    return shell_exe(narrow_file.get(), narrow_parameters.get(), narrow_directory.get(), show_command, mask,
                     elevate);
}

} // namespace qvk::utils
