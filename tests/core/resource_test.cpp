// Resource and the resource manager base: registration, lookups and the rules
// that decide when a manager gives a resource up.
#include "common/recording_renderer.h"
#include "qvk/core/resource.h"
#include "qvk/core/resource_mgr.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace qvk;
using qvk::test::RecordingRenderer;

namespace {

// Ids of destroyed resources, shared by all tests here and not cleared between them. The answers
// therefore depend on an id not being handed out twice in one run.
std::set<int>& destroyed_ids() {
    static std::set<int> ids;
    return ids;
}

// A resource whose clean-up shows which renderer it was given.
class TestResource : public Resource {
public:
    explicit TestResource(const char* name = nullptr) {
        set_type(NODE_TYPE_TEXTURE);
        set_name(name);
    }
    ~TestResource() override { destroyed_ids().insert(get_id()); }
    // The unload call carries no texture; it only leaves a mark that a RecordingRenderer can
    // count. Many tests pass no renderer, hence the null check.
    bool _cleanup(Renderer* renderer) override {
        if (renderer) renderer->texture_unload(nullptr);
        return true;
    }
};

class TestMgr : public ResourceMgr {};

// Holds a resource's id so that a test can ask about it after destruction.
struct Held {
    // Does not own the resource: r dangles once the resource is destroyed, and a test must free
    // whatever its manager does not. The id is copied at construction so that gone() never reads
    // through r. Keep r declared before id, because members are initialised in declaration order
    // and id is read from r.
    TestResource* r;
    int id;
    explicit Held(const char* name = nullptr) : r(new TestResource(name)), id(r->get_id()) {}
    bool gone() const { return destroyed_ids().count(id) != 0; }
};

} // namespace

TEST(Resource, TypeListStartsWithNodeAndResource) {
    Held h;
    EXPECT_TRUE(h.r->is_type_of(NODE_TYPE_NODE));
    EXPECT_TRUE(h.r->is_type_of(NODE_TYPE_RESOURCE));
    EXPECT_EQ(h.r->get_type(), NODE_TYPE_TEXTURE);
    h.r->release(nullptr);
}

TEST(ResourceMgr, AddTwiceCountsAndListsOnce) {
    TestMgr mgr;
    Held h;
    EXPECT_TRUE(mgr.add_resource(h.r));
    // The second add answers true but takes no further reference, so a single release is still
    // enough to free the resource.
    EXPECT_TRUE(mgr.add_resource(h.r));
    EXPECT_EQ(h.r->get_ref(), 1);
    EXPECT_EQ(mgr.get_num_resources(), 1u);
    EXPECT_FALSE(mgr.add_resource(nullptr));
    mgr.kill_all_resources(nullptr, nullptr);
}

TEST(ResourceMgr, LookupsByIndexIdAndName) {
    TestMgr mgr;
    // Two resources share a name on purpose: the lookup by name must answer the one added first,
    // while index and id still reach the second.
    Held first("shared"), second("shared"), third("other");
    for (Held* h : {&first, &second, &third})
        mgr.add_resource(h->r);
    EXPECT_EQ(mgr.get_resource_by_index(1), second.r);
    // Valid indexes are 0 to 2 here; an index equal to the count already answers null.
    EXPECT_EQ(mgr.get_resource_by_index(3), nullptr);
    EXPECT_EQ(mgr.get_resource(third.id), third.r);
    EXPECT_EQ(mgr.get_resource(-5), nullptr);
    EXPECT_EQ(mgr.get_resource("shared"), first.r);
    EXPECT_EQ(mgr.get_resource("other"), third.r);
    // Names must match in full, so a leading part of "shared" finds nothing.
    EXPECT_EQ(mgr.get_resource("sha"), nullptr);
    EXPECT_EQ(mgr.get_resource(""), nullptr);
    EXPECT_EQ(mgr.get_resource(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_TRUE(mgr.has_resource(second.id));
    EXPECT_TRUE(mgr.has_resource(second.r));
    EXPECT_FALSE(mgr.has_resource(static_cast<const Resource*>(nullptr)));
    mgr.kill_all_resources(nullptr, nullptr);
    EXPECT_EQ(mgr.get_num_resources(), 0u);
    EXPECT_TRUE(first.gone() && second.gone() && third.gone());
}

TEST(ResourceMgr, ReleaseGivesUpOnlyWhatNobodyElseHolds) {
    TestMgr mgr;
    RecordingRenderer renderer;
    Held texture;
    mgr.add_resource(texture.r);
    texture.r->add_ref(); // a material holds it too
    // The count is 2, one for the list and one for the material. As somebody else holds the
    // resource, the call reports that count and gives up nothing, not even the list's own
    // reference.
    EXPECT_EQ(mgr.release_resource(&renderer, texture.r, nullptr), 2);
    EXPECT_EQ(texture.r->get_ref(), 2);
    EXPECT_TRUE(mgr.has_resource(texture.r));
    texture.r->remove_ref(); // the material lets go
    // Only the list's reference is left, so this call takes the count from 1 to 0, unlists the
    // resource and destroys it.
    EXPECT_EQ(mgr.release_resource(&renderer, texture.r, nullptr), 0);
    EXPECT_TRUE(texture.gone());
    EXPECT_EQ(mgr.get_num_resources(), 0u);
    // Its clean-up got the renderer the manager was given.
    EXPECT_EQ(renderer.count("texture_unload"), 1u);
}

TEST(ResourceMgr, ReleaseOfAResourceNotListedDropsNoReference) {
    TestMgr mgr;
    Held stranger;
    stranger.r->add_ref(); // its one holder
    // -1 marks a resource that is not in the list, and its holder's reference stays untouched. A
    // null resource answers 0 instead, as checked below.
    EXPECT_EQ(mgr.release_resource(nullptr, stranger.r, nullptr), -1);
    EXPECT_EQ(stranger.r->get_ref(), 1);
    EXPECT_FALSE(stranger.gone());
    EXPECT_FALSE(mgr.remove_resource(nullptr, stranger.r));
    EXPECT_EQ(stranger.r->get_ref(), 1);
    EXPECT_EQ(mgr.release_resource(nullptr, nullptr, nullptr), 0);
    stranger.r->release(nullptr);
    EXPECT_TRUE(stranger.gone());
}

TEST(ResourceMgr, ReleasingAResourceTwiceAnswersMinusOneTheSecondTime) {
    TestMgr mgr;
    Held h;
    mgr.add_resource(h.r);
    EXPECT_EQ(mgr.release_resource(nullptr, h.r, nullptr), 0);
    EXPECT_TRUE(h.gone());
    // The pointer is dangling by now. The manager has to find out from its list, by address alone,
    // that the resource is unknown before it reads anything through the pointer.
    EXPECT_EQ(mgr.release_resource(nullptr, h.r, nullptr), -1);
    EXPECT_FALSE(mgr.remove_resource(nullptr, h.r));
}

TEST(ResourceMgr, ReleaseAllKeepsHeldResourcesInOrder) {
    TestMgr mgr;
    Held one, two, three, four;
    for (Held* h : {&one, &two, &three, &four})
        mgr.add_resource(h->r);
    // The counts are now 1, 2, 1, 2. Freeing the first and third must not make the walk miss a
    // neighbour, and the survivors close up to indexes 0 and 1 in their old order.
    two.r->add_ref();
    four.r->add_ref();
    EXPECT_TRUE(mgr.release_all_resources(nullptr, nullptr));
    EXPECT_TRUE(one.gone());
    EXPECT_TRUE(three.gone());
    ASSERT_EQ(mgr.get_num_resources(), 2u);
    EXPECT_EQ(mgr.get_resource_by_index(0), two.r);
    EXPECT_EQ(mgr.get_resource_by_index(1), four.r);
    mgr.kill_all_resources(nullptr, nullptr);
}

TEST(ResourceMgr, AnotherRenderersResourceIsLeftAloneExceptByKillAll) {
    TestMgr mgr;
    RecordingRenderer renderer;
    Held foreign;
    // Any id that differs from the renderer's will do; the offset just guarantees the mismatch.
    foreign.r->set_renderer_id(renderer.get_id() + 1000);
    mgr.add_resource(foreign.r);
    // Here 0 means that nothing was done, whereas elsewhere it means the last reference went. The
    // checks on gone() and has_resource() below tell the two apart.
    EXPECT_EQ(mgr.release_resource(&renderer, foreign.r, nullptr), 0);
    EXPECT_FALSE(mgr.kill_resource(&renderer, foreign.r, nullptr));
    EXPECT_TRUE(mgr.release_all_resources(&renderer, nullptr));
    EXPECT_TRUE(mgr.stop(&renderer));
    EXPECT_FALSE(foreign.gone());
    EXPECT_TRUE(mgr.has_resource(foreign.r));
    // Unlike the calls above, killing everything ignores which renderer a resource belongs to, so
    // the list ends up empty.
    EXPECT_TRUE(mgr.kill_all_resources(&renderer, nullptr));
    EXPECT_TRUE(foreign.gone());
    EXPECT_EQ(mgr.get_num_resources(), 0u);
}

TEST(ResourceMgr, WithoutARendererTheRendererCheckPasses) {
    TestMgr mgr;
    Held h;
    // The id 7 matters only in being set: with a null renderer there is nothing to compare it
    // with, and the release goes ahead.
    h.r->set_renderer_id(7);
    mgr.add_resource(h.r);
    EXPECT_EQ(mgr.release_resource(nullptr, h.r, nullptr), 0);
    EXPECT_TRUE(h.gone());
}

TEST(ResourceMgr, OwnRenderersResourceIsReleased) {
    TestMgr mgr;
    RecordingRenderer renderer;
    Held h;
    h.r->set_renderer_id(renderer.get_id());
    mgr.add_resource(h.r);
    EXPECT_EQ(mgr.release_resource(&renderer, h.r, nullptr), 0);
    EXPECT_TRUE(h.gone());
}

TEST(ResourceMgr, KillFreesWhateverTheCount) {
    TestMgr mgr;
    Held listed, never_listed;
    mgr.add_resource(listed.r);
    listed.r->add_ref();
    // The count is 3 now: the list's reference and two more. A release would leave the resource
    // alone, but a kill destroys and unlists it regardless.
    listed.r->add_ref();
    EXPECT_TRUE(mgr.kill_resource(nullptr, listed.r, nullptr));
    EXPECT_TRUE(listed.gone());
    EXPECT_EQ(mgr.get_num_resources(), 0u);
    // Killing does not require registration, in contrast to release_resource(), which answers -1
    // for an unlisted resource.
    EXPECT_TRUE(mgr.kill_resource(nullptr, never_listed.r, nullptr));
    EXPECT_TRUE(never_listed.gone());
    EXPECT_FALSE(mgr.kill_resource(nullptr, nullptr, nullptr));
}

TEST(ResourceMgr, RemoveResourceUnlistsAndDropsTheListsReference) {
    TestMgr mgr;
    Held kept, dropped;
    mgr.add_resource(kept.r);
    mgr.add_resource(dropped.r);
    // kept has 2 references and dropped has 1. Removal takes one from each, so kept survives with
    // 1 and dropped is destroyed.
    kept.r->add_ref();
    EXPECT_TRUE(mgr.remove_resource(nullptr, kept.r));
    EXPECT_TRUE(mgr.remove_resource(nullptr, dropped.r));
    EXPECT_EQ(mgr.get_num_resources(), 0u);
    EXPECT_EQ(kept.r->get_ref(), 1);
    EXPECT_TRUE(dropped.gone());
    EXPECT_FALSE(mgr.remove_resource(nullptr, nullptr));
    // The remaining reference is the test's own, and no manager lists the resource any more, so
    // the test has to let go of it.
    kept.r->release(nullptr);
}

TEST(ResourceMgr, StartAnswersTrueAndStopReleasesTheUnheld) {
    TestMgr mgr;
    Held free_one, held_one;
    mgr.add_resource(free_one.r);
    mgr.add_resource(held_one.r);
    held_one.r->add_ref();
    EXPECT_TRUE(mgr.start(nullptr));
    // Stopping answers true even when a held resource stays behind in the list, which is why the
    // test still has to kill it at the end.
    EXPECT_TRUE(mgr.stop(nullptr));
    EXPECT_TRUE(free_one.gone());
    EXPECT_FALSE(held_one.gone());
    EXPECT_EQ(mgr.get_num_resources(), 1u);
    mgr.kill_all_resources(nullptr, nullptr);
}

TEST(ResourceMgr, KillAllSkipsAResourceThatAnEarlierReleaseDestroyed) {
    // A resource that owns another listed one as its child frees it on release.
    TestMgr mgr;
    Held parent, child;
    parent.r->add_child(child.r);
    mgr.add_resource(parent.r);
    mgr.add_resource(child.r);
    child.r->remove_ref(); // only the parent's entry holds it now
    // Destroying the parent also destroys the child, whose pointer was listed as well. The manager
    // must notice that the child is gone before touching it, or it would be freed twice.
    EXPECT_TRUE(mgr.kill_all_resources(nullptr, nullptr));
    EXPECT_TRUE(parent.gone());
    EXPECT_TRUE(child.gone());
}
