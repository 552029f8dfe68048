// Starts and stops the engine with its log in argv[1], as a host program does,
// and checks what the log file says. The exit status names the step that failed.
#include "qvk/engine/core_api.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int fail(int status, const char* what) {
    std::fprintf(stderr, "host: %s\n", what);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail(2, "usage: host LOG_FILE");
    if (!qvk::core::start(argv[1], true, nullptr, nullptr)) return fail(3, "core::start failed");
    if (qvk::core::get_engine_codename() == nullptr) return fail(4, "no engine codename");
    if (!qvk::core::stop("host stopped")) return fail(5, "core::stop failed");
    const std::string log = read_file(argv[1]);
    if (log.find("initialization ok.") == std::string::npos) return fail(6, "the log has no start line");
    if (log.find("host stopped") == std::string::npos) return fail(7, "the log has no closing text");
    return 0;
}
