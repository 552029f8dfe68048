// Loader3D: the base every model loader builds on - its kind, its texts and
// scale, null texts that keep the previous value, and what the operations a
// loader need not offer answer.
#include "qvk/scene/loader3d.h"

#include "qvk/scene/model.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

using namespace qvk;

class MinimalLoader : public Loader3D {
public:
    MinimalLoader() {
        set_loader_name("minimal");
        set_loader_description("a loader of nothing");
        set_loader_name(nullptr);
    }
    bool load_from_file(Model*, const char*) override { return true; }
    bool load_from_file_v2(Model*, const char*, const char*) override { return true; }
    bool load_scene_from_file(Scene*, const char*, const char*) override { return true; }
};

TEST(Loader3D, IsALoaderPluginWithEmptyTextsAndUnitScale) {
    MinimalLoader loader;
    EXPECT_EQ(loader.get_type(), PLUGIN_TYPE_LOADER3D);
    EXPECT_STREQ(loader.get_loader_name(), "minimal");
    EXPECT_STREQ(loader.get_loader_description(), "a loader of nothing");
    EXPECT_STREQ(loader.get_model_dir(), "");
    EXPECT_STREQ(loader.get_resource_dir(), "");
    EXPECT_FLOAT_EQ(loader.get_scale_factor(), 1.0f);
}

TEST(Loader3D, DirectoriesAndScaleAreKeptUntilChanged) {
    MinimalLoader loader;
    loader.set_model_dir("models/");
    loader.set_resource_dir("textures/");
    loader.set_scale_factor(0.25f);
    loader.set_model_dir(nullptr);
    loader.set_resource_dir(nullptr);
    EXPECT_STREQ(loader.get_model_dir(), "models/");
    EXPECT_STREQ(loader.get_resource_dir(), "textures/");
    EXPECT_FLOAT_EQ(loader.get_scale_factor(), 0.25f);
    loader.set_model_dir("");
    EXPECT_STREQ(loader.get_model_dir(), "");
}

TEST(Loader3D, OperationsALoaderNeedNotOfferAnswerFalse) {
    MinimalLoader loader;
    Model model;
    const unsigned char bytes[] = {1, 2, 3};
    Loader3D& base = loader;
    EXPECT_FALSE(base.load_from_memory_v2(&model, bytes, 3, nullptr));
    EXPECT_FALSE(base.load_from_memory_v3(&model, bytes, 3, "a.zip", bytes, 3, "options"));
    EXPECT_FALSE(base.is_extension_supported(".obj"));
    EXPECT_EQ(model.get_num_children(), 0u);
}

// Loaders built on their own are called through these slots: under the
// Itanium C++ ABI a pointer to a virtual member holds 1 + its slot's byte
// offset. Plugin's nine operations (the destructor taking two slots) come first.
template <typename F> std::ptrdiff_t slot_of(F member) {
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "not an Itanium member pointer");
    std::ptrdiff_t raw[2];
    std::memcpy(raw, &member, sizeof(raw));
    return (raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(Loader3D, OperationsFollowThePluginOnesInTheirOrder) {
    EXPECT_EQ(slot_of(&Plugin::stop), 9);
    const std::ptrdiff_t slots[] = {
        slot_of(&Loader3D::load_from_file),       slot_of(&Loader3D::load_from_file_v2),
        slot_of(&Loader3D::load_from_memory_v2),  slot_of(&Loader3D::load_from_memory_v3),
        slot_of(&Loader3D::load_scene_from_file), slot_of(&Loader3D::is_extension_supported),
    };
    for (std::size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i], static_cast<std::ptrdiff_t>(10 + i)) << "operation " << i + 1;
}

} // namespace
