// Texture and TextureData through the recording renderer: records and their
// users, CPU pixel operations, the upload state kept in the record and the
// renderer calls of upload, bind and update.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/recording_renderer.h"
#include "qvk/gpu/gpu_render_target.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_data.h"

using namespace qvk;

namespace {

// Fills the frame buffer read-back with a size and bytes the test chooses.
class FramebufferRenderer : public test::RecordingRenderer {
public:
    int width = 4, height = 2;
    // Lets a test report a byte count that disagrees with the frame's size. The default frame of 4
    // x 2 gives 4 x 2 x 4 = 32 bytes.
    unsigned bytes_reported = 0; // 0: width x height x 4
    unsigned read_pixels_get_buffer_size(unsigned* bytes, int* w, int* h) override {
        // The base version runs first, so whatever it puts in the three outputs is replaced by the
        // values chosen here.
        RecordingRenderer::read_pixels_get_buffer_size(bytes, w, h);
        *bytes = bytes_reported ? bytes_reported : static_cast<unsigned>(width * height * 4);
        *w = width;
        *h = height;
        return *bytes;
    }
    bool read_pixels_rgba_u8(void* dst) override {
        const bool ok = RecordingRenderer::read_pixels_rgba_u8(dst);
        // The pixels are written only when the base version answers true, so an answer of false
        // set by a test also leaves the destination untouched. The fill follows the frame's size,
        // not bytes_reported.
        if (ok) std::memset(dst, 7, static_cast<std::size_t>(width * height * 4));
        return ok;
    }
};

// A texture destroyed at the end of the test whatever it asserted.
struct Owned {
    Texture* t = new Texture();
    // Handed to release() when the test ends. Declare the renderer before the Owned, as the tests
    // here do: locals are destroyed in reverse order, so the renderer is then still alive when the
    // texture is released.
    test::RecordingRenderer* r = nullptr;
    ~Owned() {
        if (t) t->release(r);
    }
    Texture* operator->() const { return t; }
};

TEST(Texture, NewTextureIsA2dTextureNamedAfterItsIdWithChangedPixels) {
    Owned tex;
    EXPECT_EQ(tex->get_type(), TEXTURE_TYPE_2D);
    EXPECT_EQ(tex->get_filtering_mode(), SAMPLER_FILTERING_MODE_LINEAR);
    EXPECT_EQ(tex->get_addressing_mode(), SAMPLER_ADDRESSING_MODE_REPEAT);
    EXPECT_TRUE(tex->is_type_of(NODE_TYPE_TEXTURE));
    const std::string name = "texture_" + std::to_string(tex->get_id());
    EXPECT_STREQ(tex->get_name(), name.c_str());
    TextureData* data = tex->get_data_ptr();
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->get_texture_name(), name.c_str());
    EXPECT_EQ(data->get_texture_id(), tex->get_id());
    EXPECT_EQ(data->get_ref(), 1);
    // A new record starts out as changed, so tests that want to see an operation set this flag
    // must clear it first.
    EXPECT_TRUE(data->pixels_changed);
    EXPECT_FALSE(data->is_loaded_in_gpu_memory());
    EXPECT_EQ(data->mipmap_max_level, -1);
    EXPECT_EQ(tex->get_filename(), nullptr);

    // Renaming the texture must reach the record as well, which keeps a copy of the name.
    tex->set_name("bricks");
    EXPECT_STREQ(data->get_texture_name(), "bricks");
}

TEST(TextureData, MaxNumberOfMipmapsCountsHalvingsOfTheLargerSide) {
    struct Case {
        std::uint64_t w, h;
        int levels;
    } cases[] = {{4, 1, 3}, {1, 8, 4}, {0, 0, 0}, {1, 1, 1}, {1000, 3, 10}, {1024, 1024, 11}};
    // The count includes the full size and rounds halves down: 1000, 500, 250, 125, 62, 31, 15, 7,
    // 3, 1 gives 10 levels, whatever the smaller side is. An empty image has 0 levels, not 1.
    for (const Case& c : cases) {
        TextureData data;
        // The last argument is false, so no pixels are allocated: the count needs nothing but the
        // recorded size.
        data.image.create(c.w, c.h, 1, PIXEL_FORMAT_R_U8, false, false);
        EXPECT_EQ(data.get_max_number_of_mipmaps(), c.levels) << c.w << " x " << c.h;
    }
    // Layered: the first layer decides, not the (empty) main image.
    TextureData layered;
    ASSERT_TRUE(layered.layers.allocate(2));
    // 16, 8, 4, 2, 1 makes 5 levels. The width is read from this layer too.
    layered.layers.layers[0].create(16, 2, 1, PIXEL_FORMAT_R_U8, false, false);
    EXPECT_EQ(layered.get_max_number_of_mipmaps(), 5);
    EXPECT_EQ(layered.get_width(), 16u);
}

TEST(TextureData, TextsAreBoundedAndCompressionNameTurnsCompressionOn) {
    TextureData data;
    // 300 characters are more than the record holds, so the name is cut to the limit instead of
    // being refused.
    const std::string long_name(300, 'n');
    data.set_texture_name_and_id(long_name.c_str(), 42);
    EXPECT_EQ(std::strlen(data.get_texture_name()), TEXTURE_NAME_MAX_CHARS);
    // A null name leaves the old name in place, but the id given with it is still taken over.
    data.set_texture_name_and_id(nullptr, 43);
    EXPECT_EQ(data.get_texture_id(), 43);
    EXPECT_EQ(std::strlen(data.get_texture_name()), TEXTURE_NAME_MAX_CHARS);

    // Null is refused and must not turn compression on as a side effect.
    EXPECT_FALSE(data.set_compression_format(nullptr));
    EXPECT_FALSE(data.get_gpu_compression_state());
    EXPECT_TRUE(data.set_compression_format(std::string(40, 'c').c_str()));
    EXPECT_EQ(std::strlen(data.get_compression_format()), TEXTURE_COMPRESSION_FORMAT_MAX_CHARS);
    EXPECT_TRUE(data.get_gpu_compression_state());
    EXPECT_TRUE(data.set_compression_format(""));
    EXPECT_STREQ(data.get_compression_format(), "");

    data.set_texture_filename("a.png");
    data.set_texture_filename("");
    data.set_texture_filename(nullptr);
    EXPECT_STREQ(data.get_texture_filename(), "a.png");
    // The count stops at zero: a second dec_ref with no user left still answers 0 and does not go
    // negative.
    EXPECT_EQ(data.dec_ref(), 0);
    EXPECT_EQ(data.dec_ref(), 0);
}

TEST(Texture, CreateOperationsSetTypeSizeAndZeroedPixels) {
    struct Case {
        const char* what;
        TEXTURE_TYPE type;
        std::uint64_t w, h, depth_or_layers;
    } cases[] = {{"1d", TEXTURE_TYPE_1D, 8, 1, 1},
                 {"2d", TEXTURE_TYPE_2D, 4, 3, 1},
                 {"rect", TEXTURE_TYPE_2D_RECTANGLE, 5, 2, 1},
                 {"cube", TEXTURE_TYPE_CUBEMAP, 4, 4, 1},
                 {"array", TEXTURE_TYPE_2D_ARRAY, 3, 2, 4}};
    for (const Case& c : cases) {
        Owned tex;
        // New textures already carry the flag, so without this reset the check for it after the
        // create call would prove nothing.
        tex->get_data_ptr()->pixels_changed = false;
        bool ok = false;
        switch (c.type) {
        case TEXTURE_TYPE_1D:
            ok = tex->create_1d(c.w, PIXEL_FORMAT_RGBA_U8, true);
            break;
        case TEXTURE_TYPE_2D:
            ok = tex->create_2d(c.w, c.h, PIXEL_FORMAT_RGBA_U8, true);
            break;
        case TEXTURE_TYPE_2D_RECTANGLE:
            ok = tex->create_2d_rectangle(c.w, c.h, PIXEL_FORMAT_RGBA_U8, true);
            break;
        case TEXTURE_TYPE_CUBEMAP:
            ok = tex->create_cubemap(c.w, PIXEL_FORMAT_RGBA_U8, true);
            break;
        default:
            ok = tex->create_2d_array(c.w, c.h, c.depth_or_layers, PIXEL_FORMAT_RGBA_U8, true);
            break;
        }
        ASSERT_TRUE(ok) << c.what;
        EXPECT_EQ(tex->get_type(), c.type) << c.what;
        EXPECT_TRUE(tex->get_data_ptr()->pixels_changed) << c.what;
        EXPECT_EQ(tex->get_pixel_format(), PIXEL_FORMAT_RGBA_U8) << c.what;
        // The pixels live in a different place for each kind: a cubemap face, a layer, or the main
        // image. For the array the last layer is taken, index 3 of 4, so a creation that stopped
        // early would show.
        const Image* img =
            c.type == TEXTURE_TYPE_CUBEMAP    ? tex->get_cubemap_image_ptr(CUBEMAP_FACE_NEGATIVE_Z)
            : c.type == TEXTURE_TYPE_2D_ARRAY ? tex->get_data_ptr()->layers.get(c.depth_or_layers - 1)
                                              : tex->get_image_ptr();
        ASSERT_NE(img, nullptr) << c.what;
        EXPECT_EQ(img->width, c.w) << c.what;
        EXPECT_EQ(img->height, c.h) << c.what;
        // RGBA_U8 takes 4 bytes per texel, so the 5 x 2 rectangle compares 40 bytes.
        std::vector<std::uint8_t> zeros(c.w * c.h * 4, 0);
        EXPECT_EQ(std::memcmp(img->get_u8_ptr(), zeros.data(), zeros.size()), 0) << c.what;
    }
}

TEST(Texture, CreateRefusesEmptyAndHugeSizesAndKeepsTheType) {
    Owned tex;
    // Gives the texture a known state that the refused calls below must leave alone.
    ASSERT_TRUE(tex->create_1d(4, PIXEL_FORMAT_R_U8, true));
    // 2^40 x 2^40 is 2^80, which wraps to 0 in 64 bits, so a byte count multiplied without a check
    // would look tiny and pass.
    const std::uint64_t huge = std::uint64_t(1) << 40;
    EXPECT_FALSE(tex->create_2d(0, 4, PIXEL_FORMAT_RGB_U8, true));
    EXPECT_FALSE(tex->create_2d(huge, huge, PIXEL_FORMAT_RGB_U8, true));
    // 2^40 x 2 texels of 16 bytes is 2^45 bytes, which fits in 64 bits, and no allocation is asked
    // for. The size is refused all the same, so the limit is not just an overflow check.
    EXPECT_FALSE(tex->create_2d_rectangle(huge, 2, PIXEL_FORMAT_RGBA_F32, false));
    EXPECT_FALSE(tex->create_cubemap(0, PIXEL_FORMAT_RGB_U8, true));
    EXPECT_FALSE(tex->create_cubemap(huge, PIXEL_FORMAT_RGB_U8, true));
    EXPECT_FALSE(tex->create_2d_array(4, 4, 0, PIXEL_FORMAT_RGB_U8, true));
    EXPECT_FALSE(tex->create_2d_array(4, 4, huge, PIXEL_FORMAT_RGB_U8, true));
    // One byte per layer and no allocation: here the number of layers alone is the reason for the
    // refusal.
    EXPECT_FALSE(tex->create_2d_array(1, 1, TEXTURE_MAX_LAYERS + 1, PIXEL_FORMAT_R_U8, false));
    EXPECT_EQ(tex->get_type(), TEXTURE_TYPE_1D);
    EXPECT_EQ(tex->get_width(), 4u);
}

TEST(Texture, CreateFailuresOfFacesAndLayersAnswerFalse) {
    Owned tex;
    // A format Image cannot allocate makes every face and layer fail.
    EXPECT_FALSE(tex->create_cubemap(4, PIXEL_FORMAT_RGB_F16, true));
    EXPECT_FALSE(tex->create_2d_array(4, 4, 3, PIXEL_FORMAT_RGB_F16, true));
    // The type may change only after the layers exist; otherwise the texture would claim to be an
    // array without having any.
    EXPECT_NE(tex->get_type(), TEXTURE_TYPE_2D_ARRAY);
    // Without allocation only the size and format are recorded.
    EXPECT_TRUE(tex->create_2d(6, 5, PIXEL_FORMAT_RGB_F16, false));
    EXPECT_EQ(tex->get_width(), 6u);
    EXPECT_EQ(tex->get_pixmap_u8_ptr(), nullptr);
}

TEST(Texture, UpdatePixelFormatReportsAFailedConversion) {
    Owned tex;
    ASSERT_TRUE(tex->create_cubemap(2, PIXEL_FORMAT_RGB_U8, true));
    EXPECT_TRUE(tex->update_pixel_format(PIXEL_FORMAT_RGBA_F32));
    EXPECT_EQ(tex->get_pixel_format(), PIXEL_FORMAT_RGBA_F32);
    // Cleared so that the failed conversion below can be seen to leave it alone: pixels that were
    // not converted give nothing new to send.
    tex->get_data_ptr()->pixels_changed = false;
    EXPECT_FALSE(tex->update_pixel_format(PIXEL_FORMAT_100));
    EXPECT_FALSE(tex->get_data_ptr()->pixels_changed);
}

TEST(Texture, TexelsRoundTripAndOutOfRangeAccessFails) {
    Owned tex;
    ASSERT_TRUE(tex->create_2d(3, 2, PIXEL_FORMAT_RGBA_U8, true));
    // Texels of an 8-bit format are set in the range 0 to 255 but read back as 0 to 1, so 51
    // returns as 51 / 255 = 0.2.
    EXPECT_TRUE(tex->set_texel_2d(2, 1, vec4(255, 0, 51, 255)));
    float out[4] = {};
    ASSERT_TRUE(tex->get_texel_2d_v2(2, 1, out));
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[2], 0.2f);
    // The one-dimensional index runs through the rows: y x width + x = 1 x 3 + 2 = 5 is the texel
    // set above. The image has 3 x 2 = 6 texels, so index 6 is the first one outside.
    ASSERT_TRUE(tex->get_texel_1d(5, out));
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FALSE(tex->get_texel_2d_v2(3, 1, out));
    EXPECT_FALSE(tex->get_texel_1d(6, out));
    EXPECT_FALSE(tex->get_texel_1d(0, nullptr));

    // Creating again on the same texture replaces the 2D image with layers.
    ASSERT_TRUE(tex->create_2d_array(2, 2, 2, PIXEL_FORMAT_R_F32, true));
    float v[4] = {0.5f, 0, 0, 1};
    // Unlike the 8-bit case, a float format stores the value as given: 0.5 in, 0.5 out.
    EXPECT_TRUE(tex->set_texel_2d_array_v2(1, 1, 1, v));
    ASSERT_TRUE(tex->get_texel_2d_array_v2(1, 1, 1, out));
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    // Width, height and layer count are all 2, so an index of 2 is the first one past the end in
    // each direction.
    EXPECT_FALSE(tex->set_texel_2d_array_v2(2, 0, 0, v));
    EXPECT_FALSE(tex->get_texel_2d_array_v1(2, 0, out));
    EXPECT_FALSE(tex->update_pixmap_r_f32_2d_array(2, v));
    EXPECT_EQ(tex->get_data_ptr()->get_layer_pixmap_ptr(2), nullptr);
    // Both accessors must lead to the same memory, as the layer's format is a float one.
    EXPECT_EQ(tex->get_data_ptr()->get_layer_pixmap_ptr(1), tex->get_data_ptr()->get_layer_pixmap_f32_ptr(1));
    // Faces are numbered 0 to 5; the casts build the values just outside at either end.
    EXPECT_EQ(tex->get_cubemap_image_ptr(static_cast<CUBEMAP_FACE>(6)), nullptr);
    EXPECT_FALSE(tex->load_cubemap_face_image(static_cast<CUBEMAP_FACE>(-1), tex->get_image_ptr()));
}

TEST(Texture, LoadFromImageCopiesThePixels) {
    Image src;
    ASSERT_TRUE(src.create(2, 2, 1, PIXEL_FORMAT_RGB_U8, false, true));
    // 2 x 2 texels of 3 bytes are 12 bytes, holding 0, 10, ... 110, so each byte can be told from
    // the others.
    for (int i = 0; i < 12; ++i)
        src.pixels_u8[i] = static_cast<std::uint8_t>(i * 10);
    Owned tex;
    ASSERT_TRUE(tex->load_from_image(&src));
    // Changing the source after loading shows that the texture has its own copy: its first byte is
    // still 0.
    src.pixels_u8[0] = 99;
    EXPECT_NE(tex->get_pixmap_u8_ptr(), src.pixels_u8);
    EXPECT_EQ(tex->get_pixmap_u8_ptr()[0], 0);
    EXPECT_EQ(tex->get_pixmap_u8_ptr()[11], 110);
    EXPECT_FALSE(tex->load_from_image(nullptr));
}

TEST(Texture, BindBindsThenSendsChangedPixelsOnlyOnce) {
    test::RecordingRenderer r;
    Owned tex;
    tex.r = &r;
    ASSERT_TRUE(tex->create_2d(8, 4, PIXEL_FORMAT_RGBA_U8, true));
    EXPECT_TRUE(tex->bind(&r, 2));
    // The comparison covers the order as well as the names: the texture is bound first and its
    // pixels are sent second.
    EXPECT_EQ(r.names("texture_"), (std::vector<std::string>{"texture_bind", "texture_2d_update"}));
    const test::RecordedCall* bind = r.find("texture_bind");
    EXPECT_EQ(bind->ptr(0), tex->get_data_ptr());
    EXPECT_EQ(bind->integer(1), 2);
    const test::RecordedCall* update = r.find("texture_2d_update");
    // Width and height differ on purpose, so swapped arguments would be noticed.
    EXPECT_EQ(update->integer(3), 8);
    EXPECT_EQ(update->integer(4), 4);
    EXPECT_TRUE(update->flag(5));
    EXPECT_FALSE(tex->get_data_ptr()->pixels_changed);

    // Emptying the record lets the next list show the second bind alone, which has no changed
    // pixels left to send.
    r.clear_calls();
    EXPECT_TRUE(tex->bind(&r, 2));
    EXPECT_EQ(r.names("texture_"), (std::vector<std::string>{"texture_bind"}));
    EXPECT_FALSE(tex->bind(nullptr, 0));
}

TEST(Texture, FailedGpuUpdateKeepsPixelsChangedForTheNextBind) {
    test::RecordingRenderer r;
    Owned tex;
    tex.r = &r;
    ASSERT_TRUE(tex->create_1d(16, PIXEL_FORMAT_RGBA_U8, true));
    // The flag may be cleared only after the renderer has accepted the pixels. If a refused update
    // cleared it, the next bind would skip them and the GPU would keep old contents.
    r.set_answer("texture_1d_update", false);
    EXPECT_FALSE(tex->bind(&r, 0));
    EXPECT_TRUE(tex->get_data_ptr()->pixels_changed);
    r.clear_answer("texture_1d_update");
    EXPECT_TRUE(tex->bind(&r, 0));
    // A refused call is recorded too, so the count covers the failed attempt and the retry.
    EXPECT_EQ(r.count("texture_1d_update"), 2u);
    EXPECT_FALSE(tex->get_data_ptr()->pixels_changed);

    // No pixels are waiting at this point, so the false answer can only come from the bind itself.
    r.set_answer("texture_bind", false);
    EXPECT_FALSE(tex->bind(&r, 0));
}

TEST(Texture, GpuMemoryUpdatePerType) {
    struct Case {
        TEXTURE_TYPE type;
        const char* op; // null: no update path
    } cases[] = {{TEXTURE_TYPE_2D, "texture_2d_update"},
                 {TEXTURE_TYPE_1D, "texture_1d_update"},
                 {TEXTURE_TYPE_CUBEMAP, "texture_cube_update"},
                 {TEXTURE_TYPE_2D_RECTANGLE, nullptr},
                 {TEXTURE_TYPE_2D_ARRAY, nullptr}};
    for (const Case& c : cases) {
        test::RecordingRenderer r;
        Owned tex;
        // The type is written straight into the record without creating an image, so the type
        // alone decides which renderer call is made.
        tex->get_data_ptr()->texture_type = c.type;
        tex->get_data_ptr()->pixels_changed = true;
        EXPECT_EQ(tex->gpu_memory_update(&r), c.op != nullptr) << c.type;
        // Without an update path nothing could ever send them: the flag goes.
        EXPECT_FALSE(tex->get_data_ptr()->pixels_changed) << c.type;
        EXPECT_EQ(r.names("texture_").size(), c.op ? 1u : 0u) << c.type;
        if (c.op) {
            EXPECT_EQ(r.calls().back().name, c.op);
        }
    }
}

TEST(Texture, ReloadRequestRecreatesOnTheBoundUnitOnly) {
    test::RecordingRenderer r;
    Owned tex;
    tex.r = &r;
    ASSERT_TRUE(tex->create_2d(2, 2, PIXEL_FORMAT_RGB_U8, true));
    // With no changed pixels, bind has no update to send and the list below shows just the calls
    // of the reload.
    tex->get_data_ptr()->pixels_changed = false;
    tex->get_data_ptr()->reload_requested = true;

    // A failed upload must leave the request standing, so that the next bind tries again.
    r.set_answer("texture_upload", false);
    EXPECT_FALSE(tex->bind(&r, 3));
    EXPECT_TRUE(tex->get_data_ptr()->reload_requested);

    r.clear_answer("texture_upload");
    r.clear_calls();
    // The old GPU texture is removed before the new one is made, and the bind comes last because
    // it needs the new one.
    EXPECT_TRUE(tex->bind(&r, 3));
    EXPECT_EQ(r.names("texture_"),
              (std::vector<std::string>{"texture_unload", "texture_upload", "texture_bind"}));
    const test::RecordedCall* upload = r.find("texture_upload");
    EXPECT_EQ(upload->ptr(0), nullptr);
    EXPECT_EQ(upload->ptr(1), tex->get_data_ptr());
    EXPECT_EQ(upload->integer(2), 3); // unit 0 keeps what the caller bound there
    EXPECT_FALSE(tex->get_data_ptr()->reload_requested);
}

TEST(Texture, UploadUsesTheSecondFormForTheThirdApiKind) {
    test::RecordingRenderer r;
    Owned tex;
    EXPECT_TRUE(tex->upload(&r, 1, true));
    // Under the renderer's default API kind the first form is used.
    EXPECT_EQ(r.count("texture_upload"), 1u);
    // From here on the same call must go to texture_upload_v2, with the unit and the flag passed
    // through unchanged.
    r.set_api_type(QVK_API3D_OTHER);
    EXPECT_TRUE(tex->upload(&r, 5, true));
    const test::RecordedCall* v2 = r.find("texture_upload_v2");
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->integer(2), 5);
    EXPECT_TRUE(v2->flag(3));
    r.set_answer("texture_upload_v2", false);
    EXPECT_FALSE(tex->upload(&r, 0, false));
    EXPECT_FALSE(tex->upload(nullptr, 0, false));
}

TEST(Texture, FlipWithFalseMarkLeavesNothingToSend) {
    test::RecordingRenderer r;
    Owned tex;
    tex.r = &r;
    ASSERT_TRUE(tex->create_2d(1, 2, PIXEL_FORMAT_R_U8, true));
    // An R_U8 texel keeps just the first component. In a picture 1 wide and 2 high it lands in
    // byte 0, and the flip moves it to byte 1.
    ASSERT_TRUE(tex->set_texel_2d(0, 0, vec4(200, 0, 0, 0)));
    EXPECT_TRUE(tex->get_data_ptr()->pixels_changed);
    // Passing false clears the flag instead of leaving it as it was: set_texel_2d had raised it,
    // yet afterwards the bind sends neither the flip nor the earlier texel.
    ASSERT_TRUE(tex->flip_vertical(false));
    EXPECT_EQ(tex->get_pixmap_u8_ptr()[1], 200);
    EXPECT_FALSE(tex->get_data_ptr()->pixels_changed);
    EXPECT_TRUE(tex->bind(&r, 0));
    EXPECT_EQ(r.count("texture_2d_update"), 0u);
}

TEST(Texture, SharedRecordIsUnloadedAndFreedByItsLastUserOnly) {
    test::RecordingRenderer r;
    // Plain pointers instead of Owned, because the test releases each texture itself and looks at
    // the shared record in between.
    auto* a = new Texture();
    auto* b = new Texture();
    ASSERT_TRUE(a->create_2d(2, 2, PIXEL_FORMAT_RGBA_U8, true));
    // b gives up its own record in favour of a's, which raises the count of a's record from 1 to
    // 2.
    ASSERT_TRUE(b->share_texture_data(&r, a));
    TextureData* shared = a->get_data_ptr();
    EXPECT_EQ(b->get_data_ptr(), shared);
    EXPECT_EQ(shared->get_ref(), 2);
    // b's own record had no other user.
    EXPECT_EQ(r.count("texture_unload"), 1u);
    r.clear_calls();

    // The first release only lowers the count from 2 to 1: the GPU texture and the pixels must
    // stay, since b still uses them.
    a->release(&r);
    EXPECT_EQ(r.count("texture_unload"), 0u);
    EXPECT_EQ(shared->get_ref(), 1);
    EXPECT_NE(b->get_pixmap_u8_ptr(), nullptr);

    b->release(&r);
    ASSERT_EQ(r.count("texture_unload"), 1u);
    // The record has lost its last user by now, so its address is compared but no longer followed.
    EXPECT_EQ(r.find("texture_unload")->ptr(0), shared);
}

TEST(Texture, HandingATextureItsOwnRecordKeepsIt) {
    Owned tex;
    TextureData* data = tex->get_data_ptr();
    ASSERT_TRUE(tex->create_2d(2, 2, PIXEL_FORMAT_RGB_U8, true));
    // Dropping the old record before taking the new one would bring the count from 1 to 0 and free
    // the very record being handed in. The count must still be 1 and the size intact afterwards.
    EXPECT_TRUE(tex->_set_texture_data(nullptr, data));
    EXPECT_EQ(tex->get_data_ptr(), data);
    EXPECT_EQ(data->get_ref(), 1);
    EXPECT_EQ(tex->get_width(), 2u);
    EXPECT_FALSE(tex->_set_texture_data(nullptr, nullptr));
    EXPECT_FALSE(tex->share_texture_data(nullptr, nullptr));

    // A texture can be left without a record. Its operations then answer null or false until
    // init_texture_data gives it a new one with a count of 1.
    EXPECT_TRUE(tex->cleanup_texture_data(nullptr));
    EXPECT_EQ(tex->get_data_ptr(), nullptr);
    EXPECT_EQ(tex->get_filename(), nullptr);
    EXPECT_FALSE(tex->create_2d(2, 2, PIXEL_FORMAT_RGB_U8, true));
    EXPECT_TRUE(tex->init_texture_data(nullptr));
    EXPECT_EQ(tex->get_data_ptr()->get_ref(), 1);
}

TEST(Texture, RenderTargetViewShowsTheTargetsTextureWithoutOwningIt) {
    test::RecordingRenderer r;
    GpuRenderTarget target;
    target.width = 64;
    target.height = 32;
    target.pixel_format = PIXEL_FORMAT_RGBA_U8;
    target.gl.color_textures[1] = 77;
    target.gl.depth_texture = 78;

    // Not an Owned: the release has to happen before the last check, which looks at what it did.
    auto* tex = new Texture();
    // The texture first gets pixels of its own, so the view can be seen to drop them and to take
    // the target's size instead of 4 x 4.
    ASSERT_TRUE(tex->create_2d(4, 4, PIXEL_FORMAT_RGB_U8, true));
    ASSERT_TRUE(tex->init_color_texture_from_render_target(&target, 1));
    EXPECT_EQ(tex->get_data_ptr()->gl_texture_id, 77u);
    EXPECT_EQ(tex->get_width(), 64u);
    EXPECT_EQ(tex->get_height(), 32u);
    EXPECT_EQ(tex->get_pixmap_u8_ptr(), nullptr);
    EXPECT_TRUE(tex->is_loaded_in_gpu_memory());
    EXPECT_FALSE(tex->get_data_ptr()->pixels_changed);
    // Index 8 still answers true but leaves the id at 0, which in OpenGL names no texture.
    ASSERT_TRUE(tex->init_color_texture_from_render_target(&target, 8));
    EXPECT_EQ(tex->get_data_ptr()->gl_texture_id, 0u);
    ASSERT_TRUE(tex->init_depth_texture_from_render_target(&target));
    EXPECT_EQ(tex->get_data_ptr()->gl_texture_id, 78u);
    EXPECT_FALSE(tex->init_color_texture_from_render_target(nullptr, 0));
    tex->release(&r);
    // Deleting it would pull the texture from under the render target.
    EXPECT_EQ(r.count("texture_unload"), 0u);
}

TEST(Texture, ReadBackReportsTheRenderersAnswer) {
    FramebufferRenderer r;
    Owned tex;
    ASSERT_TRUE(tex->update_pixmap_rgba_u8_from_framebuffer(&r));
    EXPECT_EQ(tex->get_width(), 4u);
    EXPECT_EQ(tex->get_pixel_format(), PIXEL_FORMAT_RGBA_U8);
    // 4 x 2 texels of 4 bytes fill indices 0 to 31, so this is the last byte the renderer wrote.
    EXPECT_EQ(tex->get_pixmap_u8_ptr()[31], 7);

    r.set_answer("read_pixels_rgba_u8", false);
    EXPECT_FALSE(tex->update_pixmap_rgba_u8_from_framebuffer(&r));
    r.clear_answer("read_pixels_rgba_u8");
    // A renderer that would write more than the image holds is refused.
    r.bytes_reported = 4 * 2 * 4 + 1;
    // The image holds 32 bytes and the renderer announces 33; the mismatch must be found before it
    // gets to write.
    EXPECT_FALSE(tex->update_pixmap_rgba_u8_from_framebuffer(&r));

    GpuRenderTarget target;
    target.width = 3;
    target.height = 3;
    target.pixel_format = PIXEL_FORMAT_RGB_U8;
    // The read must match the target's format: this RGB target is refused by the RGBA version and
    // accepted by the RGB one.
    EXPECT_FALSE(tex->update_pixmap_rgba_u8_from_render_target(&r, &target, 0));
    EXPECT_TRUE(tex->update_pixmap_rgb_u8_from_render_target(&r, &target, 0));
    EXPECT_EQ(tex->get_width(), 3u);
    EXPECT_EQ(tex->get_pixel_format(), PIXEL_FORMAT_RGB_U8);
    r.set_answer("gpu_render_target_read_color_rgb_u8", false);
    EXPECT_FALSE(tex->update_pixmap_rgb_u8_from_render_target(&r, &target, 0));

    target.pixel_format = PIXEL_FORMAT_100;
    std::vector<unsigned char> buffer(3 * 3 * 4);
    // No answer has been set for the buffer pointer yet, so there are no pixels to take and the
    // call fails.
    EXPECT_FALSE(tex->update_pixmap_rgba_u8_from_render_target_v2(&r, &target, 0));
    r.set_answer("gpu_render_target_get_color_buffer_ptr", static_cast<const void*>(buffer.data()));
    EXPECT_TRUE(tex->update_pixmap_rgba_u8_from_render_target_v2(&r, &target, 0));
    // This version does not copy: the image points straight into the renderer's buffer. The memory
    // still belongs to the vector, so the texture must not free it, and its pixels are valid only
    // as long as the vector is.
    EXPECT_EQ(tex->get_pixmap_u8_ptr(), buffer.data());
    EXPECT_EQ(tex->get_pixel_format(), PIXEL_FORMAT_RGBA_U8);
}

TEST(Texture, SettingsAreStoredAndAppliedWithARenderer) {
    test::RecordingRenderer r;
    Owned tex;
    // Without a renderer the setting is just stored; no call may be made.
    tex->set_filtering_mode(nullptr, SAMPLER_FILTERING_MODE_NEAREST);
    EXPECT_EQ(r.count("texture_set_filtering_mode"), 0u);
    EXPECT_EQ(tex->get_filtering_mode(), SAMPLER_FILTERING_MODE_NEAREST);
    tex->set_addressing_mode(&r, SAMPLER_ADDRESSING_MODE_CLAMP_TO_BORDER);
    tex->set_anisotropy(&r, 8.0f);
    EXPECT_EQ(r.find("texture_set_addressing_mode")->integer(1), SAMPLER_ADDRESSING_MODE_CLAMP_TO_BORDER);
    EXPECT_DOUBLE_EQ(r.find("texture_set_anisotropy")->real(1), 8.0);
    tex->image_bind(&r, 2, DATA_ACCESS_TYPE_READ_ONLY);
    tex->image_unbind(&r, 2);
    // Index 1 is the second recorded call, the one from image_unbind: unbinding is a bind with a
    // null record and write-only access.
    EXPECT_EQ(r.find("texture_image_bind", 1)->ptr(0), nullptr);
    EXPECT_EQ(r.find("texture_image_bind", 1)->integer(2), DATA_ACCESS_TYPE_WRITE_ONLY);
    EXPECT_TRUE(tex->unbind(&r, 4));
    // unbind works the same way, through texture_bind with a null record.
    EXPECT_EQ(r.last("texture_bind")->ptr(0), nullptr);
}

TEST(TextureData, CopyHoldsItsOwnPixelsAndDoesNotOwnTheGpuTexture) {
    TextureData original;
    ASSERT_TRUE(original.image.create(2, 1, 1, PIXEL_FORMAT_R_U8, true, true));
    original.image.pixels_u8[1] = 9;
    original.gl_texture_id = 5;
    original.handle = 123;
    // Raises the original's count, so the copy's 0 shows that users are not copied: nobody holds
    // the copy yet.
    original.inc_ref();
    ASSERT_TRUE(original.layers.allocate(2));
    TextureData copy(original);
    // Pixels and layers must be separate memory, or destroying both records would free the same
    // block twice.
    EXPECT_NE(copy.image.pixels_u8, original.image.pixels_u8);
    EXPECT_EQ(copy.image.pixels_u8[1], 9);
    EXPECT_EQ(copy.handle, 123u);
    EXPECT_EQ(copy.get_ref(), 0);
    EXPECT_NE(copy.getid(), original.getid());
    EXPECT_EQ(copy.get_num_layers(), 2u);
    EXPECT_NE(copy.layers.layers, original.layers.layers);
    // The copy carries the same GPU handle as the original, so it is marked as borrowing: deleting
    // the GPU texture stays with the original.
    EXPECT_TRUE(copy.borrows_gpu_texture);
}

} // namespace
