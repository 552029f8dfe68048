// MaterialMgr: creation, registration, lookups and the release rule of stop.
// The manager is a process-wide singleton: each test gives back what it made.
#include "qvk/scene/material_mgr.h"

#include <gtest/gtest.h>

#include "qvk/gpu/gpu_program.h"
#include "qvk/scene/material.h"

namespace qvk {
namespace {

// Follows materials through the manager's list by their reference counts: creating or adding takes
// one reference, releasing gives it back, and stop does so for those held only here. The single
// instance keeps its list between tests, so counts are compared with a number read at the start,
// not with 0.
TEST(MaterialMgr, GetReturnsOneInstance) {
    ASSERT_NE(MaterialMgr::get(), nullptr);
    EXPECT_EQ(MaterialMgr::get(), MaterialMgr::get());
    EXPECT_TRUE(MaterialMgr::get()->start(nullptr));
}

TEST(MaterialMgr, CreateMaterialRegistersANamedMaterialWithOneReference) {
    MaterialMgr* mgr = MaterialMgr::get();
    const std::uint64_t before = mgr->get_num_resources();
    Material* m = mgr->create_material("brick_wall");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->get_name(), "brick_wall");
    EXPECT_EQ(m->get_ref(), 1);
    EXPECT_EQ(mgr->get_num_resources(), before + 1);
    EXPECT_EQ(mgr->get_material(m->get_id()), m);
    EXPECT_EQ(mgr->get_material("brick_wall"), m);
    // New entries go to the end of the list, so the count before the call is the new material's
    // index.
    EXPECT_EQ(mgr->get_material_by_index(before), m);

    Material* unnamed = mgr->create_material(nullptr);
    ASSERT_NE(unnamed, nullptr);
    ASSERT_NE(unnamed->get_name(), nullptr);
    EXPECT_NE(std::string(unnamed->get_name()), "");

    // The returned 0 is the number of references left: the manager's was the only one.
    EXPECT_EQ(mgr->release_resource(nullptr, m, nullptr), 0);
    EXPECT_EQ(mgr->release_resource(nullptr, unnamed, nullptr), 0);
    EXPECT_EQ(mgr->get_num_resources(), before);
}

TEST(MaterialMgr, LookupsOfNothingGiveNull) {
    MaterialMgr* mgr = MaterialMgr::get();
    Material* m = mgr->create_material("");
    EXPECT_EQ(mgr->get_material(""), nullptr);
    EXPECT_EQ(mgr->get_material(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(mgr->get_material("no_such_material"), nullptr);
    EXPECT_EQ(mgr->get_material(-12345), nullptr);
    // The count itself is one past the last valid index.
    EXPECT_EQ(mgr->get_material_by_index(mgr->get_num_resources()), nullptr);
    mgr->release_resource(nullptr, m, nullptr);
}

// A new material starts without references. The first add takes one; the second also returns true
// but takes none, so a single release brings the count to 0.
TEST(MaterialMgr, AddMaterialTakesOneReferenceOnceAndRefusesNull) {
    MaterialMgr* mgr = MaterialMgr::get();
    EXPECT_FALSE(mgr->add_material(nullptr));
    auto* m = new Material();
    EXPECT_TRUE(mgr->add_material(m));
    EXPECT_TRUE(mgr->add_material(m));
    EXPECT_EQ(m->get_ref(), 1);
    EXPECT_EQ(mgr->release_resource(nullptr, m, nullptr), 0);
}

// The manager's list accepts other resource types, so each lookup, by id, name or index, has to
// check the type before it hands out a Material.
TEST(MaterialMgr, AnotherResourceListedHereIsNotHandedOutAsAMaterial) {
    MaterialMgr* mgr = MaterialMgr::get();
    auto* program = new GpuProgram();
    program->set_name("not_a_material");
    ASSERT_TRUE(mgr->add_resource(program));
    EXPECT_EQ(mgr->get_material(program->get_id()), nullptr);
    EXPECT_EQ(mgr->get_material("not_a_material"), nullptr);
    EXPECT_EQ(mgr->get_material_by_index(mgr->get_num_resources() - 1), nullptr);
    EXPECT_EQ(mgr->release_resource(nullptr, program, nullptr), 0);
}

TEST(MaterialMgr, StopReleasesOnlyMaterialsNobodyElseHolds) {
    MaterialMgr* mgr = MaterialMgr::get();
    Material* loose = mgr->create_material("loose");
    Material* held = mgr->create_material("held");
    // Kept because loose must not be dereferenced after stop has released it.
    const int loose_id = loose->get_id();
    held->add_ref(); // an object's reference
    EXPECT_TRUE(mgr->stop(nullptr));
    EXPECT_EQ(mgr->get_material(loose_id), nullptr);
    EXPECT_EQ(mgr->get_material("held"), held);
    EXPECT_EQ(held->get_ref(), 2);
    // The count falls from 2 to 1, leaving the manager's reference for the release below.
    held->remove_ref();
    EXPECT_EQ(mgr->release_resource(nullptr, held, nullptr), 0);
}

} // namespace
} // namespace qvk
