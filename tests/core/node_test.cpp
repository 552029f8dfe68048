// Node: identity, types, the tree, reference counts, the traversals with the
// walk-node convention and the owner thread, tested on small trees.
#include "common/recording_renderer.h"
#include "qvk/core/node.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace qvk;
using qvk::test::RecordingRenderer;

namespace {

// Hooks write "<hook>:<name>" into a shared journal; the destructor writes
// "~<name>", so destruction order and double destruction both show.
struct Journal {
    // Hooks of different nodes land here in the order they ran, so a whole traversal can be
    // compared with a single list of names.
    std::vector<std::string> lines;
    // Searching backwards from position 0 tests only the start of the line. With hook "kill", the
    // line "kill:a1" gives "a1", while "~a1" and the lines of other hooks are skipped.
    std::vector<std::string> of(const std::string& hook) const {
        std::vector<std::string> out;
        for (const auto& line : lines)
            if (line.rfind(hook + ":", 0) == 0) out.push_back(line.substr(hook.size() + 1));
        return out;
    }
    // The whole line is compared, so asking for "a" does not count "~a1". A count rather than a
    // flag is returned, so that a double destruction reads as 2.
    int destroyed(const std::string& name) const {
        int n = 0;
        for (const auto& line : lines)
            n += line == "~" + name;
        return n;
    }
};

// Overrides the per-node hooks and leaves the walking functions to Node, so the journal shows
// which nodes a walk reached and in what order.
class TrackedNode : public Node {
public:
    TrackedNode(Journal& journal, const char* name) : journal_(journal) { set_name(name); }
    // The name can still be read here because the Node part is destroyed only after this body has
    // run.
    ~TrackedNode() override { journal_.lines.push_back(std::string("~") + get_name()); }

    bool _init(Renderer*) override { return note("init"); }
    bool _cleanup(Renderer*) override { return note("cleanup"); }
    bool _update(float) override { return note("update"); }
    bool _build() override { return note("build"); }
    // The node's id goes out as the first draw argument, which lets a recording renderer tell the
    // nodes apart. A null renderer is accepted and leaves only the journal line.
    void _render(Renderer* renderer) override {
        note("render");
        if (renderer) renderer->draw_points(get_id(), 0);
    }
    // The line is written before the base call because Node::_kill may destroy this object, after
    // which neither the journal reference nor the name could be used.
    bool _kill(Renderer* renderer) override {
        note("kill");
        return Node::_kill(renderer);
    }

private:
    // Returns true so that a hook can pass the result straight on as its own success.
    bool note(const char* hook) {
        journal_.lines.push_back(std::string(hook) + ":" + get_name());
        return true;
    }
    // Held by reference and written to by the destructor, so the journal has to outlive every node
    // that uses it.
    Journal& journal_;
};

class ObjectLike : public TrackedNode {
public:
    // Base constructors run first, so this call comes after Node has set its own type, and the
    // last type set is the one get_type reports.
    ObjectLike(Journal& j, const char* n) : TrackedNode(j, n) { set_type(NODE_TYPE_OBJECT); }
};

class MeshLike : public ObjectLike {
public:
    // Third type in the chain: after node and object, mesh becomes the reported type while the
    // earlier two still answer is_type_of.
    MeshLike(Journal& j, const char* n) : ObjectLike(j, n) { set_type(NODE_TYPE_MESH); }
};

// root -> a -> (a1, a2), root -> b
struct Tree {
    // Declared first so that it exists before the nodes take their reference to it, and is
    // destroyed only after the destructor body has released them.
    Journal journal;
    TrackedNode* root = new TrackedNode(journal, "root");
    TrackedNode* a = new TrackedNode(journal, "a");
    TrackedNode* a1 = new TrackedNode(journal, "a1");
    TrackedNode* a2 = new TrackedNode(journal, "a2");
    TrackedNode* b = new TrackedNode(journal, "b");
    // A test that destroys root itself must set this, or the destructor would release a dead
    // pointer.
    bool released = false;

    // The order of these calls is the sibling order the traversal tests expect: a before b, and a1
    // before a2.
    Tree() {
        root->add_child(a);
        a->add_child(a1);
        a->add_child(a2);
        root->add_child(b);
    }
    // One release of root is enough, since root has count 0 and the release walk gives up the
    // references held on its children.
    ~Tree() {
        if (!released) root->release(nullptr);
    }
};

using Names = std::vector<std::string>;

} // namespace

TEST(Node, NewNodeHasDocumentedDefaults) {
    Node* node = new Node();
    // The default name is built from the id, so a node with id 12 is called "node_12".
    EXPECT_EQ(std::string(node->get_name()), "node_" + std::to_string(node->get_id()));
    EXPECT_EQ(node->getid(), node->get_id());
    EXPECT_EQ(node->get_ref(), 0);
    EXPECT_EQ(node->get_type(), NODE_TYPE_NODE);
    EXPECT_TRUE(node->get_render_state());
    EXPECT_TRUE(node->get_children_render_state());
    EXPECT_EQ(node->get_parent(), nullptr);
    EXPECT_EQ(node->get_num_children(), 0u);
    EXPECT_EQ(node->get_renderer_id(), 0);
    EXPECT_EQ(node->get_user_data_ptr(), nullptr);
    EXPECT_TRUE(node->check_thread());
    // Count 0: one release destroys it.
    EXPECT_EQ(node->release(nullptr), 0);
}

TEST(Node, IdsDifferAndSetNameIgnoresNull) {
    Node* a = new Node();
    Node* b = new Node();
    // Holds only because no other node is created between the two allocations.
    EXPECT_EQ(b->get_id(), a->get_id() + 1);
    a->set_name("camera");
    a->set_name(nullptr);
    EXPECT_STREQ(a->get_name(), "camera");
    a->release(nullptr);
    b->release(nullptr);
}

// Each constructor in the chain adds its type, so is_type_of answers for the bases as well, while
// get_type gives just the most derived one.
TEST(Node, TypeListHoldsTheWholeClassChainBaseFirst) {
    Journal journal;
    MeshLike* mesh = new MeshLike(journal, "mesh");
    ObjectLike* object = new ObjectLike(journal, "object");
    EXPECT_EQ(mesh->get_type(), NODE_TYPE_MESH);
    EXPECT_TRUE(mesh->is_type_of(NODE_TYPE_NODE));
    EXPECT_TRUE(mesh->is_type_of(NODE_TYPE_OBJECT));
    EXPECT_TRUE(mesh->is_type_of(NODE_TYPE_MESH));
    EXPECT_FALSE(mesh->is_type_of(NODE_TYPE_RESOURCE));
    // Only a plain object's most derived type is 5.
    EXPECT_EQ(object->get_type(), NODE_TYPE_OBJECT);
    EXPECT_NE(mesh->get_type(), NODE_TYPE_OBJECT);
    mesh->release(nullptr);
    object->release(nullptr);
}

TEST(Node, TypeNumbersAreFixed) {
    EXPECT_EQ(NODE_TYPE_GPU_PROGRAM, 2);
    EXPECT_EQ(NODE_TYPE_MESH_PLATONIC_SOLID, 24);
    EXPECT_EQ(NODE_TYPE_MODEL, 25);
    EXPECT_EQ(NODE_TYPE_SKYBOX, 33);
    EXPECT_EQ(NODE_TYPE_PARTICLE_SYSTEM, 35);
    EXPECT_EQ(NODE_TYPE_LIGHT, 38);
    EXPECT_EQ(NODE_TYPE_GPU_BUFFER, 49);
}

TEST(Node, AddChildTakesAReferenceAndSetsTheParent) {
    Tree t;
    EXPECT_EQ(t.root->get_num_children(), 2u);
    EXPECT_EQ(t.root->get_child(0), t.a);
    EXPECT_EQ(t.root->get_child(1), t.b);
    // An index equal to the number of children gives null instead of reading past the list.
    EXPECT_EQ(t.root->get_child(2), nullptr);
    EXPECT_EQ(t.a->get_parent(), t.root);
    // New nodes start at 0, so this 1 is the reference add_child took for the parent.
    EXPECT_EQ(t.a->get_ref(), 1);
}

TEST(Node, AddingAChildTwiceNullItselfOrAnAncestorIsRefused) {
    Tree t;
    EXPECT_FALSE(t.root->add_child(t.a));
    // A refused add must not touch the count: a surplus reference here would keep a alive after
    // its parent lets go.
    EXPECT_EQ(t.a->get_ref(), 1);
    EXPECT_EQ(t.root->get_num_children(), 2u);
    EXPECT_FALSE(t.root->add_child(nullptr));
    EXPECT_FALSE(t.a->add_child(t.a));
    // Accepting this would close the ring root, a, a1, root, and a walk down the children would
    // then have no end.
    EXPECT_FALSE(t.a1->add_child(t.root));
    EXPECT_EQ(t.root->get_ref(), 0);
}

TEST(Node, RemoveChildFindsGrandchildrenAndReturnsTheNewCount) {
    Tree t;
    // The search goes below the direct children, since a2 hangs under a. The result is a2's
    // reference count after the drop from 1 to 0; removal does not destroy the node, so it can
    // still be used below.
    EXPECT_EQ(t.root->remove_child(t.a2), 0);
    EXPECT_EQ(t.a2->get_parent(), nullptr);
    EXPECT_EQ(t.a->get_num_children(), 1u);
    EXPECT_EQ(t.root->remove_child(t.a2), -1); // nowhere below any more
    EXPECT_EQ(t.b->remove_child(t.a), -1);     // b has no children
    EXPECT_EQ(t.root->remove_child(nullptr), -1);
    // Nothing lists a2 any more, so the tree's own release would not reach it and the test has to
    // destroy it.
    t.a2->release(nullptr);
    EXPECT_EQ(t.journal.destroyed("a2"), 1);
}

TEST(Node, FindChildSearchesTheSubtreeOnlyWithAWalkNode) {
    Tree t;
    EXPECT_EQ(t.root->find_child("a"), t.a);
    // Without a walk node only the direct children are compared, which is why a is found and a2 is
    // not.
    EXPECT_EQ(t.root->find_child("a2"), nullptr);
    EXPECT_EQ(t.root->find_child("a2", t.root), t.a2);
    EXPECT_EQ(t.root->find_child(t.a1->get_id()), nullptr);
    EXPECT_EQ(t.root->find_child(t.a1->get_id(), t.root), t.a1);
    EXPECT_EQ(t.root->find_child("A"), nullptr); // case-sensitive
    // The cast picks the overload that takes a name; there is another one that takes an id.
    EXPECT_EQ(t.root->find_child(static_cast<const char*>(nullptr), t.root), nullptr);
}

TEST(Node, TraversalsVisitInTheirDocumentedOrders) {
    Tree t;
    t.root->init(nullptr);
    t.root->update(0.016f);
    t.root->build();
    t.root->cleanup(nullptr);
    // A node comes before its children here, with each subtree finished before the next sibling
    // starts. Cleanup is the exception and handles the children before their parent.
    const Names pre = {"root", "a", "a1", "a2", "b"};
    const Names post = {"a1", "a2", "a", "b", "root"};
    EXPECT_EQ(t.journal.of("init"), pre);
    EXPECT_EQ(t.journal.of("update"), pre);
    EXPECT_EQ(t.journal.of("build"), pre);
    EXPECT_EQ(t.journal.of("cleanup"), post);
}

TEST(Node, RenderReachesTheRendererInTreeOrder) {
    Tree t;
    RecordingRenderer renderer;
    t.root->render(&renderer);
    std::vector<long long> drawn;
    // Argument 0 is the id that TrackedNode::_render passed to draw_points.
    for (const auto& call : renderer.calls())
        drawn.push_back(call.integer(0));
    const std::vector<long long> expected = {t.root->get_id(), t.a->get_id(), t.a1->get_id(), t.a2->get_id(),
                                             t.b->get_id()};
    EXPECT_EQ(drawn, expected);
}

// The node's own flag does not prune its subtree: with {false, true} a is skipped but a1 and a2
// are still drawn. Only the children flag stops the descent.
TEST(Node, RenderFlagsStopTheNodeOrItsChildrenIndependently) {
    struct Case {
        bool render, children_render;
        Names drawn;
    } const cases[] = {
        {true, true, {"a", "a1", "a2"}},
        {false, true, {"a1", "a2"}},
        {true, false, {"a"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        Tree t;
        t.a->set_render_state(c.render);
        t.a->set_children_render_state(c.children_render);
        t.a->render(nullptr);
        EXPECT_EQ(t.journal.of("render"), c.drawn) << c.render << c.children_render;
    }
}

// The first call changes root alone, so a keeps its flag. Naming root as the walk node carries the
// same value down to a2, two levels below.
TEST(Node, SetRenderStateWithTheNodeItselfCoversTheSubtree) {
    Tree t;
    t.root->set_render_state(false);
    EXPECT_FALSE(t.root->get_render_state());
    EXPECT_TRUE(t.a->get_render_state());
    t.root->set_render_state(false, t.root);
    EXPECT_FALSE(t.a->get_render_state());
    EXPECT_FALSE(t.a2->get_render_state());
    t.root->set_children_render_state(false, t.root);
    EXPECT_FALSE(t.a1->get_children_render_state());
}

TEST(Node, WalkNodeChoosesWhoseChildrenAreWalked) {
    Tree t;
    // The hook runs on root; the children walked are a's.
    t.root->update(0.0f, t.a);
    // Neither a nor b appears: the walk node supplies its children but does not get the hook
    // itself.
    EXPECT_EQ(t.journal.of("update"), (Names{"root", "a1", "a2"}));
}

TEST(Node, ReleaseOfASurvivingNodeStillReleasesItsChildren) {
    Tree t;
    t.a->add_ref(); // a is held elsewhere too: count 2
    // The count goes from 2 to 1, so a survives, yet the walk has already released its children
    // and emptied its list.
    EXPECT_EQ(t.a->release(nullptr), 1);
    EXPECT_EQ(t.a->get_num_children(), 0u);
    EXPECT_EQ(t.journal.destroyed("a1"), 1);
    EXPECT_EQ(t.journal.destroyed("a2"), 1);
    EXPECT_EQ(t.journal.destroyed("a"), 0);
}

TEST(Node, ReleaseWalkDestroysTheTreeDepthFirstOnce) {
    Tree t;
    EXPECT_EQ(t.root->release(nullptr), 0);
    t.released = true;
    // Releasing also runs the cleanup hook, children before parents, although no test code called
    // cleanup.
    EXPECT_EQ(t.journal.of("cleanup"), (Names{"a1", "a2", "a", "b", "root"}));
    for (const char* name : {"root", "a", "a1", "a2", "b"})
        EXPECT_EQ(t.journal.destroyed(name), 1) << name;
}

TEST(Node, ChildThatSurvivesItsParentsReleaseKeepsNoParentLink) {
    Tree t;
    t.b->add_ref(); // b is held by someone else
    // b goes from 2 to 1 here and outlives root. Its parent link has to be cleared, or it would
    // point at a destroyed node.
    t.root->release(nullptr);
    t.released = true;
    EXPECT_EQ(t.journal.destroyed("root"), 1);
    EXPECT_EQ(t.journal.destroyed("b"), 0);
    EXPECT_EQ(t.b->get_parent(), nullptr);
    EXPECT_EQ(t.b->release(nullptr), 0);
}

TEST(Node, DestroyingAParentWithoutAWalkClearsItsChildrensLinks) {
    Journal journal;
    TrackedNode* parent = new TrackedNode(journal, "parent");
    TrackedNode* child = new TrackedNode(journal, "child");
    parent->add_child(child);
    // This is the step for a single node, with no descent, so the child keeps the reference that
    // add_child took and its count stays 1.
    parent->_release(nullptr); // no walk: the child stays alive
    EXPECT_EQ(journal.destroyed("parent"), 1);
    EXPECT_EQ(child->get_parent(), nullptr);
    EXPECT_EQ(child->get_ref(), 1);
    // Drops the reference left over from the destroyed parent, from 1 to 0, which destroys the
    // child.
    child->release(nullptr);
}

TEST(Node, ChildReleasedByTheHostIsNotReleasedAgainByItsParent) {
    Tree t;
    // The only reference to a2 belongs to a, so this takes the count to 0 and destroys it. The
    // parent's list must lose the entry at once, or the later release of root would reach a dead
    // node.
    EXPECT_EQ(t.a2->release(nullptr), 0); // the host drops the parent's reference
    EXPECT_EQ(t.a->get_num_children(), 1u);
    t.root->release(nullptr);
    t.released = true;
    EXPECT_EQ(t.journal.destroyed("a2"), 1);
    EXPECT_EQ(t.journal.destroyed("a"), 1);
}

TEST(Node, KillDestroysWhateverTheCountsChildrenFirst) {
    Tree t;
    // Two extra references bring a to 3. A release would leave it alive, but kill ignores the
    // count.
    t.a->add_ref();
    t.a->add_ref();
    EXPECT_TRUE(t.root->kill(nullptr));
    t.released = true;
    EXPECT_EQ(t.journal.of("kill"), (Names{"a1", "a2", "a", "b", "root"}));
    for (const char* name : {"root", "a", "a1", "a2", "b"})
        EXPECT_EQ(t.journal.destroyed(name), 1) << name;
}

TEST(Node, ListedUnderTwoParentsIsKilledOnce) {
    Tree t;
    t.b->add_child(t.a1); // a1 is now under a and under b
    // Each parent holds a reference of its own.
    EXPECT_EQ(t.a1->get_ref(), 2);
    t.root->kill(nullptr);
    t.released = true;
    EXPECT_EQ(t.journal.destroyed("a1"), 1);
    // Five nodes give five lines: a1 is listed twice but its hook runs once, because it is gone by
    // the time b's children are walked.
    EXPECT_EQ(t.journal.of("kill").size(), 5u);
}

// The walk reaches a1 through a, taking it from 2 to 1, and again through b, taking it from 1 to
// 0, so it is destroyed on the second visit.
TEST(Node, ReleaseOfANodeListedUnderTwoParentsReleasesBothReferences) {
    Tree t;
    t.b->add_child(t.a1);
    t.root->release(nullptr);
    t.released = true;
    EXPECT_EQ(t.journal.destroyed("a1"), 1);
}

// The victim stands 1 to 3 places after the killer: every later sibling is
// checked, not only the next one, and the others are still visited.
TEST(Node, HookThatDestroysASiblingMidWalkIsSafe) {
    // Destroys one sibling from inside the update hook, while the walk over their common parent's
    // children is still under way.
    struct Killer : TrackedNode {
        Killer(Journal& j, Node* victim) : TrackedNode(j, "killer"), victim_(victim) {}
        bool _update(float step) override {
            if (victim_) victim_->kill(nullptr);
            // Cleared so that a second update would not touch the destroyed node.
            victim_ = nullptr;
            return TrackedNode::_update(step);
        }
        Node* victim_ = nullptr;
    };
    const char* const names[3] = {"s1", "s2", "s3"};
    for (int place = 0; place < 3; ++place) {
        Journal journal;
        TrackedNode* root = new TrackedNode(journal, "root");
        // Created without a victim because the siblings do not exist yet. It is added first, so
        // each possible victim lies ahead of it in the walk.
        Killer* killer = new Killer(journal, nullptr);
        root->add_child(killer);
        Names expected{"root", "killer"};
        for (int k = 0; k < 3; ++k) {
            auto* sibling = new TrackedNode(journal, names[k]);
            root->add_child(sibling);
            if (k == place)
                killer->victim_ = sibling;
            else
                expected.push_back(names[k]);
        }
        // With place 1 the victim is s2, and the walk must give root, killer, s1, s3.
        root->update(0.0f);
        EXPECT_EQ(journal.of("update"), expected) << "victim " << names[place];
        // Four children were added and the killed one has left the list.
        EXPECT_EQ(root->get_num_children(), 3u);
        root->release(nullptr);
        EXPECT_EQ(journal.destroyed(names[place]), 1);
    }
}

TEST(Node, KillWithItsParentAsWalkNodeDestroysItOnce) {
    Tree t;
    // a is among root's children, so the walk kills it before its own _kill.
    EXPECT_TRUE(t.a->kill(nullptr, t.root));
    EXPECT_EQ(t.journal.destroyed("a"), 1);
    EXPECT_EQ(t.journal.destroyed("b"), 1);
    // Both children were killed through the walk node, but root itself was not, so the tree's
    // destructor can still release it.
    EXPECT_EQ(t.root->get_num_children(), 0u);
}

TEST(Node, ReferenceCountOperations) {
    Node* node = new Node();
    EXPECT_EQ(node->add_ref(), 1);
    EXPECT_EQ(node->add_ref(), 2);
    EXPECT_EQ(node->remove_ref(), 1);
    // Sets the count to 0 without destroying the node, which is why it can be used again below.
    node->reset_ref();
    EXPECT_EQ(node->get_ref(), 0);
    node->add_ref();
    node->add_ref();
    EXPECT_EQ(node->_release(nullptr), 1);
    // The step from 1 to 0 destroys the node, so it must not be touched afterwards.
    EXPECT_EQ(node->_release(nullptr), 0);
}

TEST(Node, ClearChildrenListLeavesCountsAndLinks) {
    Tree t;
    t.a->clear_children_list();
    EXPECT_EQ(t.a->get_num_children(), 0u);
    EXPECT_EQ(t.a1->get_ref(), 1);
    EXPECT_EQ(t.a1->get_parent(), t.a);
    // The emptied list no longer leads to these nodes, but they still carry the count 1 their
    // parent gave them. Resetting it to 0 lets a single release destroy each one.
    t.a1->reset_ref();
    t.a1->release(nullptr);
    t.a2->reset_ref();
    t.a2->release(nullptr);
}

TEST(Node, OwnerThreadIsTheCreatorUntilUpdated) {
    Node* node = new Node();
    // Both flags start with the value opposite to the expected one, so a worker that did nothing
    // would fail the checks.
    bool other_thread_owns = true;
    bool after_update = false;
    std::thread worker([&] {
        other_thread_owns = node->check_thread();
        node->update_thread();
        after_update = node->check_thread();
    });
    // The flags are read only after the join, so the two threads never access them at the same
    // time.
    worker.join();
    EXPECT_FALSE(other_thread_owns);
    EXPECT_TRUE(after_update);
    // Ownership has moved to the worker, so the creating thread is now refused.
    EXPECT_FALSE(node->check_thread());
    EXPECT_EQ(node->get_thread_ptr()->get_thread_id_win32(), node->get_thread().get_thread_id_win32());
    node->release(nullptr);
}

TEST(Node, HostFieldsAreKept) {
    Node* node = new Node();
    int data = 0;
    node->set_layer(3);
    node->set_user_data_ptr(&data);
    node->set_renderer_id(9);
    EXPECT_EQ(node->get_layer(), 3);
    EXPECT_EQ(node->get_user_data_ptr(), &data);
    EXPECT_EQ(node->get_renderer_id(), 9);
    node->release(nullptr);
}
