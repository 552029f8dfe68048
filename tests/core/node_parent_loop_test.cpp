// Parent links are the host's to set, so they may form a loop; adding a child
// under such a chain must answer instead of walking the loop for ever.
#include "common/bounded_child.h"
#include "common/log_capture.h"
#include "qvk/core/node.h"

#include <gtest/gtest.h>

#include <string>

using namespace qvk;

namespace {

const std::string LOOP_LINE = "the parent links above this node form a loop";

bool logged_loop(const qvk::test::LogCapture& log) {
    for (const std::string& line : log.lines())
        if (line.find(LOOP_LINE) != std::string::npos) return true;
    return false;
}

// Exit codes of the child: 0 when the add was refused with the loop line and
// the links were left as the host set them.
int add_under_loop(int loop_length) {
    qvk::test::LogCapture log;
    Node* chain[3] = {new Node, new Node, new Node};
    for (int k = 0; k < loop_length; ++k)
        chain[k]->set_parent(chain[(k + 1) % loop_length]);
    Node* child = new Node;
    if (chain[0]->add_child(child)) return 1;
    if (!logged_loop(log)) return 2;
    if (chain[0]->get_num_children() != 0 || child->get_ref() != 0 || child->get_parent()) return 3;
    for (int k = 0; k < loop_length; ++k)
        if (chain[k]->get_parent() != chain[(k + 1) % loop_length]) return 4;
    // Once the loop is broken the same add succeeds.
    chain[loop_length - 1]->set_parent(nullptr);
    return chain[0]->add_child(child) && child->get_parent() == chain[0] ? 0 : 5;
}

} // namespace

TEST(NodeParentLoop, AddChildUnderAParentLinkLoopIsRefusedWithALine) {
    for (int length : {1, 2, 3}) {
        SCOPED_TRACE("loop of " + std::to_string(length));
        EXPECT_EQ(qvk::test::run_in_bounded_child([length] { return add_under_loop(length); }), 0);
    }
}

TEST(NodeParentLoop, SetParentOnlySetsTheLink) {
    Node x;
    x.set_parent(&x);
    EXPECT_EQ(x.get_parent(), &x);
    EXPECT_EQ(x.get_num_children(), 0u);
    EXPECT_EQ(x.get_ref(), 0);
    x.set_parent(nullptr);
}
