// Textures on the OpenGL renderer, on a real Mesa context: every pixel-format
// row uploaded and read back, internal formats asked of GL, region updates,
// cube faces and array layers, the unit record against GL's own bindings, and
// a PNG written by ImageMagick loaded and uploaded.
#define GL_GLEXT_PROTOTYPES 1
#include "qvk/renderer_gl/renderer_opengl.h"

#include "common/gl_context.h"
#include "common/gl_renderer_test.h"
#include "common/log_capture.h"
#include "common/reference_tools.h"
#include "common/temp_dir.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_data.h"
#include "qvk/gpu/texture_mgr.h"
#include "qvk/renderer_gl/gl_mappings.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qvk {
namespace {

using test::LogCapture;

// A texture record of one zeroed image. Half-float formats keep their
// pixels in the float map of the matching 32-bit format.
void texture_make(TextureData& t, TEXTURE_TYPE type, uint64_t w, uint64_t h, PIXEL_FORMAT f) {
    t.texture_type = type;
    t.gen_mipmaps = false;
    // Relies on the order of the enum: each half-float format lies 3 above its 32-bit match.
    // Reordering PIXEL_FORMAT would make this subtraction pick the wrong storage.
    const bool half = f >= PIXEL_FORMAT_RGB_F16 && f <= PIXEL_FORMAT_R_F16;
    // A failed ASSERT leaves only this helper. The caller carries on with an empty image unless it
    // wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(t.image.create(w, h, 1, half ? static_cast<PIXEL_FORMAT>(f - 3) : f, true, true));
    // Put back after create, which was given the 32-bit format for the half-float cases. The
    // memory then holds full floats while the record still asks for the half-float row in GL.
    t.image.pixel_format = f;
}

// A repeatable pattern in which neighbouring bytes differ by 37 modulo 256: 11, 48, 85 and so on,
// with index 7 wrapping from 270 to 14. As 37 is odd, no value returns within 256 bytes, so a
// shifted row or swapped channel shows in a comparison.
uint8_t byte_at(uint64_t i) { return static_cast<uint8_t>((i * 37 + 11) & 0xFF); }

class TexturesTest : public test::GlRendererTest {
protected:
    // Reads level 0 of whatever is bound to the target on the active unit. The tests count on
    // texture_upload leaving its texture bound and its unit active. If GL refuses the query, v
    // stays 0.
    GLint level_parameter(GLenum target, GLenum name) {
        GLint v = 0;
        glGetTexLevelParameteriv(target, 0, name, &v);
        return v;
    }
};

TEST_F(TexturesTest, EveryPixelFormatRowReadsBackEqual) {
    for (int f = 1; f <= 12; ++f) {
        SCOPED_TRACE(f);
        const PIXEL_FORMAT format = static_cast<PIXEL_FORMAT>(f);
        const GlPixelFormat row = gl_texture_pixel_format(format);
        TextureData t;
        ASSERT_NO_FATAL_FAILURE(texture_make(t, TEXTURE_TYPE_2D, 5, 3, format));
        // Counts the values to compare. Byte formats count bytes and float formats (source 2)
        // divide the size by 4: a 5x3 image at 3 bytes per pixel gives 45 bytes, and one at 16
        // bytes per pixel gives 15 * 16 / 4 = 60 floats.
        const uint64_t count = 5 * 3 * gl_texture_pixel_size(format) / (row.source == 2 ? 4 : 1);
        if (row.source == 1) {
            for (uint64_t i = 0; i < count; ++i) t.get_pixmap_u8_ptr()[i] = byte_at(i);
        } else {
            // Values a half float holds exactly.
            for (uint64_t i = 0; i < count; ++i) t.get_pixmap_f32_ptr()[i] = static_cast<float>(i % 9) * 0.25f;
        }
        ASSERT_TRUE(renderer.texture_upload(nullptr, &t, 0));
        EXPECT_TRUE(t.is_loaded_in_gpu_memory());
        // Asks GL which format it stored, so a wrong row in the mapping table is caught even when
        // the pixels happen to survive the round trip.
        EXPECT_EQ(level_parameter(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(row.internal_format));
        // By default GL pads each row to a multiple of 4 bytes. A row of 5 RGB pixels has 15 bytes
        // and would take 16, so GL would write 47 bytes into a vector of 45.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (row.source == 1) {
            std::vector<uint8_t> back(count);
            glGetTexImage(GL_TEXTURE_2D, 0, row.pixels, row.type, back.data());
            EXPECT_EQ(std::memcmp(back.data(), t.get_pixmap_u8_ptr(), count), 0);
        } else {
            std::vector<float> back(count);
            glGetTexImage(GL_TEXTURE_2D, 0, row.pixels, row.type, back.data());
            // Comparing raw bytes is fair for half floats too: the quarter steps from 0 to 2
            // survive the way to 16 bits and back without rounding.
            EXPECT_EQ(std::memcmp(back.data(), t.get_pixmap_f32_ptr(), count * 4), 0);
        }
        EXPECT_TRUE(renderer.texture_unload(&t));
        // Unloading also resets the stored name, so the record cannot go on pointing at a deleted
        // texture.
        EXPECT_EQ(t.get_opengl_texture_id(), 0u);
    }
}

TEST_F(TexturesTest, OneDimensionalAndCubeUploadsKeepOneAndTwoChannelFormats) {
    for (PIXEL_FORMAT f : {PIXEL_FORMAT_R_U8, PIXEL_FORMAT_RG_U8, PIXEL_FORMAT_RGBA_U8}) {
        SCOPED_TRACE(static_cast<int>(f));
        TextureData line;
        texture_make(line, TEXTURE_TYPE_1D, 7, 1, f);
        line.anisotropy = 0.0f; // a stored 0 must not reach GL
        // One row of 7 pixels: 7 bytes for the one-channel format, 14 for two channels and 28 for
        // four. The odd width exposes code that assumes rows of 4-byte units.
        const uint64_t bytes = 7 * gl_texture_pixel_size(f);
        for (uint64_t i = 0; i < bytes; ++i) line.get_pixmap_u8_ptr()[i] = byte_at(i);
        ASSERT_TRUE(renderer.texture_upload(nullptr, &line, 1));
        std::vector<uint8_t> back(bytes);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Reads with the format's own channel layout. Asking for RGBA would make GL fill in the
        // missing channels and overrun a buffer sized for one or two.
        glGetTexImage(GL_TEXTURE_1D, 0, gl_texture_pixel_format(f).pixels, GL_UNSIGNED_BYTE, back.data());
        EXPECT_EQ(std::memcmp(back.data(), line.get_pixmap_u8_ptr(), bytes), 0);
        renderer.texture_unload(&line);

        TextureData cube;
        cube.texture_type = TEXTURE_TYPE_CUBEMAP;
        cube.anisotropy = 0.0f;
        for (int face = 0; face < 6; ++face) {
            Image& image = cube.cubemap_faces[face].image;
            ASSERT_TRUE(image.create(4, 4, 1, f, true, true));
            // The fill values run 10, 50, 90, 130, 170, 210. They differ and fit in a byte, so a
            // face sent to the wrong side is noticed.
            std::memset(image.get_u8_ptr(), 40 * face + 10, 16 * gl_texture_pixel_size(f));
        }
        ASSERT_TRUE(renderer.texture_upload(nullptr, &cube, 2));
        for (int face = 0; face < 6; ++face) {
            std::vector<uint8_t> pixels(16 * gl_texture_pixel_size(f));
            // The six face targets are consecutive in GL, in the order +X, -X, +Y, -Y, +Z, -Z,
            // which lets the face index be added to the first.
            glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, gl_texture_pixel_format(f).pixels,
                          GL_UNSIGNED_BYTE, pixels.data());
            // The first and the last byte are checked, so a face that was sent only in part fails
            // as well.
            EXPECT_EQ(pixels[0], 40 * face + 10) << "face " << face;
            EXPECT_EQ(pixels.back(), 40 * face + 10) << "face " << face;
        }
        renderer.texture_unload(&cube);
    }
}

TEST_F(TexturesTest, ARegionUpdateChangesExactlyThatRegion) {
    // Runs the same checks with pixels sent straight from memory and with pixels sent through an
    // upload buffer. Both routes must leave the same texture.
    for (bool unpack_buffer : {false, true}) {
        SCOPED_TRACE(unpack_buffer);
        TextureData t;
        texture_make(t, TEXTURE_TYPE_2D, 8, 6, PIXEL_FORMAT_RGBA_U8);
        t.use_upload_buffer = unpack_buffer;
        // Sends the zeroed map first, so a texel outside the region must still read 0 after the
        // update.
        ASSERT_TRUE(renderer.texture_upload(nullptr, &t, 0));
        // The map changes everywhere; only rows 2-4, columns 3-4 are sent.
        uint8_t* p = t.get_pixmap_u8_ptr();
        for (uint64_t i = 0; i < 8 * 6 * 4; ++i) p[i] = byte_at(i);
        // The arguments are first row, first column, width and height: row 2, column 3, 2 wide and
        // 3 high. The inside test below spells out the same rectangle.
        ASSERT_TRUE(renderer.texture_2d_update(&t, 2, 3, 2, 3, true));
        std::vector<uint8_t> back(8 * 6 * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 3 && x < 5 && y >= 2 && y < 5;
                // Byte offset in a map 8 pixels wide with 4 bytes per pixel. Column 3 of row 2
                // lies at (2 * 8 + 3) * 4 = 76.
                const uint64_t at = (static_cast<uint64_t>(y) * 8 + x) * 4;
                EXPECT_EQ(back[at], inside ? p[at] : 0) << x << "," << y;
                EXPECT_EQ(back[at + 3], inside ? p[at + 3] : 0) << x << "," << y;
            }
        // GL_UNPACK_ROW_LENGTH tells GL how wide the source rows are when a region is cut from a
        // wider map. Left at a nonzero value, it would make later uploads step through their
        // pixels with the wrong stride.
        GLint row_length = -1;
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
        EXPECT_EQ(row_length, 0) << "the unpack state is put back";
        // Row 5 plus a height of 2 passes the 6 rows, and column 7 plus a width of 2 passes the 8
        // columns. The update must refuse this and not wrap or clip.
        EXPECT_FALSE(renderer.texture_2d_update(&t, 5, 7, 2, 2, true)) << "past the texture";

        // From memory the pixels are the region's own.
        const uint8_t own[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        // Here the source is just 2 pixels wide, so its second row begins at byte 8 and not at the
        // texture's stride. It goes to row 0, column 6.
        ASSERT_TRUE(renderer.texture_2d_update_from_memory(&t, 0, 6, 2, 2, PIXEL_FORMAT_RGBA_U8, own));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        EXPECT_EQ(std::memcmp(back.data() + 6 * 4, own, 8), 0);
        // The second source row lands one texture row further down, at pixel 8 + 6. Landing right
        // behind the first one would mean the 2x2 block was read as a single line.
        EXPECT_EQ(std::memcmp(back.data() + (8 + 6) * 4, own + 8, 8), 0);
        renderer.texture_unload(&t);
        // Unloading frees the upload buffer along with the texture and clears its name. For the
        // run without a buffer this is 0 all along.
        EXPECT_EQ(t.upload_buffers[0], 0u);
    }
}

TEST_F(TexturesTest, ARegionFromAnotherPixelMapLeavesItsSourceAlone) {
    TextureData dst;
    texture_make(dst, TEXTURE_TYPE_2D, 8, 8, PIXEL_FORMAT_RGB_U8);
    ASSERT_TRUE(renderer.texture_upload(nullptr, &dst, 0));
    TextureData src;
    texture_make(src, TEXTURE_TYPE_2D, 3, 3, PIXEL_FORMAT_RGB_U8);
    std::memset(src.get_pixmap_u8_ptr(), 200, 27);
    // The source is 3x3 and the call asks for 4x4. The refusal must not resize, clear or refill
    // the source to make it fit, which the next three checks confirm down to its last byte.
    EXPECT_FALSE(renderer.texture_2d_update_region_from_pixmap(&dst, &src, 1, 1, 4, 4)) << "another size";
    ASSERT_NE(src.get_pixmap_u8_ptr(), nullptr);
    EXPECT_EQ(src.get_width(), 3u);
    EXPECT_EQ(src.get_pixmap_u8_ptr()[26], 200);
    // Column comes before row here, unlike in texture_2d_update: 5, 4 means column 5, row 4. The
    // reads below find 200 at pixel 4 * 8 + 5 and still 0 one pixel to its left.
    ASSERT_TRUE(renderer.texture_2d_update_region_from_pixmap(&dst, &src, 5, 4, 3, 3));
    std::vector<uint8_t> back(8 * 8 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back[(4 * 8 + 5) * 3], 200);
    EXPECT_EQ(back[(4 * 8 + 4) * 3], 0);
    renderer.texture_unload(&dst);
}

TEST_F(TexturesTest, ReadBackOfWidthThreeHasNoGapsAndRefusesASmallerMap) {
    TextureData t;
    texture_make(t, TEXTURE_TYPE_2D, 3, 2, PIXEL_FORMAT_RGB_U8);
    for (uint64_t i = 0; i < 18; ++i) t.get_pixmap_u8_ptr()[i] = byte_at(i);
    ASSERT_TRUE(renderer.texture_upload(nullptr, &t, 0));
    // Keeps a copy before the map is cleared, so equal pixels afterwards can only have come back
    // from GL.
    std::vector<uint8_t> sent(t.get_pixmap_u8_ptr(), t.get_pixmap_u8_ptr() + 18);
    std::memset(t.get_pixmap_u8_ptr(), 0, 18);
    // No pack alignment is set by this test, so the renderer has to take care of it. Rows of 9
    // bytes padded to 12 would put gaps in the map and write 21 bytes into its 18.
    ASSERT_TRUE(renderer.texture_2d_update_pixmap_rgb_u8(&t));
    EXPECT_EQ(std::memcmp(t.get_pixmap_u8_ptr(), sent.data(), 18), 0);

    // A record whose map shrank behind the GL texture is not written past its end.
    TextureData small;
    texture_make(small, TEXTURE_TYPE_2D, 2, 2, PIXEL_FORMAT_RGB_U8);
    // Lends the 3x2 texture to a record whose own map is 2x2. GL would return 18 bytes where the
    // map holds 12, so the read must be refused beforehand.
    small.set_opengl_texture_id(t.get_opengl_texture_id());
    small.set_loaded_in_gpu_memory_state(true);
    LogCapture log;
    EXPECT_FALSE(renderer.texture_2d_update_pixmap_rgb_u8(&small));
    // Hands the name back: t still owns the texture and deletes it in the unload that follows.
    small.set_opengl_texture_id(0);
    renderer.texture_unload(&t);
}

TEST_F(TexturesTest, ArrayLayersAndCubeFacesHoldTheirColours) {
    TextureData array;
    array.texture_type = TEXTURE_TYPE_2D_ARRAY;
    array.gen_mipmaps = false;
    // The record's own image states the size and format, while the pixels that reach the texture
    // are those of the layers.
    ASSERT_TRUE(array.image.create(4, 4, 1, PIXEL_FORMAT_RGBA_U8, true, true));
    ASSERT_TRUE(array.layers.allocate(3));
    for (uint64_t l = 0; l < 3; ++l) {
        ASSERT_TRUE(array.layers.get(l)->create(4, 4, 1, PIXEL_FORMAT_RGBA_U8, true, true));
        // Each layer has 4 * 4 * 4 = 64 bytes, filled with 50, 110 or 170, so a mixed-up layer
        // order shows.
        std::memset(array.layers.get(l)->get_u8_ptr(), static_cast<int>(50 + l * 60), 64);
    }
    ASSERT_TRUE(renderer.texture_upload(nullptr, &array, 0));
    EXPECT_EQ(level_parameter(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_DEPTH), 3);
    std::vector<uint8_t> back(4 * 4 * 4 * 3);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    // Layers follow each other without a gap. Byte 5 of a layer is the green channel of its second
    // pixel.
    for (uint64_t l = 0; l < 3; ++l) EXPECT_EQ(back[l * 64 + 5], 50 + l * 60) << "layer " << l;
    renderer.texture_unload(&array);
}

// An upload of a loaded texture sends its pixels again, into the GL name it
// has: a texture whose pixels changed after its first upload shows the new ones.
TEST_F(TexturesTest, UploadingALoadedTextureAgainSendsItsNewPixelsIntoTheSameName) {
    struct Case {
        TEXTURE_TYPE type;
        GLenum target;
        // For the cube this covers one face, since glGetTexImage reads a single face at a time.
        uint64_t bytes; // of the whole texture, RGBA
    };
    const Case cases[] = {
        {TEXTURE_TYPE_1D, GL_TEXTURE_1D, 4 * 4},
        {TEXTURE_TYPE_2D, GL_TEXTURE_2D, 4 * 2 * 4},
        {TEXTURE_TYPE_CUBEMAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 4 * 4 * 4}, // the first face
        {TEXTURE_TYPE_2D_ARRAY, GL_TEXTURE_2D_ARRAY, 4 * 4 * 4 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        TextureData t;
        // Collects a pointer to each block of pixels, so one loop can refill all the texture
        // types. The pointers must outlive the first upload, which therefore may not free or move
        // the images.
        std::vector<uint8_t*> stores;
        if (c.type == TEXTURE_TYPE_CUBEMAP) {
            t.texture_type = c.type;
            for (int face = 0; face < 6; ++face) {
                ASSERT_TRUE(t.cubemap_faces[face].image.create(4, 4, 1, PIXEL_FORMAT_RGBA_U8, true, true));
                stores.push_back(t.cubemap_faces[face].image.get_u8_ptr());
            }
        } else if (c.type == TEXTURE_TYPE_2D_ARRAY) {
            texture_make(t, c.type, 4, 4, PIXEL_FORMAT_RGBA_U8);
            ASSERT_TRUE(t.layers.allocate(2));
            for (uint64_t l = 0; l < 2; ++l) {
                ASSERT_TRUE(t.layers.get(l)->create(4, 4, 1, PIXEL_FORMAT_RGBA_U8, true, true));
                stores.push_back(t.layers.get(l)->get_u8_ptr());
            }
        } else {
            texture_make(t, c.type, 4, c.type == TEXTURE_TYPE_1D ? 1 : 2, PIXEL_FORMAT_RGBA_U8);
            stores.push_back(t.get_pixmap_u8_ptr());
        }
        // The array's 128 bytes are split over two layers of 64. For the other types the size in
        // the table is already that of one block.
        const uint64_t store_bytes = c.type == TEXTURE_TYPE_2D_ARRAY ? c.bytes / 2 : c.bytes;
        for (uint8_t* store : stores)
            std::memset(store, 40, store_bytes);
        ASSERT_TRUE(renderer.texture_upload(nullptr, &t, 0));
        const unsigned name = t.get_opengl_texture_id();
        ASSERT_NE(name, 0u);

        for (uint8_t* store : stores)
            std::memset(store, 200, store_bytes);
        // Writing through the raw pointers cannot raise this flag, so it is set by hand. The
        // upload that sends the pixels clears it again.
        t.pixels_changed = true;
        ASSERT_TRUE(renderer.texture_upload(nullptr, &t, 0));
        // A new name would leave code that had kept the old one pointing at stale pixels, and
        // would leak the first texture.
        EXPECT_EQ(t.get_opengl_texture_id(), name) << "no second name";
        EXPECT_FALSE(t.pixels_changed);
        std::vector<uint8_t> back(c.bytes, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(c.target, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        EXPECT_EQ(back.front(), 200);
        // The last byte lies in the second layer for the array, so sending just the first layer
        // again would fail here.
        EXPECT_EQ(back.back(), 200);
        renderer.texture_unload(&t);
    }
}

// A texture that shows a render target's colour is that target's: uploading
// it must not overwrite the target's pixels.
TEST_F(TexturesTest, UploadingATextureShownFromARenderTargetLeavesTheTargetsPixels) {
    // A plain GL texture plays the render target's colour. It is made by hand, without the
    // renderer, and holds four red pixels.
    GLuint colour = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    const std::vector<uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    TextureData t;
    // The record's own map is zeroed, so an upload that ignored the borrowing would turn the red
    // pixels to transparent black.
    texture_make(t, TEXTURE_TYPE_2D, 2, 2, PIXEL_FORMAT_RGBA_U8);
    t.set_opengl_texture_id(colour);
    t.set_loaded_in_gpu_memory_state(true);
    // Marks the name as someone else's. It is set after the name and the loaded state, and has to
    // be in place before the upload.
    t.borrows_gpu_texture = true;
    ASSERT_TRUE(renderer.texture_upload(nullptr, &t, 0));
    EXPECT_EQ(t.get_opengl_texture_id(), colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    std::vector<uint8_t> back(16, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, red);
    // The test deletes the texture it made. The record is not unloaded, because the name is not
    // its own.
    glDeleteTextures(1, &colour);
}

TEST_F(TexturesTest, TheUnitRecordFollowsGl) {
    TextureData t;
    texture_make(t, TEXTURE_TYPE_2D, 2, 2, PIXEL_FORMAT_RGBA_U8);
    ASSERT_TRUE(renderer.texture_upload(nullptr, &t, 3));
    const uint64_t units = renderer.state_cache.num_texture_units();
    ASSERT_GT(units, 4u);
    // Asks GL itself and so switches its active unit behind the renderer's back. The renderer's
    // record does not learn of that switch.
    const auto bound_on = [](uint64_t unit, GLenum binding) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        GLint name = 0;
        glGetIntegerv(binding, &name);
        return name;
    };
    // The record and GL are compared separately: a record that ran ahead of GL would make the
    // renderer skip binds it still needs.
    EXPECT_EQ(renderer.state_cache.bound_texture(3), static_cast<int32_t>(t.get_opengl_texture_id()));
    EXPECT_EQ(bound_on(3, GL_TEXTURE_BINDING_2D), static_cast<GLint>(t.get_opengl_texture_id()));
    ASSERT_TRUE(renderer.texture_bind(&t, 4));
    EXPECT_EQ(renderer.state_cache.active_texture_unit(), 4u);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0 + 4);
    // Units count from 0, so the count itself is the first invalid one.
    EXPECT_FALSE(renderer.texture_bind(&t, units)) << "unit past the count";
    EXPECT_FALSE(renderer.texture_bind_2d_id(0, 1));
    // Uses an unused name, since the texture's own name is already a 2D one and GL refuses to bind
    // it to the cube target. In a compatibility context binding an unused name creates it.
    ASSERT_TRUE(renderer.texture_bind_cube_id(t.get_opengl_texture_id() + 100, 1));
    // Binding null has to clear the cube target as well. Unbinding just the 2D target would leave
    // the cube texture visible to shaders using this unit.
    ASSERT_TRUE(renderer.texture_bind(nullptr, 1));
    EXPECT_EQ(bound_on(1, GL_TEXTURE_BINDING_CUBE_MAP), 0);
    EXPECT_EQ(renderer.state_cache.bound_texture(1), 0);
    ASSERT_TRUE(renderer.texture_unbind_all());
    for (uint64_t u = 0; u < units; ++u) {
        EXPECT_EQ(renderer.state_cache.bound_texture(u), 0);
        EXPECT_EQ(bound_on(u, GL_TEXTURE_BINDING_2D), 0);
    }
    // This is the record's answer. GL itself still stands on the last unit visited by the loop
    // above.
    EXPECT_EQ(renderer.state_cache.active_texture_unit(), 0u);
    renderer.texture_unload(&t);
}

TEST_F(TexturesTest, SamplerModesAndAnisotropy) {
    TextureData t;
    texture_make(t, TEXTURE_TYPE_2D, 256, 128, PIXEL_FORMAT_RGBA_U8);
    t.gen_mipmaps = true;
    // -1 asks for the level count to be worked out from the size.
    t.mipmap_max_level = -1;
    ASSERT_TRUE(renderer.texture_upload(nullptr, &t, 0));
    // Reads the texture bound on the active unit, so it sees the effect of a setter only if t is
    // still bound there afterwards.
    const auto param = [](GLenum name) {
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
        return v;
    };
    // From 256 down to 1 there are 9 levels, numbered 0 to 8. A maximum of 9 is harmless, as GL
    // stops at the smallest level the size allows.
    EXPECT_EQ(param(GL_TEXTURE_MAX_LEVEL), 9);
    // The upload also writes the chosen mode into the record: with mipmaps made, the filter blends
    // between levels.
    EXPECT_EQ(t.filtering_mode, SAMPLER_FILTERING_MODE_TRILINEAR);
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    renderer.texture_set_filtering_mode(&t, SAMPLER_FILTERING_MODE_NEAREST);
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    const struct {
        SAMPLER_ADDRESSING_MODE mode;
        GLint wrap;
    } wraps[] = {{SAMPLER_ADDRESSING_MODE_REPEAT, GL_REPEAT},
                 {SAMPLER_ADDRESSING_MODE_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
                 {SAMPLER_ADDRESSING_MODE_MIRRORED_REPEAT, GL_MIRRORED_REPEAT},
                 {SAMPLER_ADDRESSING_MODE_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER}};
    for (const auto& w : wraps) {
        renderer.texture_set_addressing_mode(&t, w.mode);
        EXPECT_EQ(param(GL_TEXTURE_WRAP_S), w.wrap);
        // R plays no part in sampling a 2D texture, but the setter writes all directions without
        // looking at the type.
        EXPECT_EQ(param(GL_TEXTURE_WRAP_R), w.wrap);
    }
    const float max = renderer.get_max_texture_anisotropy();
    // With a maximum of 1 the clamped value would equal GL's starting value, and the test could
    // not tell whether anything was set.
    ASSERT_GE(max, 2.0f);
    GLfloat a = 0;
    // Too high is clamped and counts as success, while a value below 1 is refused, because GL
    // accepts no anisotropy under 1.
    EXPECT_TRUE(renderer.texture_set_anisotropy(&t, 1000.0f));
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &a);
    EXPECT_EQ(a, max);
    EXPECT_FALSE(renderer.texture_set_anisotropy(&t, 0.5f));
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &a);
    EXPECT_EQ(a, max) << "below 1 changes nothing";
    // The first level alone takes 131072 bytes. The smaller levels add to it, so the total has to
    // be greater.
    EXPECT_GT(renderer.texture_2d_get_gpu_memory_size(&t), 256u * 128u * 4u);
    renderer.texture_unload(&t);
}

TEST_F(TexturesTest, CompressionByNameAndGeneric) {
    struct Case {
        const char* name;
        // With this off, a named S3TC format is passed over and the generic compressed format is
        // requested instead.
        bool s3tc_state;
        GLint internal;
    };
    const Case cases[] = {
        {"RGBA_S3TC_DXT5", true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"RED_GREEN_RGTC2", true, GL_COMPRESSED_RG_RGTC2},
        {"RGBA_S3TC_DXT5", false, GL_COMPRESSED_RGBA},
        {"", true, GL_COMPRESSED_RGBA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureData t;
        // 8x8 is a whole number of the 4x4 blocks that these compressed formats are built from.
        texture_make(t, TEXTURE_TYPE_2D, 8, 8, PIXEL_FORMAT_RGBA_U8);
        t.set_compression_format(c.name);
        t.set_s3tc_compression_state(c.s3tc_state);
        t.set_gpu_compression_state(true);
        ASSERT_TRUE(renderer.texture_upload(nullptr, &t, 0));
        const GLint internal = level_parameter(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT);
        // For the generic format the driver chooses the real one, so its value cannot be
        // predicted. What can be checked is that the result is compressed.
        if (c.internal == GL_COMPRESSED_RGBA)
            EXPECT_EQ(level_parameter(GL_TEXTURE_2D, GL_TEXTURE_COMPRESSED), GL_TRUE);
        else
            EXPECT_EQ(internal, c.internal);
        renderer.texture_unload(&t);
    }
    // Creates a texture without a TextureData record. The caller gets the bare GL name and has to
    // give it back through texture_kill_id. For RGB pixels the compressed choice is DXT1.
    const unsigned bare = renderer.texture_2d_create_id(8, 8, PIXEL_FORMAT_RGB_U8, true, true, nullptr);
    ASSERT_NE(bare, 0u);
    EXPECT_EQ(level_parameter(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    EXPECT_TRUE(renderer.texture_kill_id(bare));
    const unsigned rect = renderer.texture_rect_create_id(5, 3, PIXEL_FORMAT_RGBA_U8, false, true, nullptr);
    ASSERT_NE(rect, 0u);
    // Rectangle textures keep their exact size, so the width of 5 is neither rounded nor padded.
    EXPECT_EQ(level_parameter(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WIDTH), 5);
    renderer.texture_kill_id(rect);
}

TEST_F(TexturesTest, SizesAboveTheLimitAreRefusedWithTheirLine) {
    TextureData t;
    t.texture_type = TEXTURE_TYPE_2D;
    // One pixel wider than the limit, but a single row of one-byte pixels, so the oversized image
    // costs little memory.
    ASSERT_TRUE(
        t.image.create(renderer.state_cache.max_texture_size() + 1, 1, 1, PIXEL_FORMAT_R_U8, false, false));
    LogCapture log;
    EXPECT_FALSE(renderer.texture_upload(nullptr, &t, 0));
    const int max = static_cast<int>(renderer.state_cache.max_texture_size());
    EXPECT_TRUE(log.contains("2D texture loading failed (texture size must be <= " + std::to_string(max) + "x" +
                             std::to_string(max) + ")"));
    EXPECT_FALSE(t.is_loaded_in_gpu_memory());
    // A zero side is refused with name 0, and the log line gives both sizes to show which one was
    // missing.
    EXPECT_EQ(renderer.texture_2d_create_id(0, 4, PIXEL_FORMAT_RGBA_U8, false, false, nullptr), 0u);
    EXPECT_TRUE(log.contains("gl_texture_2d_create - unable to load a 2D texture with no size (0x4)"));
}

TEST_F(TexturesTest, APngWrittenByImageMagickReadsBackAsImageMagickDecodesIt) {
    const std::filesystem::path dir = test::make_temp_dir("textures");
    test::Bytes pixels(13 * 7 * 4);
    // Raises each fourth byte, the alpha, to at least 128: byte 3 goes from 122 to 250. A fully
    // transparent pixel could lose its colour on the way through the PNG.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = byte_at(i) | ((i % 4 == 3) ? 0x80 : 0);
    const std::filesystem::path file = dir / "odd.png";
    ASSERT_TRUE(test::magick_write(pixels, 13, 7, file));
    test::Bytes reference;
    ASSERT_TRUE(test::magick_read(file, &reference));

    TextureMgr* mgr = TextureMgr::get();
    // Handed over to the manager by registration and not deleted by the test. The manager is
    // shared, so the codec is unregistered at the end to keep it from later tests.
    ImageCodecStb* stb = new ImageCodecStb();
    ASSERT_TRUE(mgr->register_image_codec_plugin(stb));
    // The loader uses the codec with this name, so it has to be chosen before the load.
    mgr->set_current_image_codec_name("stb");
    Texture texture;
    ASSERT_TRUE(texture._init(&renderer));
    ASSERT_TRUE(mgr->load_texture_2d_from_file(&texture, file.string().c_str(), false, PIXEL_FORMAT_RGBA_U8));
    TextureData* data = texture.get_data_ptr();
    ASSERT_NE(data, nullptr);
    data->gen_mipmaps = false;
    ASSERT_TRUE(renderer.texture_upload(nullptr, data, 0));
    std::vector<uint8_t> back(13 * 7 * 4);
    // A row of 13 RGBA pixels has 52 bytes, a multiple of 4, so the default pack alignment leaves
    // no gaps.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    // GL rows start at the bottom when the loader flips, at the top otherwise:
    // either way every row is ImageMagick's.
    bool same = std::memcmp(back.data(), reference.data(), back.size()) == 0;
    if (!same) {
        same = true;
        // Compares row y with row 6 - y, each 52 bytes long. All seven must match, so a picture
        // that is only partly flipped still fails.
        for (int y = 0; y < 7; ++y)
            same = same && std::memcmp(back.data() + y * 52, reference.data() + (6 - y) * 52, 52) == 0;
    }
    EXPECT_TRUE(same);
    renderer.texture_unload(data);
    texture._cleanup(&renderer);
    mgr->unregister_all_image_codec_plugins();
}

// --- core profile ---------------------------------------------------------------------------

class CoreTexturesTest : public test::CoreProfile<TexturesTest> {};

TEST_F(CoreTexturesTest, UnbindingSendsNoCompatibilityCalls) {
    TextureData t;
    texture_make(t, TEXTURE_TYPE_2D, 2, 2, PIXEL_FORMAT_RGBA_U8);
    ASSERT_TRUE(renderer.texture_upload(nullptr, &t, 2));
    GLint image_units = 0;
    glGetIntegerv(GL_MAX_IMAGE_UNITS, &image_units);
    // Switching texture targets on or off is an error in a core context, so unbinding has to
    // succeed by clearing the bindings alone.
    EXPECT_TRUE(renderer.texture_unbind_all());
    EXPECT_TRUE(renderer.texture_image_bind(&t, 0, DATA_ACCESS_TYPE_READ_WRITE));
    // Image units are counted apart from texture units and have their own limit. With 8 of them, 0
    // to 7 are valid and 8 must be refused.
    EXPECT_FALSE(renderer.texture_image_bind(&t, static_cast<uint64_t>(image_units), DATA_ACCESS_TYPE_READ_WRITE));
    // Enabling 2D texturing belongs to the fixed pipeline, which a core context does not have, so
    // the call reports failure.
    EXPECT_FALSE(renderer.texture_2d_set_state(true));
    renderer.texture_unload(&t);
}

} // namespace
} // namespace qvk
