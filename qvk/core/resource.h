#pragma once
// The node class of GPU programs, materials, textures and GPU buffers: what a
// resource manager holds.

#include "qvk/api.h"
#include "qvk/core/node.h"

namespace qvk {

class QVK_API Resource : public Node {
public:
    Resource();
    ~Resource() override;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

private:
    struct Private;
    Private* p_;
};

} // namespace qvk
