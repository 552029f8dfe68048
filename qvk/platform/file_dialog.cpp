/*
 * Shows a file dialog by running the external zenity program and reading the chosen path from its
 * standard output. file_dialog_run first makes sure that a display and the program exist, then
 * turns the request into an argument vector, runs the program to its end and maps exit status and
 * output to a result. The calling thread is blocked until the dialog closes. The caller's string
 * is written only when a path was chosen.
 */
#include "qvk/platform/file_dialog.h"

#include "qvk/platform/file_system.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qvk::platform {

namespace {

// "png,jpg" becomes "*.png *.jpg"; empty extensions are dropped.
std::string filter_patterns(std::string_view filter) {
    std::string patterns;
    while (!filter.empty()) {
        const std::size_t comma = filter.find(',');
        const std::string_view ext = filter.substr(0, comma);
        if (!ext.empty()) {
            if (!patterns.empty()) patterns += ' ';
            patterns += "*.";
            patterns += ext;
        }
        // Without this stop, npos + 1 would wrap to 0 and the loop would never advance.
        if (comma == std::string_view::npos) break;
        filter.remove_prefix(comma + 1);
    }
    return patterns;
}

// A filter list of "png,jpg;pdf" becomes two arguments, "--file-filter=*.png *.jpg" and
// "--file-filter=*.pdf". A folder dialog gets no filters.
std::vector<std::string> dialog_arguments(FILE_DIALOG_KIND kind, const char* filter_list,
                                          const char* default_path) {
    std::vector<std::string> args{"zenity", "--file-selection"};
    if (kind == FILE_DIALOG_KIND::SAVE) args.emplace_back("--save");
    if (kind == FILE_DIALOG_KIND::FOLDER) args.emplace_back("--directory");
    // Option and path are one argument, so a path that begins with '-' cannot be taken for an
    // option.
    if (default_path != nullptr && default_path[0] != '\0')
        args.push_back(std::string("--filename=") + default_path);
    if (kind == FILE_DIALOG_KIND::FOLDER || filter_list == nullptr) return args;
    std::string_view filters = filter_list;
    while (!filters.empty()) {
        const std::size_t semicolon = filters.find(';');
        const std::string patterns = filter_patterns(filters.substr(0, semicolon));
        // A group without extensions, like the middle one of "png;;pdf", adds no argument.
        if (!patterns.empty()) args.push_back("--file-filter=" + patterns);
        if (semicolon == std::string_view::npos) break;
        filters.remove_prefix(semicolon + 1);
    }
    return args;
}

// Runs the program with stdout into a pipe; gives its exit status, or -1.
int run_capturing_stdout(const std::string& program, const std::vector<std::string>& args, std::string& out) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 puts on stdout does
    // not carry the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // GTK chatter about dialogs without a parent window is no news for the host.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The pointers borrow the strings of args, which must stay unchanged until the spawn call
    // returns.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return -1;
    }
    char buffer[4096];
    // Reads to end of file, which can only come because the parent closed its own write end above.
    // Reading before waiting also matters: a child that fills the pipe would otherwise block and
    // never exit.
    while (true) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fds[0]);
    int status = 0;
    // A signal may interrupt the wait, so EINTR tries again. Any other failure, such as the child
    // having been reaped elsewhere, leaves no status to report.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal has no exit status and gives -1, which the caller reports as
    // UNAVAILABLE.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A variable that is set but empty counts as unset.
bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

} // namespace

FILE_DIALOG_RESULT file_dialog_run(FILE_DIALOG_KIND kind, const char* filter_list, const char* default_path,
                                   std::string& chosen) {
    // Without a display the program would only fail, and its failure reads
    // like a cancel.
    if (!has_display()) return FILE_DIALOG_RESULT::UNAVAILABLE;
    const std::string program = file_system_find_program("zenity");
    if (program.empty()) return FILE_DIALOG_RESULT::UNAVAILABLE;
    std::string out;
    const int status = run_capturing_stdout(program, dialog_arguments(kind, filter_list, default_path), out);
    // zenity exits with 1 when the user cancels or closes the dialog.
    if (status == 1) return FILE_DIALOG_RESULT::CANCELLED;
    if (status != 0) return FILE_DIALOG_RESULT::UNAVAILABLE;
    // Only the one line end that closes the output is removed, so a file name that itself ends in
    // a newline keeps it.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    if (out.empty()) return FILE_DIALOG_RESULT::CANCELLED;
    chosen = out;
    return FILE_DIALOG_RESULT::CHOSEN;
}

} // namespace qvk::platform
