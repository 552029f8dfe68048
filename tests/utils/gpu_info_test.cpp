/*
 * Checks the GPU helpers against sources that don't depend on them: vendor names against a fixed
 * table, the interface probes against what ldconfig lists, and the OpenGL probe against a context
 * the test holds itself. For the last one a context has to exist first, because the EGL state
 * saved before the probe is compared with the state saved after it.
 */
#include "qvk/utils/gpu_info.h"

#include "common/gl_context.h"
#include "qvk/platform/egl_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(GpuInfo, VendorNamesFromPciIds) {
    struct Case {
        int id;
        const char* name;
    };
    // Two ids may share one name, as with XFX. 0x10DE0000 has a known id in its upper half and
    // still has to give "unknown", so the lookup must not shift or mask its argument.
    const Case cases[] = {
        {0x10DE, "NVIDIA"},
        {0x1002, "AMD"},
        {0x8086, "Intel"},
        {0x174B, "Sapphire / PC Partner"},
        {0x1682, "XFX"},
        {0x1EAE, "XFX"},
        {0x1DE4, "Raspberry Pi"},
        {0x7377, "Colorful"},
        {0x1019, "Elitegroup CS"},
        {0x4C54, "Lisuan"},
        {0, "unknown"},
        {-1, "unknown"},
        {0x10DE0000, "unknown"},
        {0x1234, "unknown"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(qvk::utils::get_vendor_name(c.id), c.name) << std::hex << c.id;
}

// Whether the dynamic loader's cache lists the library: what a probe by name finds.
bool listed_by_ldconfig(const std::string& file) {
    // The space before the closing quote ends the name, so libvulkan.so.1 does not match an entry
    // like libvulkan.so.1.3. The pipeline's status is grep's: 0 on a match.
    const std::string command = "ldconfig -p | grep -q '" + file + " '";
    return std::system(command.c_str()) == 0;
}

TEST(GpuInfo, InterfaceProbesMatchTheLoaderCache) {
    EXPECT_EQ(qvk::utils::check_vulkan_support(), listed_by_ldconfig("libvulkan.so.1"));
    EXPECT_EQ(qvk::utils::check_opencl_dylib(), listed_by_ldconfig("libOpenCL.so.1"));
    EXPECT_FALSE(qvk::utils::check_d3d12_support());
}

TEST(GpuInfo, OpenGlProbeReadsTheVersionAndLeavesTheCallersContextCurrent) {
    qvk::test::GlContext mine;
    ASSERT_TRUE(mine.ok()) << mine.error();
    const qvk::platform::EglCurrentState before = qvk::platform::egl_current_state_save();

    // Starting at -1 shows that the probe wrote both numbers, since an untouched one fails the
    // checks below.
    int major = -1, minor = -1;
    ASSERT_TRUE(qvk::utils::check_opengl_support(&major, &minor));
    EXPECT_GE(major, 3); // Mesa's llvmpipe gives a 4.x compatibility context
    EXPECT_GE(minor, 0);

    const qvk::platform::EglCurrentState after = qvk::platform::egl_current_state_save();
    EXPECT_EQ(after.context, before.context);
    EXPECT_EQ(after.draw, before.draw);
    EXPECT_TRUE(qvk::platform::egl_context_is_current(mine.handle()));
    // Both outputs are optional; the answer alone can be asked for.
    EXPECT_TRUE(qvk::utils::check_opengl_support(nullptr, nullptr));
}

} // namespace
