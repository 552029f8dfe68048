#include "common/gl_renderer_test.h"

namespace qvk::test {

void GlRendererTest::SetUp() {
    GlContextTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(renderer.start());
    guard = std::make_unique<GlErrorGuard>();
}

// The renderer's GL objects go while their context is still current.
void GlRendererTest::TearDown() {
    guard.reset();
    renderer.stop();
    GlContextTest::TearDown();
}

} // namespace qvk::test
