// qvk-demo: the demo host. It grows with the engine: for now it starts the
// engine with a log file in out/, prints the line the engine logged at start
// and stops the engine again.
#include "qvk/core/core_api.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

const char* const OUT_DIR = "out";
const char* const LOG_FILE = "out/qvk-demo.log";

// The engine's start line is the one that tells initialisation went through.
void on_log_line(const char* text, void* user) {
    const std::string line = text;
    const std::string ending = "initialization ok.";
    if (line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
        *static_cast<std::string*>(user) = line;
}

} // namespace

int main() {
    std::error_code error;
    std::filesystem::create_directories(OUT_DIR, error);
    if (error) {
        std::fprintf(stderr, "qvk-demo: cannot create %s: %s\n", OUT_DIR, error.message().c_str());
        return 1;
    }

    std::string start_line;
    if (!qvk::core::start(LOG_FILE, true, &on_log_line, &start_line) || start_line.empty()) {
        std::fprintf(stderr, "qvk-demo: the engine did not start (see %s)\n", LOG_FILE);
        qvk::core::stop(nullptr);
        return 1;
    }
    std::printf("%s\n", start_line.c_str());

    qvk::core::stop("qvk-demo done.");
    return 0;
}
