#include "qvk/core/resource.h"

namespace qvk {

// Holds nothing yet; it keeps the class's layout open for later fields.
struct Resource::Private {
    char reserved = 0;
};

Resource::Resource() : p_(new Private) {
    set_type(NODE_TYPE_RESOURCE);
}

Resource::~Resource() {
    delete p_;
}

} // namespace qvk
