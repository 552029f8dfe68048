// The plain records exchanged with a renderer.
#include "qvk/math/vec.h"
#include "qvk/gpu/gpu_command_list.h"
#include "qvk/gpu/gpu_render_target.h"
#include "qvk/gpu/render_window.h"
#include "qvk/gpu/renderer_gpu.h"
#include "qvk/gpu/renderer_rasterizer_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace qvk;

TEST(RenderWindowData, DefaultsAskForVersion21WithoutFlagsOrMultisampling) {
    const RenderWindowData data;
    EXPECT_EQ(data.native_window, nullptr);
    EXPECT_EQ(data.major_version, 2);
    EXPECT_EQ(data.minor_version, 1);
    // The flags are joined with "or", so a single one that is set by default fails the check.
    EXPECT_FALSE(data.core_profile || data.debug_context || data.forward_compatible || data.no_error ||
                 data.robust_access || data.release_behavior_none);
    EXPECT_TRUE(data.reserved_flag0 && data.reserved_flag1);
    EXPECT_EQ(data.depth_bits, 24);
    EXPECT_EQ(data.stencil_bits, 8);
    EXPECT_EQ(data.color_bits, 32);
    EXPECT_FALSE(data.use_existing_pixel_format);
    EXPECT_STREQ(data.multisampling, "Off");
}

TEST(RenderWindow, SizeIsValidOnlyWhenBothSidesArePositive) {
    RenderWindow window;
    EXPECT_FALSE(window.is_size_valid());
    // One positive side is not enough: 640 by 0 is still invalid, as is the size of a window that
    // was never given one.
    window.update_size(640, 0);
    EXPECT_FALSE(window.is_size_valid());
    window.update_size(640, 480);
    EXPECT_TRUE(window.is_size_valid());
    EXPECT_EQ(window.get_width(), 640);
    EXPECT_EQ(window.get_height(), 480);
}

TEST(RenderWindow, NewWindowHasAFreshIdAndNoContext) {
    RenderWindow a, b;
    EXPECT_NE(a.getid(), b.getid());
    EXPECT_FALSE(a.has_context);
    EXPECT_FALSE(a.check_GL_ATI_meminfo());
    EXPECT_EQ(a.getrdata(), nullptr);
    EXPECT_EQ(a.text[0], '\0');
    int context = 0;
    // The pointer is stored as given and comes back unchanged, so a local variable can stand for a
    // context here.
    a.setrdata(&context);
    EXPECT_EQ(a.getrdata(), &context);
}

TEST(RendererGpu, NewRecordHasAFreshIdIndexZeroAndNoData) {
    RendererGpu a, b;
    EXPECT_NE(a.getid(), b.getid());
    EXPECT_EQ(a.getindex(), 0u);
    EXPECT_EQ(a.getrdata(), nullptr);
    // Bit 40 lies beyond 32 bits, so an index narrowed to 32 bits on the way would come back as 0.
    a.setindex(1ull << 40);
    EXPECT_EQ(a.getindex(), 1ull << 40);
}

TEST(RasterizerState, FreshStatesAreEqualAndEveryFieldCounts) {
    const Renderer_Rasterizer_State fresh;
    EXPECT_EQ(fresh.polygon_mode, 2);
    EXPECT_EQ(fresh.polygon_face, 3);
    EXPECT_EQ(fresh.cull_face, 1);
    EXPECT_FALSE(fresh.culling_enabled);
    EXPECT_TRUE(fresh.front_face_ccw);
    EXPECT_FALSE(fresh.polygon_offset_enabled);
    EXPECT_EQ(fresh, Renderer_Rasterizer_State());

    // Each entry moves one field away from its default, for example polygon_mode from 2 to 1. A
    // field added to the state needs an entry of its own, or a comparison that leaves it out goes
    // unnoticed.
    void (*const changes[])(Renderer_Rasterizer_State&) = {
        [](Renderer_Rasterizer_State& s) { s.polygon_mode = 1; },
        [](Renderer_Rasterizer_State& s) { s.polygon_face = 1; },
        [](Renderer_Rasterizer_State& s) { s.cull_face = 2; },
        [](Renderer_Rasterizer_State& s) { s.culling_enabled = true; },
        [](Renderer_Rasterizer_State& s) { s.front_face_ccw = false; },
        [](Renderer_Rasterizer_State& s) { s.polygon_offset_units = 1.0f; },
        [](Renderer_Rasterizer_State& s) { s.polygon_offset_factor = 0.5f; },
        [](Renderer_Rasterizer_State& s) { s.polygon_offset_enabled = true; },
    };
    for (auto change : changes) {
        // A new state for each entry keeps the changes apart, so the inequality can come only from
        // the field just changed. Running init() afterwards has to bring that field back to its
        // default.
        Renderer_Rasterizer_State s;
        change(s);
        EXPECT_NE(s, fresh);
        s.init();
        EXPECT_EQ(s, fresh);
    }
}

TEST(RasterizerState, NaNOffsetNeverCompares) {
    Renderer_Rasterizer_State a;
    a.polygon_offset_factor = std::nanf("");
    // NaN is unequal to itself, so the comparison must look at the floats as values; comparing the
    // bytes would call the state equal to itself. A state holding NaN therefore counts as changed
    // on every comparison.
    EXPECT_FALSE(a == a);
}

TEST(GpuRenderTarget, DefaultsAndName) {
    GpuRenderTarget a, b;
    EXPECT_NE(a.getid(), b.getid());
    EXPECT_EQ(std::string(a.name), "GpuRenderTarget_" + std::to_string(a.getid()));
    EXPECT_EQ(a.num_colors, 1u);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.samples, 0);
    // The defaults are joined with "and", so all three have to be true.
    EXPECT_TRUE(a.depth_as_render_buffer && a.linear_filtering && a.clamp_to_edge);
    EXPECT_FALSE(a.mipmaps);
    EXPECT_EQ(a.gl.framebuffer, 0u);
    EXPECT_EQ(a.d3d12.texture_update_options[0], 1u);
    EXPECT_EQ(a.d3d12.clear_color[3], 1.0f);
    EXPECT_EQ(a.vk.data, nullptr);
}

// There are eight colour places, 0 to 7. For index 8 the getter answers 0, which OpenGL does not
// use as the name of a created texture, and the setter answers false.
TEST(GpuRenderTarget, AttachmentIndexBeyondTheEighthIsRefused) {
    GpuRenderTarget t;
    t.gl.color_textures[7] = 77;
    t.gl.depth_texture = 5;
    EXPECT_EQ(t.gl_get_color_texture(7), 77u);
    EXPECT_EQ(t.gl_get_color_texture(8), 0u);
    EXPECT_EQ(t.gl_get_depth_texture(), 5u);
    EXPECT_TRUE(t.d3d12_set_color_handle_index(7, 99));
    EXPECT_EQ(t.d3d12.color_handle_indices[7], 99u);
    EXPECT_FALSE(t.d3d12_set_color_handle_index(8, 1));
}

TEST(GpuRenderTarget, D3D12SettersStoreTheirValues) {
    GpuRenderTarget t;
    EXPECT_TRUE(t.d3d12_set_depth_handle_index(12));
    // The fourth component is 0 because its default is 1: the check below can tell a stored value
    // from an untouched one.
    EXPECT_TRUE(t.d3d12_set_optimized_clear_color(vec4(0.25f, 0.5f, 0.75f, 0.0f)));
    // The two values go to places 0 and 1 in the order given, so the 4 is found in the second.
    EXPECT_TRUE(t.d3d12_set_texture_update_options(3, 4));
    EXPECT_EQ(t.d3d12.depth_handle_index, 12u);
    EXPECT_EQ(t.d3d12.clear_color[1], 0.5f);
    EXPECT_EQ(t.d3d12.clear_color[3], 0.0f);
    EXPECT_EQ(t.d3d12.texture_update_options[1], 4u);
}

TEST(GpuCommandList, RecordsAreNumberedAndNamedByTheirIds) {
    GpuCommandList list;
    GpuPipelineStateData state;
    EXPECT_EQ(std::string(list.name), "GpuCommandList_" + std::to_string(list.getid()));
    EXPECT_EQ(std::string(state.name), "GpuPipelineStateData_" + std::to_string(state.getid()));
    // Ids differ between the two record types as well, not just within one type.
    EXPECT_NE(list.getid(), state.getid());
    EXPECT_EQ(state.f32_1, 0.25f);
    // A copy keeps the id of its source instead of drawing a new one, so an id does not tell a
    // copy from the original.
    const GpuPipelineStateData copy = state;
    EXPECT_EQ(copy.getid(), state.getid());
}
