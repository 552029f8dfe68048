// The plug-in interfaces are called by position from plug-ins built on their
// own: every added operation must sit in the vtable slot of its position,
// right after Plugin's nine.
#include "qvk/services/audio_plugin.h"
#include "qvk/services/freetype_gl_plugin_interface.h"
#include "qvk/services/gpu_monitor.h"
#include "qvk/services/opencl_plugin.h"
#include "qvk/services/simple_video.h"

#include <gtest/gtest.h>

#include "common/vtable_slots.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

namespace qvk {
namespace {

using test::expected_slot_field;
using test::virtual_slot_field;
using Slot = test::VirtualSlot;

// Each operations header is a list of QVK_PLUGIN_OP entries, and this definition turns every entry
// into one element of a slot table. INTERFACE is expanded only where an entry is used, so one
// definition serves all five tables as long as INTERFACE is redefined before each include.
#define QVK_PLUGIN_OP(position, result, name, parameters) QVK_VIRTUAL_SLOT(position, INTERFACE, name),
// The audio and FreeType lists are included a second time further down, with another meaning for
// QVK_PLUGIN_OP. Those headers must therefore not guard against repeated inclusion, or the later
// classes would get no operations.
#define INTERFACE Audio
const std::vector<Slot> AUDIO_SLOTS = {
#include "qvk/services/audio_plugin_operations.h"
};
#undef INTERFACE
#define INTERFACE SimpleVideo
const std::vector<Slot> SIMPLE_VIDEO_SLOTS = {
#include "qvk/services/simple_video_operations.h"
};
#undef INTERFACE
#define INTERFACE OpenCLPlugin
const std::vector<Slot> OPENCL_SLOTS = {
#include "qvk/services/opencl_plugin_operations.h"
};
#undef INTERFACE
#define INTERFACE GpuMonitor
const std::vector<Slot> GPU_MONITOR_SLOTS = {
#include "qvk/services/gpu_monitor_operations.h"
};
#undef INTERFACE
#define INTERFACE FreeTypeGLPluginInterface
const std::vector<Slot> FREETYPE_SLOTS = {
#include "qvk/services/freetype_gl_plugin_operations.h"
};
#undef INTERFACE
#undef QVK_PLUGIN_OP

// The counts are written out by hand as a second source: an operation dropped from the end of a
// list leaves the remaining positions in order, and only the count notices it.
TEST(PluginInterfaces, EachAddsItsOperationsInTheSlotsAfterPlugin) {
    const struct {
        const char* interface;
        const std::vector<Slot>* slots;
        std::size_t count;
    } tables[] = {
        {"Audio", &AUDIO_SLOTS, 21},
        {"SimpleVideo", &SIMPLE_VIDEO_SLOTS, 47},
        {"OpenCLPlugin", &OPENCL_SLOTS, 12},
        {"GpuMonitor", &GPU_MONITOR_SLOTS, 75},
        {"FreeTypeGLPluginInterface", &FREETYPE_SLOTS, 20},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.interface);
        ASSERT_EQ(t.slots->size(), t.count);
        // Plugin takes slots 0 to 8, so an interface's own operations start at 9. Audio's 21
        // operations, for example, fill slots 9 to 29.
        test::expect_slots_in_order(*t.slots, 9);
    }
}

// Declaring these four again in the interface overrides Plugin's virtuals and adds no new slots.
// They must stay at 5 to 8, or each operation after them would move.
TEST(PluginInterfaces, FreeTypeKeepsTheLifecycleSlotsOfPlugin) {
    EXPECT_EQ(virtual_slot_field(&FreeTypeGLPluginInterface::initialize), expected_slot_field(5));
    EXPECT_EQ(virtual_slot_field(&FreeTypeGLPluginInterface::terminate), expected_slot_field(6));
    EXPECT_EQ(virtual_slot_field(&FreeTypeGLPluginInterface::start), expected_slot_field(7));
    EXPECT_EQ(virtual_slot_field(&FreeTypeGLPluginInterface::stop), expected_slot_field(8));
}

// Gives a value-initialised result for any return type: zero, false or null. For void the return
// statement is discarded at compile time, and returning a void call from a void function is valid,
// so the macros below need no special case.
template <typename T> T answer() {
    if constexpr (!std::is_void_v<T>) return T{};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Every added operation implemented, the lifecycle ones not.
struct FreeTypeOwnOperationsOnly : FreeTypeGLPluginInterface {
// The same list now expands to member functions. Because each is marked override, an entry whose
// name or signature differs from the interface's virtual does not compile.
#define QVK_PLUGIN_OP(position, result, name, parameters)                                                    \
    result name parameters override {                                                                        \
        return answer<result>();                                                                             \
    }
#include "qvk/services/freetype_gl_plugin_operations.h"
#undef QVK_PLUGIN_OP
};
struct AudioOwnOperationsOnly : Audio {
#define QVK_PLUGIN_OP(position, result, name, parameters)                                                    \
    result name parameters override {                                                                        \
        return answer<result>();                                                                             \
    }
#include "qvk/services/audio_plugin_operations.h"
#undef QVK_PLUGIN_OP
};
#pragma GCC diagnostic pop

// Adds just the four lifecycle methods to the class above. That this is enough to make it concrete
// shows that the operations list leaves out no other pure virtual.
struct FreeTypeComplete : FreeTypeOwnOperationsOnly {
    bool initialize() override { return true; }
    bool terminate() override { return true; }
    bool start() override { return true; }
    bool stop() override { return true; }
};

// A FreeType plug-in must give its own lifecycle; the others may take Plugin's.
static_assert(std::is_abstract_v<FreeTypeOwnOperationsOnly>);
static_assert(!std::is_abstract_v<FreeTypeComplete>);
// If Audio had a pure virtual that its operations list does not mention, this class would still be
// abstract and the build would stop here.
static_assert(!std::is_abstract_v<AudioOwnOperationsOnly>);
static_assert(std::is_abstract_v<Audio> && std::is_abstract_v<SimpleVideo> &&
              std::is_abstract_v<OpenCLPlugin> && std::is_abstract_v<GpuMonitor>);
// Only OpenCLPlugin carries data of its own: one 64-bit member.
static_assert(sizeof(OpenCLPlugin) == sizeof(Plugin) + 8);
// Equal sizes mean that these interfaces add no data that enlarges the object. A member that does
// would move the data of every plug-in class derived from them.
static_assert(sizeof(Audio) == sizeof(Plugin) && sizeof(SimpleVideo) == sizeof(Plugin) &&
              sizeof(GpuMonitor) == sizeof(Plugin) && sizeof(FreeTypeGLPluginInterface) == sizeof(Plugin));

TEST(PluginInterfaces, APluginDerivedFromAnInterfaceIsAPlugin) {
    FreeTypeComplete plugin;
    Plugin* base = &plugin;
    EXPECT_TRUE(base->initialize());
    EXPECT_EQ(dynamic_cast<FreeTypeGLPluginInterface*>(base), &plugin);
    AudioOwnOperationsOnly audio;
    // Calls one of the generated overrides, whose answer is the value-initialised bool.
    EXPECT_FALSE(audio.is_playing());
}

} // namespace
} // namespace qvk
