#pragma once
// A fixture with a current headless context, a RendererOpenGL started on it
// and a GlErrorGuard that turns the GL errors of the test into failures.
// Fixtures that stop the renderer themselves may: stopping twice is harmless.
#include "common/gl_context.h"
#include "common/gl_error_guard.h"
#include "qvk/renderer_gl/renderer_opengl.h"

#include <memory>

namespace qvk::test {

class GlRendererTest : public GlContextTest {
protected:
    void SetUp() override;
    void TearDown() override;

    RendererOpenGL renderer;
    // Alive from the end of SetUp to the start of TearDown; a test that
    // provokes an error on purpose clears it.
    std::unique_ptr<GlErrorGuard> guard;
};

// Any context fixture on a core-profile context, the rest of its options kept:
//   class CoreTexturesTest : public test::CoreProfile<TexturesTest> {};
template <class Fixture> class CoreProfile : public Fixture {
protected:
    GlContextOptions context_options() const override {
        GlContextOptions options = Fixture::context_options();
        options.core = true;
        return options;
    }
};

} // namespace qvk::test
