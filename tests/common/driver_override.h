#pragma once
// Tests that need an older driver run under their own CTest entries, which
// set MESA_GL_VERSION_OVERRIDE (tests/renderer_gl/driver_overrides.cmake);
// run any other way they skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qvk::test {

inline bool gl_version_override_is(const char* version) {
    const char* text = std::getenv("MESA_GL_VERSION_OVERRIDE");
    return text != nullptr && std::strcmp(text, version) == 0;
}

} // namespace qvk::test

#define QVK_SKIP_UNLESS_GL_VERSION_OVERRIDE(version)                                                      \
    if (!::qvk::test::gl_version_override_is(version))                                                     \
    GTEST_SKIP() << "runs with MESA_GL_VERSION_OVERRIDE=" << (version) << ", which its CTest entry sets"
