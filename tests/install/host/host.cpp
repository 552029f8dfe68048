// A host: starts the engine with its log in the file it is given, names the
// engine and stops it.
#include "qvk/engine/core_api.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 || !qvk::core::start(argv[1], true, nullptr, nullptr)) return 1;
    std::printf("engine: %s\n", qvk::core::get_engine_codename());
    return qvk::core::stop("host stopped") ? 0 : 1;
}
