// Material texture loading: direct loads, and the deferred loading of names
// queued by model loaders, over PNG files that ImageMagick writes.
#include "qvk/scene/material.h"

#include "common/log_capture.h"
#include "common/reference_tools.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/recording_renderer.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/core/log_mgr.h"
#include "qvk/gpu/texture.h"
#include "qvk/gpu/texture_mgr.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using test::RecordingRenderer;

// Drives a Material through its texture loading paths: from a file, from memory, from queued names
// under a prefix, and from zip archives. The suite registers one image codec with the texture
// manager, and each test gets its own temporary folder, log capture and Material. A test writes
// small images, calls a loader, then checks the material's texture list, the calls recorded by
// RecordingRenderer and the captured log text. The texture manager outlives each test, so textures
// are counted relative to a number taken in SetUp and released in TearDown.
class MaterialLoading : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The load calls under test name no codec, so
    // one has to be registered before they decode anything.
    static void SetUpTestSuite() {
        codec_ = new ImageCodecStb();
        TextureMgr::get()->register_image_codec_plugin(codec_);
    }
    static void TearDownTestSuite() {
        // The manager's reference is the only one: unregistering destroys the codec.
        TextureMgr::get()->unregister_image_codec_plugin(codec_);
        // The object is gone by now, so the shared pointer must not keep its address.
        codec_ = nullptr;
    }

    // Runs before each test, after the fixture's members are built, so log_ and material_ already
    // exist here.
    void SetUp() override {
        dir_ = qvk::test::make_temp_dir("material");
        // The loader joins prefix and name as plain text, so the slash has to be part of the
        // prefix.
        prefix_ = dir_.string() + "/";
        // Baseline for new_textures(): textures that were in the manager earlier must not count
        // towards this test.
        textures_before_ = TextureMgr::get()->get_num_resources();
    }
    // The order matters: the material gives back its texture references first, then the manager
    // drops its own, and the files go last.
    void TearDown() override {
        material_->release(nullptr);
        // The textures the material loaded are the texture manager's to give up.
        TextureMgr::get()->release_all_textures(nullptr, nullptr);
        // With an error_code, a folder that cannot be removed is reported in ec instead of being
        // thrown, and the test result stays as it is.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A 2x2 PNG written by ImageMagick at prefix + name.
    std::string make_png(const std::string& name) {
        const fs::path file = dir_ / name;
        // The name may contain a folder, as in maps/b.png, and that folder has to exist before the
        // image is written.
        fs::create_directories(file.parent_path());
        // Raw RGB input: 2 * 2 pixels of 3 bytes make the 12 bytes, each pixel pure red.
        const test::Bytes red = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
        // A one-colour image could otherwise be stored with a palette; TrueColor asks for full
        // RGB. EXPECT is used because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(test::magick_write(red, 2, 2, file, test::FileKind::PNG, "-type TrueColor", "rgb"));
        return file.string();
    }
    // Binary mode keeps the bytes free of newline translation. A file that cannot be opened gives
    // an empty vector, not an error, so the caller has to check for that.
    std::vector<unsigned char> read_bytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        // istreambuf_iterator copies raw characters without skipping whitespace, and the
        // default-built {} is the end of the stream.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool logged(const std::string& part) const { return log_.contains(part); }
    // The subtraction is unsigned: if the manager ever held fewer textures than at SetUp, the
    // result would wrap to a huge number instead of going negative.
    std::uint64_t new_textures() const { return TextureMgr::get()->get_num_resources() - textures_before_; }

    // Static because the suite-level hooks run without a fixture object.
    static ImageCodecStb* codec_;
    fs::path dir_;
    std::string prefix_;
    // One capture spans the whole test. A test that repeats the same work has to clear it, or a
    // line from the earlier round would satisfy the later check.
    test::LogCapture log_;
    std::uint64_t textures_before_ = 0;
    // Given back by release() in TearDown, so a test must not release this one itself; tests that
    // need a material to die early make their own.
    Material* material_ = new Material();
};

ImageCodecStb* MaterialLoading::codec_ = nullptr;

// Loads the same file twice, first with a renderer and then without, and then tries two loads that
// must fail without changing the list.
TEST_F(MaterialLoading, LoadTextureAppendsAndUploadsOnlyWithARenderer) {
    const std::string file = make_png("wood.png");
    RecordingRenderer r;
    Texture* uploaded = material_->load_texture(&r, file.c_str(), PIXEL_FORMAT_RGBA_U8, false);
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(r.count("texture_upload"), 1u);
    EXPECT_EQ(uploaded->get_width(), 2u);
    EXPECT_EQ(uploaded->get_pixel_format(), PIXEL_FORMAT_RGBA_U8);

    // The null renderer only leaves out the upload; the texture is still made and listed. It is a
    // second object: had the first been reused, get_ref() would be 3, two from the material and
    // one from the manager.
    Texture* later = material_->load_texture(nullptr, file.c_str(), PIXEL_FORMAT_RGBA_U8, false);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(material_->get_num_textures(), 2u);
    EXPECT_EQ(material_->get_texture_by_index(1), later);
    // The texture manager's reference and the material's.
    EXPECT_EQ(later->get_ref(), 2);

    // A path that does not exist and a null path both give null, and the count staying at 2 shows
    // that neither added an entry.
    EXPECT_EQ(material_->load_texture(&r, (prefix_ + "missing.png").c_str(), PIXEL_FORMAT_RGBA_U8, false),
              nullptr);
    EXPECT_EQ(material_->load_texture(&r, nullptr, PIXEL_FORMAT_RGBA_U8, false), nullptr);
    EXPECT_EQ(material_->get_num_textures(), 2u);
}

// Checks the material's list and the manager's count side by side, because a texture whose
// decoding failed could be missing from the first and still be held by the second.
TEST_F(MaterialLoading, LoadFromMemoryDecodesOrLeavesNothingBehind) {
    std::vector<unsigned char> bytes = read_bytes(make_png("wood.png"));
    // Stops here if the PNG could not be made or read, so that a later failure points at the
    // loader.
    ASSERT_FALSE(bytes.empty());
    RecordingRenderer r;
    Texture* t =
        material_->load_texture_from_memory(&r, bytes.data(), bytes.size(), PIXEL_FORMAT_RGBA_U8, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_height(), 2u);
    EXPECT_EQ(r.count("texture_upload"), 1u);
    EXPECT_EQ(new_textures(), 1u);

    // The pointer and size are valid here, so the refusal has to come from decoding the contents.
    std::vector<unsigned char> junk(64, 0x5a);
    EXPECT_EQ(material_->load_texture_from_memory(&r, junk.data(), junk.size(), PIXEL_FORMAT_RGBA_U8, false),
              nullptr);
    // A non-zero size with a null pointer: the size alone must not be taken as a sign that there
    // is data.
    EXPECT_EQ(material_->load_texture_from_memory(&r, nullptr, 10, PIXEL_FORMAT_RGBA_U8, false), nullptr);
    EXPECT_EQ(material_->get_num_textures(), 1u);
    EXPECT_EQ(new_textures(), 1u);
}

// Names are judged when they are queued, before a prefix is given, so only their text counts.
// Followed by folder depth, sub/../../x.png goes 1, 0, -1 and ends above the prefix although it
// starts below it.
TEST_F(MaterialLoading, QueuedNamesThatLeaveThePrefixAreRefused) {
    // Covers names that are absent, absolute, on a drive, or that climb with either kind of slash.
    // The name sub/.. is refused too, although it only leads back to the prefix folder.
    const char* refused[] = {nullptr,
                             "",
                             "/etc/passwd",
                             "\\share\\x.png",
                             "C:\\textures\\x.png",
                             "../x.png",
                             "sub/../../x.png",
                             "..\\x.png",
                             "sub/..",
                             ".."};
    for (const char* name : refused)
        EXPECT_FALSE(material_->async_loading_add_texture_filename(name)) << name;
    // Two dots matter only as a whole path component: x..png and ..x.png are ordinary file names,
    // and ./x.png stays in the same folder.
    const char* kept[] = {"x.png", "sub/x.png", "sub\\x.png", "x..png", "..x.png", "./x.png"};
    for (const char* name : kept)
        EXPECT_TRUE(material_->async_loading_add_texture_filename(name)) << name;
    // Six names were kept, so a count of 6 shows that none of the ten refused ones slipped into
    // the list.
    ASSERT_EQ(material_->async_loading_get_num_texture_filenames(), std::size(kept));
    EXPECT_STREQ(material_->async_loading_get_texture_filename(1), "sub/x.png");
    // Valid indices run from 0 to 5; index 6 is one past the end and gives null.
    EXPECT_EQ(material_->async_loading_get_texture_filename(std::size(kept)), nullptr);
    EXPECT_TRUE(material_->async_loading_clear_texture_filenames_list());
    EXPECT_EQ(material_->async_loading_get_num_texture_filenames(), 0u);
}

// Three names are queued but only two files exist. The return value counts the loaded ones, 2,
// while the list is emptied of all three, the failed one included.
TEST_F(MaterialLoading, ProcessAllLoadsPrefixPlusNameAndEmptiesTheList) {
    make_png("a.png");
    make_png("maps/b.png");
    ASSERT_TRUE(material_->async_loading_add_texture_filename("a.png"));
    ASSERT_TRUE(material_->async_loading_add_texture_filename("maps/b.png"));
    ASSERT_TRUE(material_->async_loading_add_texture_filename("gone.png"));
    RecordingRenderer r;
    EXPECT_EQ(material_->async_loading_process_all_texture_filenames(&r, prefix_.c_str(),
                                                                     PIXEL_FORMAT_RGBA_U8, false),
              2u);
    EXPECT_EQ(material_->async_loading_get_num_texture_filenames(), 0u);
    ASSERT_EQ(material_->get_num_textures(), 2u);
    EXPECT_EQ(std::string(material_->get_texture_by_index(1)->get_filename()), prefix_ + "maps/b.png");
    // The number in these messages is the position in the queue, not in the texture list: gone.png
    // is reported as 2 although the material holds only textures 0 and 1.
    EXPECT_TRUE(logged("texture 1 (" + prefix_ + "maps/b.png) loaded ok."));
    EXPECT_TRUE(logged("texture 2 (" + prefix_ + "gone.png) loading FAILED, no hope!"));
}

// The first attempt looks for the whole name below the prefix and fails. The second drops
// everything up to the last separator, here the slash before wood.png, and finds the file directly
// in the prefix folder.
TEST_F(MaterialLoading, FailedNameInASubFolderIsRetriedAsTheBareFileInThePrefix) {
    make_png("wood.png");
    ASSERT_TRUE(material_->async_loading_add_texture_filename("C_drive_export\\maps/wood.png"));
    ASSERT_TRUE(material_->async_loading_process_texture_filename(nullptr, 0, prefix_.c_str(),
                                                                  PIXEL_FORMAT_RGBA_U8, false));
    EXPECT_TRUE(logged("let's do a second attempt..."));
    ASSERT_EQ(material_->get_num_textures(), 1u);
    EXPECT_EQ(std::string(material_->get_texture_by_index(0)->get_filename()), prefix_ + "wood.png");
    // Only one name was queued, so index 1 is out of range and gives false.
    EXPECT_FALSE(material_->async_loading_process_texture_filename(nullptr, 1, prefix_.c_str(),
                                                                   PIXEL_FORMAT_RGBA_U8, false));
}

// A name without a separator has no folder part to strip, so there is no shorter name left for a
// second attempt.
TEST_F(MaterialLoading, FailedNameWithoutSeparatorIsNotRetriedAsThePrefixAlone) {
    // A file named like the prefix itself: a retry as "the prefix alone" would load it.
    const std::string prefix = prefix_ + "tex_";
    make_png("tex_");
    ASSERT_TRUE(material_->async_loading_add_texture_filename("missing.png"));
    EXPECT_FALSE(material_->async_loading_process_texture_filename(nullptr, 0, prefix.c_str(),
                                                                   PIXEL_FORMAT_RGBA_U8, false));
    EXPECT_EQ(material_->get_num_textures(), 0u);
    EXPECT_TRUE(logged("FAILED, no hope!"));
}

// Each call handles one name, returns whether that name loaded, and writes how many are left. With
// two names the count goes 2, 1, 0; the false for missing.png does not end the walk.
TEST_F(MaterialLoading, ProcessNextPassesOverAMissingFile) {
    make_png("b.png");
    // Starts at a value the call must overwrite, so the 0 expected for an empty queue cannot be a
    // leftover.
    std::uint64_t remaining = 99;
    RecordingRenderer r;
    EXPECT_FALSE(material_->async_loading_process_next_texture(&r, prefix_.c_str(), PIXEL_FORMAT_RGBA_U8,
                                                               false, &remaining));
    EXPECT_EQ(remaining, 0u);

    ASSERT_TRUE(material_->async_loading_add_texture_filename("missing.png"));
    ASSERT_TRUE(material_->async_loading_add_texture_filename("b.png"));
    // Called after both names are queued, so the counter starts at 2.
    EXPECT_EQ(material_->async_loading_texture_reset_counter(), 2u);
    EXPECT_FALSE(material_->async_loading_process_next_texture(&r, prefix_.c_str(), PIXEL_FORMAT_RGBA_U8,
                                                               false, &remaining));
    EXPECT_EQ(remaining, 1u);
    EXPECT_TRUE(material_->async_loading_process_next_texture(&r, prefix_.c_str(), PIXEL_FORMAT_RGBA_U8,
                                                              false, &remaining));
    EXPECT_EQ(remaining, 0u);
    ASSERT_EQ(material_->get_num_textures(), 1u);
    EXPECT_EQ(std::string(material_->get_texture_by_index(0)->get_filename()), prefix_ + "b.png");
    // The counter is used up, so the result is false; the null pointer shows that the remaining
    // count is optional.
    EXPECT_FALSE(material_->async_loading_process_next_texture(&r, prefix_.c_str(), PIXEL_FORMAT_RGBA_U8,
                                                               false, nullptr));
}

// The counter was set to 2 before the list was cleared and is not reset by that. Each call still
// uses up one step, 1 and then 0, so a caller that loops until nothing remains comes to an end.
TEST_F(MaterialLoading, ProcessNextAfterTheListWasEmptiedUsesUpTheCounter) {
    ASSERT_TRUE(material_->async_loading_add_texture_filename("a.png"));
    ASSERT_TRUE(material_->async_loading_add_texture_filename("b.png"));
    material_->async_loading_texture_reset_counter();
    material_->async_loading_clear_texture_filenames_list();
    std::uint64_t remaining = 0;
    EXPECT_FALSE(material_->async_loading_process_next_texture(nullptr, prefix_.c_str(), PIXEL_FORMAT_RGBA_U8,
                                                               false, &remaining));
    EXPECT_EQ(remaining, 1u);
    EXPECT_FALSE(material_->async_loading_process_next_texture(nullptr, prefix_.c_str(), PIXEL_FORMAT_RGBA_U8,
                                                               false, &remaining));
    EXPECT_EQ(remaining, 0u);
}

// An archive written by Python's zipfile: each pair is (file in the test's
// folder, entry name), deflated.
std::string make_zip(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string zip = (dir / "textures.zip").string();
    std::vector<test::ZipEntry> entries;
    // The pairs put the file first while ZipEntry starts with the entry name, so the two change
    // places here.
    for (const auto& [file, entry] : files)
        entries.push_back({entry, file, true});
    EXPECT_TRUE(test::python_zip(zip, entries));
    return zip;
}

// Sends the same four names through an archive on disk (v2) and the same archive in memory (v3),
// expecting equal results. Two load; missing.png has no entry, and junk.png has one that is not an
// image.
TEST_F(MaterialLoading, ProcessAllFromZipLoadsEntriesAndPassesOverBadOnes) {
    const std::string wood = make_png("wood.png");
    const std::string stone = make_png("stone.png");
    const std::string junk = (dir_ / "junk.bin").string();
    std::ofstream(junk, std::ios::binary) << "not an image at all";
    // The first entry is spelled tex/Maps/Wood.PNG while the queue says maps/wood.png, so the
    // lookup succeeds only if it ignores case.
    const std::string zip =
        make_zip(dir_, {{wood, "tex/Maps/Wood.PNG"}, {junk, "tex/junk.png"}, {stone, "tex/stone.png"}});
    const std::vector<unsigned char> zip_bytes = read_bytes(zip);
    // A copy to compare with after the loop: v3 reads the caller's buffer and must leave its bytes
    // unchanged.
    const std::vector<unsigned char> zip_before = zip_bytes;

    for (const bool in_memory : {false, true}) {
        SCOPED_TRACE(in_memory ? "v3" : "v2");
        // Both rounds produce the same "loaded ok" lines, so those of the first must not count for
        // the second.
        log_.clear();
        auto* m = new Material();
        m->set_name("crate");
        for (const char* name : {"maps/wood.png", "missing.png", "junk.png", "stone.png"})
            ASSERT_TRUE(m->async_loading_add_texture_filename(name));
        RecordingRenderer r;
        // The manager keeps the first round's textures after that material is released, so the
        // baseline is taken anew: 0 in the first round, 2 in the second.
        const std::uint64_t textures_before = new_textures();
        const std::uint64_t loaded =
            in_memory ? m->async_loading_process_all_texture_filenames_v3(
                            &r, zip_bytes.data(), zip_bytes.size(), "tex/", PIXEL_FORMAT_RGBA_U8, false)
                      : m->async_loading_process_all_texture_filenames_v2(&r, zip.c_str(), "tex/",
                                                                          PIXEL_FORMAT_RGBA_U8, false);
        EXPECT_EQ(loaded, 2u);
        EXPECT_EQ(m->async_loading_get_num_texture_filenames(), 0u);
        ASSERT_EQ(m->get_num_textures(), 2u);
        // The texture is named after the prefix and the queued name, not after the spelling in the
        // archive.
        EXPECT_STREQ(m->get_texture_by_index(0)->get_filename(), "tex/maps/wood.png");
        EXPECT_STREQ(m->get_texture_by_index(1)->get_filename(), "tex/stone.png");
        EXPECT_EQ(m->get_texture_by_index(1)->get_width(), 2u);
        EXPECT_EQ(r.count("texture_upload"), 2u);
        // The undecodable entry left no texture behind in the manager.
        EXPECT_EQ(new_textures() - textures_before, 2u);
        EXPECT_TRUE(logged("Material crate: texture 0 (tex/maps/wood.png) loaded ok."));
        // The entry stone.png is fourth in the queue, hence 3 in the log, but the second to load,
        // hence index 1 in the texture list.
        EXPECT_TRUE(logged("Material crate: texture 3 (tex/stone.png) loaded ok."));
        EXPECT_FALSE(logged("(tex/junk.png) loaded ok."));
        EXPECT_TRUE(logged(
            in_memory ? "*** unable to extract texture (tex/missing.png) from memoryy zip buffer"
                      : "*** unable to extract texture (tex/missing.png) from zip file (" + zip + ")"));
        // TearDown knows only material_, so each round gives back its own material.
        m->release(nullptr);
    }
    EXPECT_EQ(zip_bytes, zip_before);

    // Without an archive every name is reported and the list still empties.
    ASSERT_TRUE(material_->async_loading_add_texture_filename("wood.png"));
    // A null prefix adds nothing to the name, and a null archive path appears as empty brackets in
    // the message.
    EXPECT_EQ(material_->async_loading_process_all_texture_filenames_v2(nullptr, nullptr, nullptr,
                                                                        PIXEL_FORMAT_RGBA_U8, false),
              0u);
    EXPECT_TRUE(logged("*** unable to extract texture (wood.png) from zip file ()"));
    ASSERT_TRUE(material_->async_loading_add_texture_filename("wood.png"));
    EXPECT_EQ(material_->async_loading_process_all_texture_filenames_v3(nullptr, nullptr, 0, nullptr,
                                                                        PIXEL_FORMAT_RGBA_U8, false),
              0u);
    EXPECT_EQ(material_->async_loading_get_num_texture_filenames(), 0u);
    EXPECT_EQ(material_->get_num_textures(), 0u);
}

// The threshold is set to DEBUG first so that the cleanup line gets through to the capture.
TEST_F(MaterialLoading, ReleaseToZeroLogsTheCleanupLine) {
    LogMgr::get().get_default_log()->set_trace_level_threshold(LOG_LEVEL_DEBUG);
    auto* m = new Material();
    m->set_name("stone");
    ASSERT_TRUE(m->async_loading_add_texture_filename("x.png"));
    // Read before the release, because the object must not be touched once its count has reached
    // 0.
    const int id = m->get_id();
    EXPECT_EQ(m->release(nullptr), 0);
    EXPECT_TRUE(logged("material: stone[" + std::to_string(id) + "] cleaned up."));
    // The default log is reached through a singleton, so the level set above would otherwise carry
    // over into later tests.
    LogMgr::get().get_default_log()->set_trace_level_threshold(LOG_LEVEL_INFO);
}

} // namespace
} // namespace qvk
