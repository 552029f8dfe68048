// Material: values, GPU program and texture ownership, binding on each API
// kind, and the descriptor-set entries of a Vulkan renderer.
#include "qvk/scene/material.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/recording_renderer.h"
#include "qvk/gpu/gpu_program.h"
#include "qvk/gpu/texture.h"

namespace qvk {
namespace {

using test::RecordingRenderer;

// Checks a Material's values, the references it takes on programs and textures, and what it sends
// to a renderer. RecordingRenderer keeps each call with its arguments, so a test runs bind, unbind
// or a descriptor-set method and reads back the calls by name and argument position. Its API type
// selects the path: left at the default, textures are bound to units; set to Vulkan, a descriptor
// set is used. This helper compares with a tolerance for float rounding.
void expect_vec4(const vec4& v, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

// A material with n plain textures; the textures are the test's to check and
// the material's to release.
struct Textured {
    // A test that releases the material early has to set this to null, or the destructor would
    // release it again.
    Material* material = new Material();
    std::vector<Texture*> textures;

    // Each texture ends up with two references, the test's and the material's, which is the
    // starting point for the counts in the tests below.
    explicit Textured(int n) {
        for (int i = 0; i < n; ++i) {
            auto* t = new Texture();
            t->add_ref(); // the test's own reference, so the texture outlives the material
            material->add_texture(t);
            textures.push_back(t);
        }
    }
    // Releasing the material first leaves each texture with the test's own reference, which the
    // loop then drops.
    ~Textured() {
        if (material) material->release(nullptr);
        for (Texture* t : textures)
            t->release(nullptr);
    }
};

TEST(Material, NewMaterialHasDocumentedDefaults) {
    Material m;
    expect_vec4(m.get_ambient(), 0.5f, 0.5f, 0.6f, 1.0f);
    expect_vec4(m.get_diffuse(), 0.9f, 0.9f, 0.9f, 1.0f);
    expect_vec4(m.get_specular(), 0.9f, 0.9f, 0.9f, 1.0f);
    EXPECT_FLOAT_EQ(m.get_shininess(), 16.0f);
    EXPECT_FLOAT_EQ(m.get_opacity(), 1.0f);
    EXPECT_FALSE(m.get_use_fixed_material_colors_state());
    EXPECT_EQ(m.get_num_textures(), 0u);
    EXPECT_EQ(m.get_gpu_program(), nullptr);
    EXPECT_EQ(m.get_type(), NODE_TYPE_MATERIAL);
    EXPECT_TRUE(m.is_type_of(NODE_TYPE_RESOURCE));
}

TEST(Material, ColourSettersStoreAllFourComponentsInBothForms) {
    // One row holds the three functions of a colour. The setters are overloaded, so the declared
    // pointer types are what picks the form with four floats or the one with a vector.
    struct Case {
        void (Material::*set4)(float, float, float, float);
        void (Material::*setv)(const vec4&);
        vec4& (Material::*get)();
    };
    const Case cases[] = {
        {&Material::set_ambient, &Material::set_ambient, &Material::get_ambient},
        {&Material::set_diffuse, &Material::set_diffuse, &Material::get_diffuse},
        {&Material::set_specular, &Material::set_specular, &Material::get_specular},
    };
    for (const Case& c : cases) {
        Material m;
        (m.*c.set4)(0.1f, 0.2f, 0.3f, 0.4f);
        expect_vec4((m.*c.get)(), 0.1f, 0.2f, 0.3f, 0.4f);
        (m.*c.setv)(vec4{0.5f, 0.6f, 0.7f, 0.0f});
        // The last component goes from 0.4 to 0.0, which shows that the vector form writes it too
        // instead of keeping the earlier value.
        expect_vec4((m.*c.get)(), 0.5f, 0.6f, 0.7f, 0.0f);
    }
}

// --- GPU program -------------------------------------------------------------------------

TEST(Material, SettingTheSameProgramTwiceKeepsItAlive) {
    auto* program = new GpuProgram();
    Material m;
    m.set_gpu_program(program);
    // The material holds the only reference. If the old one were dropped before the new one was
    // taken, the count would pass through 0 and the program would be destroyed while being set.
    m.set_gpu_program(program);
    EXPECT_EQ(m.get_gpu_program(), program);
    EXPECT_EQ(program->get_ref(), 1);
    // This gives up the last reference, so program must not be used from here on.
    m.set_gpu_program(nullptr);
    EXPECT_EQ(m.get_gpu_program(), nullptr);
}

// The test holds one reference to each program, so both survive and can be counted. While the
// material holds one the count is 2, and once it is replaced or cleared the count is back at 1.
TEST(Material, ReplacingTheProgramDropsOnlyTheOldReference) {
    auto* first = new GpuProgram();
    auto* second = new GpuProgram();
    first->add_ref();
    second->add_ref();
    Material m;
    m.set_gpu_program(first);
    EXPECT_EQ(first->get_ref(), 2);
    m.set_gpu_program(second);
    EXPECT_EQ(first->get_ref(), 1);
    EXPECT_EQ(second->get_ref(), 2);
    m.set_gpu_program(nullptr);
    EXPECT_EQ(second->get_ref(), 1);
    first->release(nullptr);
    second->release(nullptr);
}

// The first texture has three references, one from the test and one for each of its two list
// entries. Release has to give back both entries, not one per distinct texture, to bring it down
// to 1.
TEST(Material, ReleaseGivesBackProgramAndTextureReferences) {
    auto* program = new GpuProgram();
    program->add_ref();
    Textured t(2);
    t.material->set_gpu_program(program);
    t.material->add_texture(t.textures[0]); // listed twice: two references
    EXPECT_EQ(t.textures[0]->get_ref(), 3);
    EXPECT_EQ(t.material->release(nullptr), 0);
    // Keeps the destructor of Textured from releasing the material a second time.
    t.material = nullptr;
    EXPECT_EQ(program->get_ref(), 1);
    EXPECT_EQ(t.textures[0]->get_ref(), 1);
    EXPECT_EQ(t.textures[1]->get_ref(), 1);
    program->release(nullptr);
}

// Calls kill directly instead of going through release. The program and the texture each go from 2
// references back to the test's 1, so neither is left held by a material that is gone.
TEST(Material, KillWithoutCleanupStillGivesBackItsReferences) {
    auto* program = new GpuProgram();
    program->add_ref();
    auto* texture = new Texture();
    texture->add_ref();
    auto* m = new Material();
    m->set_gpu_program(program);
    m->add_texture(texture);
    EXPECT_TRUE(m->kill(nullptr));
    EXPECT_EQ(program->get_ref(), 1);
    EXPECT_EQ(texture->get_ref(), 1);
    program->release(nullptr);
    texture->release(nullptr);
}

// --- textures ----------------------------------------------------------------------------

TEST(Material, TextureListLookupsAndBounds) {
    Textured t(2);
    Material& m = *t.material;
    // Null is ignored rather than stored, so the count stays at 2.
    m.add_texture(nullptr);
    EXPECT_EQ(m.get_num_textures(), 2u);
    EXPECT_EQ(m.get_texture_by_index(1), t.textures[1]);
    EXPECT_EQ(m.get_texture_by_index(2), nullptr);
    EXPECT_EQ(m.get_texture(t.textures[1]->get_id()), t.textures[1]);
    EXPECT_EQ(m.get_texture(-5), nullptr);
    // An id that is not in the list gives false and removes nothing.
    EXPECT_FALSE(m.remove_texture(-5));
}

TEST(Material, RemoveTextureOfASharedIdRemovesOnlyTheFirst) {
    Textured t(2);
    Material& m = *t.material;
    m.add_texture(t.textures[0]); // [a, b, a]
    // Both a entries match this id, but only the one at index 0 goes: [a, b, a] becomes [b, a],
    // with the order of the rest kept.
    ASSERT_TRUE(m.remove_texture(t.textures[0]->get_id()));
    ASSERT_EQ(m.get_num_textures(), 2u);
    EXPECT_EQ(m.get_texture_by_index(0), t.textures[1]);
    EXPECT_EQ(m.get_texture_by_index(1), t.textures[0]);
    // One reference is the test's and one belongs to the entry still listed; removing all textures
    // then takes it to 1.
    EXPECT_EQ(t.textures[0]->get_ref(), 2);
    EXPECT_TRUE(m.remove_all_textures());
    EXPECT_EQ(m.get_num_textures(), 0u);
    EXPECT_EQ(t.textures[0]->get_ref(), 1);
    EXPECT_EQ(t.textures[1]->get_ref(), 1);
}

// --- binding -----------------------------------------------------------------------------

std::vector<long long> units_of(const RecordingRenderer& r, const char* op) {
    // Gathers argument 1 of each call with the given name, in call order. For texture_bind that
    // argument is the texture unit.
    std::vector<long long> units;
    for (const auto& call : r.calls())
        if (call.name == op) units.push_back(call.integer(1));
    return units;
}

// With offset 2 and three textures, the units are 2 + 0, 2 + 1 and 2 + 2. Unbind has to visit the
// same units with a null texture, or some would stay bound.
TEST(Material, BindAndUnbindUseConsecutiveUnitsFromTheOffset) {
    Textured t(3);
    t.material->set_texture_unit_offset(2);
    RecordingRenderer r;
    t.material->bind(&r);
    EXPECT_EQ(units_of(r, "texture_bind"), (std::vector<long long>{2, 3, 4}));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(r.find("texture_bind", i)->ptr(0), t.textures[i]->get_data_ptr());
    // Without this the calls made by bind would be counted together with those of unbind.
    r.clear_calls();
    t.material->unbind(&r);
    EXPECT_EQ(units_of(r, "texture_bind"), (std::vector<long long>{2, 3, 4}));
    for (const auto& call : r.calls())
        if (call.name == "texture_bind") {
            EXPECT_EQ(call.ptr(0), nullptr);
        }
}

// Binding a program alone sends no uniforms; the colours follow only after
// gpu_program_apply_material_colors(true).
TEST(Material, BindSendsColourUniformsOnlyWhenAsked) {
    auto* program = new GpuProgram();
    Material m;
    m.set_gpu_program(program);
    m.set_diffuse(0.1f, 0.2f, 0.3f, 0.4f);
    m.set_shininess(8.0f);

    RecordingRenderer r;
    m.bind(&r);
    ASSERT_EQ(r.count("gpu_program_bind"), 1u);
    EXPECT_EQ(r.find("gpu_program_bind")->ptr(0), program->get_data_ptr());
    EXPECT_TRUE(r.names("gpu_program_set_uniform").empty());

    r.clear_calls();
    m.gpu_program_apply_material_colors(true);
    m.bind(&r);
    const std::vector<std::string> sent = r.names("gpu_program_set_uniform");
    // Fixes the order as well as the number: three colours of four floats, then the shininess as a
    // single float.
    ASSERT_EQ(sent, (std::vector<std::string>{"gpu_program_set_uniform_4f", "gpu_program_set_uniform_4f",
                                              "gpu_program_set_uniform_4f", "gpu_program_set_uniform_1f"}));
    const char* names[] = {"material_diffuse", "material_ambient", "material_specular"};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(r.find("gpu_program_set_uniform_4f", i)->text(1), names[i]);
    const auto* diffuse = r.find("gpu_program_set_uniform_4f", 0);
    // Argument 1 is the uniform's name and the components follow it, so real(2) is the first, 0.1,
    // and real(5) the fourth, 0.4.
    EXPECT_FLOAT_EQ(diffuse->real(2), 0.1f);
    EXPECT_FLOAT_EQ(diffuse->real(5), 0.4f);
    EXPECT_EQ(r.last("gpu_program_set_uniform_1f")->text(1), "material_shininess");
    EXPECT_FLOAT_EQ(r.last("gpu_program_set_uniform_1f")->real(2), 8.0f);

    r.clear_calls();
    m.unbind(&r);
    ASSERT_EQ(r.count("gpu_program_bind"), 1u);
    // Unbinding is a program bind with a null pointer, not a separate renderer call.
    EXPECT_EQ(r.find("gpu_program_bind")->ptr(0), nullptr);
}

TEST(Material, FixedColoursFollowTheFlagInBindButNotInTheirOwnCall) {
    Material m;
    m.set_ambient(0.1f, 0.2f, 0.3f, 0.4f);
    RecordingRenderer r;
    m.bind(&r);
    EXPECT_EQ(r.count("fixed_pipeline_set_material"), 0u);
    m.set_use_fixed_material_colors_state(true);
    m.bind(&r);
    ASSERT_EQ(r.count("fixed_pipeline_set_material"), 1u);
    // The flag is now off and the API is set to Vulkan, yet the direct call below still goes
    // through: bind looks at the flag, fixed_pipeline_bind_colors does not.
    m.set_use_fixed_material_colors_state(false);
    r.set_api_type(QVK_API3D_VULKAN);
    m.fixed_pipeline_bind_colors(&r);
    EXPECT_EQ(r.count("fixed_pipeline_set_material"), 2u);
    // The material's shininess was not changed, so its default of 16 is what arrives.
    EXPECT_FLOAT_EQ(static_cast<float>(r.last("fixed_pipeline_set_material")->real(3)), 16.0f);
}

TEST(Material, BindOnVulkanBindsTheSetOnlyWithAnIdAndATexture) {
    struct Case {
        int set_id;
        int textures;
        bool bound;
    };
    // The set is bound only for an id above 0 together with at least one texture: id 3 with one
    // texture passes, while ids 0 and -1, or id 3 without textures, do not.
    const Case cases[] = {{3, 1, true}, {0, 1, false}, {-1, 2, false}, {3, 0, false}};
    for (const Case& c : cases) {
        Textured t(c.textures);
        t.material->vk_descriptorset_set_id(c.set_id);
        RecordingRenderer r;
        r.set_api_type(QVK_API3D_VULKAN);
        t.material->bind(&r);
        EXPECT_EQ(r.count("descriptorset_bind"), c.bound ? 1u : 0u) << c.set_id << " " << c.textures;
        // On Vulkan the textures are reached through the set, so no texture unit is bound in
        // either case.
        EXPECT_EQ(r.count("texture_bind"), 0u);
        if (c.bound) {
            EXPECT_EQ(r.last("descriptorset_bind")->integer(0), c.set_id);
        }
    }
}

// Program, texture, fixed colours and set id are all present, so the empty call list can only come
// from the API kind.
TEST(Material, BindOnAnotherApiKindDoesNothing) {
    Textured t(1);
    t.material->set_gpu_program(new GpuProgram());
    t.material->set_use_fixed_material_colors_state(true);
    t.material->vk_descriptorset_set_id(2);
    RecordingRenderer r;
    r.set_api_type(QVK_API3D_OTHER);
    t.material->bind(&r);
    EXPECT_TRUE(r.calls().empty());
}

// There is no result to compare: the test passes when each call returns without using the null
// renderer.
TEST(Material, BindWithoutRendererIsRefused) {
    Textured t(1);
    t.material->bind(nullptr);
    t.material->unbind(nullptr);
    t.material->vk_descriptor_set_bind(nullptr);
    t.material->fixed_pipeline_bind_colors(nullptr);
}

// --- Vulkan descriptor set --------------------------------------------------------------------

TEST(Material, AddAllTexturesMakesOneEntryPerTextureOnVulkanOnly) {
    Textured t(3);
    RecordingRenderer gl;
    t.material->vk_descriptor_set_add_all_textures(&gl, 4, 10, 1, 2);
    EXPECT_TRUE(gl.calls().empty());

    RecordingRenderer vk;
    vk.set_api_type(QVK_API3D_VULKAN);
    // Fixed answers that are easy to recognise: 99 as the sampler and 7 as the resource index
    // should come back as arguments of later calls.
    vk.set_answer("sampler_get", 99LL);
    vk.set_answer("descriptorset_add_texture", 7LL);
    // The arguments are the set id 4, the first binding point 10, then a value passed on with each
    // entry, and last the value handed to sampler_get.
    t.material->vk_descriptor_set_add_all_textures(&vk, 4, 10, 1, 2);
    EXPECT_EQ(vk.last("sampler_get")->integer(0), 2);
    ASSERT_EQ(vk.count("descriptorset_add_texture"), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* call = vk.find("descriptorset_add_texture", i);
        EXPECT_EQ(call->integer(0), 4);
        EXPECT_EQ(call->ptr(1), t.textures[i]->get_data_ptr());
        EXPECT_EQ(call->integer(2), 99);
        // Binding points count up from the first one: 10, 11, 12.
        EXPECT_EQ(call->integer(3), static_cast<long long>(10 + i));
        EXPECT_EQ(call->integer(4), 1);
    }
    // The set is made once: a second call with the id set already adds nothing.
    t.material->vk_descriptor_set_add_all_textures(&vk, 5, 0, 1, 2);
    EXPECT_EQ(vk.count("descriptorset_add_texture"), 3u);

    vk.clear_calls();
    t.material->vk_descriptor_set_update_all_textures(&vk);
    ASSERT_EQ(vk.count("descriptorset_update_texture"), 3u);
    // The third entry carries the index 7 answered when it was added and its binding point 10 + 2
    // = 12.
    EXPECT_EQ(vk.find("descriptorset_update_texture", 2)->integer(1), 7);
    EXPECT_EQ(vk.find("descriptorset_update_texture", 2)->integer(4), 12);
    // The set id is still 4, so the refused second call with id 5 did not replace it either.
    EXPECT_EQ(vk.last("descriptorset_update")->integer(0), 4);
}

TEST(Material, AddTextureEntryChecksApiAndIndexAndUsesAGivenHandle) {
    Textured t(2);
    RecordingRenderer vk;
    vk.set_api_type(QVK_API3D_VULKAN);
    // Two textures allow the indices 0 and 1, so 2 is refused although the API is right.
    EXPECT_FALSE(t.material->vk_descriptor_set_add_texture(&vk, 1, 2, 0, 0, 0, nullptr));
    RecordingRenderer gl;
    // Index 0 exists, so this refusal is due to the API kind alone.
    EXPECT_FALSE(t.material->vk_descriptor_set_add_texture(&gl, 1, 0, 0, 0, 0, nullptr));

    std::uint64_t handle = 55;
    // A handle supplied by the caller is stored as the entry's resource index, so the renderer is
    // not asked to add a texture.
    EXPECT_TRUE(t.material->vk_descriptor_set_add_texture(&vk, 1, 1, 6, 0, 0, &handle));
    EXPECT_EQ(vk.count("descriptorset_add_texture"), 0u);
    t.material->vk_descriptor_set_update_all_textures(&vk);
    // Only index 1 was set, but the lists run from 0 up to it, so two entries are updated.
    ASSERT_EQ(vk.count("descriptorset_update_texture"), 2u);
    EXPECT_EQ(vk.find("descriptorset_update_texture", 1)->integer(1), 55);
    EXPECT_EQ(vk.find("descriptorset_update_texture", 1)->integer(4), 6);
}

TEST(Material, DescriptorListsGrowWithTexturesAddedLater) {
    Textured t(1);
    RecordingRenderer vk;
    vk.set_api_type(QVK_API3D_VULKAN);
    t.material->vk_descriptor_set_add_all_textures(&vk, 2, 0, 0, 0);
    // The test takes no reference here. Listing the texture twice gives the material two, and they
    // are given back with the material.
    auto* late = new Texture();
    t.material->add_texture(late);
    t.material->add_texture(late);
    // Index 2 is beyond the lists sized for one texture.
    EXPECT_TRUE(t.material->vk_descriptor_set_add_texture(&vk, 2, 2, 9, 0, 0, nullptr));
    vk.clear_calls();
    t.material->vk_descriptor_set_update_all_textures(&vk);
    // The lists grew from one entry to three, and the new entry at index 2 kept its binding point
    // 9.
    ASSERT_EQ(vk.count("descriptorset_update_texture"), 3u);
    EXPECT_EQ(vk.find("descriptorset_update_texture", 2)->integer(4), 9);
}

TEST(Material, CopyToCopiesTheEntriesThatExistAndTheId) {
    Textured source(3);
    source.material->vk_descriptorset_set_id(6);
    // Shorter lists than the texture list: only one full entry exists.
    source.material->vk_descriptorset_add_resource_index(41);
    // Entry 0 now has both an index, 41, and a binding point, 3; entry 1 has the index 42 but no
    // binding point.
    source.material->vk_descriptorset_add_resource_index(42);
    source.material->vk_descriptorset_add_binding_point(3);
    // The target has three textures of its own, so the number of entries copied, not the number of
    // textures, is what limits the updates below.
    Textured target(3);
    source.material->vk_descriptor_set_copy_to(target.material);
    // A null target is accepted and ignored.
    source.material->vk_descriptor_set_copy_to(nullptr);

    RecordingRenderer vk;
    vk.set_api_type(QVK_API3D_VULKAN);
    target.material->vk_descriptor_set_update_all_textures(&vk);
    // One update for three textures: only the entry with both an index and a binding point is
    // sent.
    ASSERT_EQ(vk.count("descriptorset_update_texture"), 1u);
    EXPECT_EQ(vk.last("descriptorset_update_texture")->integer(0), 6);
    EXPECT_EQ(vk.last("descriptorset_update_texture")->integer(1), 41);
    EXPECT_EQ(vk.last("descriptorset_update_texture")->integer(4), 3);
    // The copied id 6 is enough for the target to bind the set, since it also has textures.
    target.material->bind(&vk);
    EXPECT_EQ(vk.last("descriptorset_bind")->integer(0), 6);
}

} // namespace
} // namespace qvk
