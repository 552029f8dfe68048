/*
 * Checks the paths a process finds for itself and the opening, lookup and closing of shared
 * libraries.
 */
#include "qvk/platform/dynamic_library.h"
#include "qvk/platform/process_paths.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace qvk::platform;

TEST(ProcessPaths, ExecutableDirEndsWithSlashAndHoldsTheExecutable) {
    std::string path = executable_path();
    std::string dir = executable_dir();
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(dir.back(), '/');
    EXPECT_EQ(path.compare(0, dir.size(), dir), 0);
    // Tied to the name of the test binary, so renaming that target breaks this check.
    EXPECT_NE(path.find("qvk_platform_tests"), std::string::npos);
}

TEST(ProcessPaths, TempDirFollowsTmpdirAndEndsWithSlash) {
    const char* saved = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string keep = saved ? saved : "";
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(temp_dir(), "/var/tmp/");
    // An empty TMPDIR counts as unset and gives the default.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(temp_dir(), "/tmp/");
    // Later tests in this process see the same environment, so an unset variable is unset again.
    if (saved) setenv("TMPDIR", keep.c_str(), 1); else unsetenv("TMPDIR");
}

TEST(DynamicLibrary, MissingFileAndSymbolAreReported) {
    std::string error;
    EXPECT_EQ(library_open("/nonexistent/libnothing.so", &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(library_open(nullptr, &error), nullptr);
    EXPECT_FALSE(library_close(nullptr));

    void* libm = library_open("libm.so.6", &error);
    ASSERT_NE(libm, nullptr) << error;
    EXPECT_NE(library_symbol(libm, "cos"), nullptr);
    EXPECT_EQ(library_symbol(libm, "no_such_symbol_qvk"), nullptr);
    EXPECT_TRUE(library_close(libm));
}

} // namespace
