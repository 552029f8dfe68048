/*
 * Starts child processes with posix_spawnp and collects their exit status by polling.
 * process_spawn prepares the child's descriptors, directory and signals in a SpawnSetup and hands
 * back a pid. The caller then follows that pid with process_poll or process_wait, or gives it up
 * through process_reap_later. Pids given up sit in a list shared under a mutex, which
 * process_spawn and process_poll sweep first. That sweep discards exit codes, so a pid whose code
 * still matters must not be given up.
 */
#include "qvk/platform/process_spawn.h"

#include "qvk/platform/clock.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

extern char** environ;

namespace qvk::platform {

namespace {

// Guards g_unwatched, which may be reached from several threads.
std::mutex g_reap_lock;
std::vector<pid_t> g_unwatched;

// RAII over the spawn records, so every early return frees them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    // True only when both records were initialised; the destructor frees nothing otherwise.
    bool ready = false;

    SpawnSetup() {
        if (posix_spawn_file_actions_init(&actions) != 0) return;
        if (posix_spawnattr_init(&attributes) != 0) {
            // The destructor skips a setup that is not ready, so the first record has to be freed
            // here.
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        ready = true;
    }
    ~SpawnSetup() {
        if (!ready) return;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    // A copy would destroy the same records twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // File actions run in the child in the order they are added, so the parent's own descriptors
    // and working directory do not change.
    bool configure(const char* directory) {
        if (!ready) return false;
        for (int fd = 0; fd < 3; ++fd) {
            const int flags = fd == 0 ? O_RDONLY : O_WRONLY;
            if (posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", flags, 0) != 0) return false;
        }
        // Starts at 3 to spare the three streams just opened.
        if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0) return false;
        if (directory != nullptr && *directory != '\0' &&
            posix_spawn_file_actions_addchdir_np(&actions, directory) != 0)
            return false;
        // A host thread may block or ignore signals; the child starts with the defaults.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        // The mask and the default set take effect only when their flags are set as well.
        return posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
               posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
};

// Absolute, because the child changes its directory before the program is looked up.
std::string absolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    // If the current directory cannot be determined, the path goes back as it came.
    return error ? path : full.string();
}

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string joined(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

} // namespace

bool process_spawn(const std::vector<std::string>& argv, const char* directory, std::uint32_t* pid) {
    process_reap_pending();
    if (argv.empty() || argv[0].empty() || pid == nullptr) return false;
    SpawnSetup setup;
    if (!setup.configure(directory)) return false;
    // The pointers borrow the caller's strings, and the closing null is what ends the vector for
    // the child.
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, pointers[0], &setup.actions, &setup.attributes, pointers.data(), environ) != 0)
        return false;
    *pid = static_cast<std::uint32_t>(child);
    return true;
}

// An exit with status 3 gives code 3; a child killed by signal 9 gives 128 + 9 = 137.
PROCESS_STATE process_poll(std::uint32_t pid, int* exit_code) {
    process_reap_pending();
    int status = 0;
    const pid_t result = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    if (result == 0) return PROCESS_STATE_RUNNING;
    // ECHILD means the child was already reaped or was never ours, so polling on could not learn
    // more. The exit code stays unset in that case.
    if (result < 0) return errno == ECHILD ? PROCESS_STATE_ENDED : PROCESS_STATE_RUNNING;
    if (exit_code != nullptr)
        *exit_code =
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return PROCESS_STATE_ENDED;
}

PROCESS_STATE process_wait(std::uint32_t pid, std::uint32_t timeout_ms, int* exit_code) {
    const std::uint64_t deadline = clock_monotonic_ms() + timeout_ms;
    // The child is looked at before the clock, so a timeout of 0 still makes one check. The 5 ms
    // sleep means that an end, or the timeout, can be noticed slightly late.
    for (;;) {
        if (process_poll(pid, exit_code) == PROCESS_STATE_ENDED) return PROCESS_STATE_ENDED;
        if (clock_monotonic_ms() >= deadline) return PROCESS_STATE_RUNNING;
        sleep_ms(5);
    }
}

void process_reap_later(std::uint32_t pid) {
    std::lock_guard<std::mutex> hold(g_reap_lock);
    g_unwatched.push_back(static_cast<pid_t>(pid));
}

void process_reap_pending() {
    std::lock_guard<std::mutex> hold(g_reap_lock);
    // Waits for each listed pid by itself, never for any child, so children the host started are
    // not reaped by accident. A pid that is reaped or no longer ours leaves the list at once,
    // because the system may give the number to a new process; the rest stay for the next sweep.
    std::erase_if(g_unwatched, [](pid_t pid) {
        const pid_t result = waitpid(pid, nullptr, WNOHANG);
        return result == pid || (result < 0 && errno == ECHILD);
    });
}

// For "tool" in "/work" this tries /work/tool and then PATH, while "bin/tool" tries only
// /work/bin/tool. Without a directory, a relative path is tested against the current one.
std::string process_find_executable(const char* file, const char* directory) {
    if (file == nullptr || *file == '\0') return {};
    const std::string name = file;
    const std::string dir = directory != nullptr ? directory : "";
    if (name.find('/') != std::string::npos) {
        const std::string path = name.front() == '/' ? name : joined(dir, name);
        return is_executable_file(path) ? absolute(path) : std::string();
    }
    if (!dir.empty() && is_executable_file(joined(dir, name))) return absolute(joined(dir, name));
    const char* search = std::getenv("PATH");
    std::string rest = search != nullptr ? search : "/usr/local/bin:/usr/bin:/bin";
    // An end of npos is turned into the string's length, so the last entry is tested too and start
    // then passes the size, which ends the loop. Empty entries are skipped: "/a::/b" tries /a and
    // /b.
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        const std::string candidate = joined(rest.substr(start, end - start), name);
        if (end > start && is_executable_file(candidate)) return absolute(candidate);
        start = end + 1;
    }
    return {};
}

std::uint32_t process_current_id() {
    return static_cast<std::uint32_t>(getpid());
}

} // namespace qvk::platform
