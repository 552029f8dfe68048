// Writes its arguments (after the program name), each followed by a zero
// byte, to the file named by QVK_ARGS_OUT: the process tests start it through
// the library, whose children have no usable standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* out = std::getenv("QVK_ARGS_OUT");
    if (out == nullptr) return 2;
    std::FILE* file = std::fopen(out, "wb");
    if (file == nullptr) return 3;
    for (int i = 1; i < argc; ++i)
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, file);
    return std::fclose(file) == 0 ? 0 : 4;
}
