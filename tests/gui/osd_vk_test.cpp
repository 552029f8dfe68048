// The on-screen display over Vulkan with the test as its host: lavapipe
// under the validation layer (errors and validation warnings fail the test),
// the host's own render pass into an R8G8B8A8 image read back after the draw.
// The function tables are built in the order vulkan_core.h declares the 1.0
// commands, read from the installed header itself.
#include "osd_text_reference.h"
#include "qvk/gui/osd.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kDejaVu = qvk::test::OSD_FONT_FILE;
// The loader is pointed at this one driver manifest, so the tests run on the software driver
// whatever graphics card the machine has.
const char* const kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
const char* const kValidationLayer = "VK_LAYER_KHRONOS_validation";
constexpr float kPixelHeight = qvk::test::OSD_PIXEL_HEIGHT;
constexpr int kBakeSize = qvk::test::OSD_BAKE_SIZE;
// Unsigned to match Vulkan's extents; lit_pixels casts to int before comparing with the signed box
// edges.
constexpr std::uint32_t kWidth = 128;
constexpr std::uint32_t kHeight = 64;

using qvk::test::Box;
using qvk::test::stb_quads;

// The Vulkan 1.0 commands of the header, in its order, split into those
// taking a device-level first parameter and the others.
void header_commands(std::vector<std::string>* device, std::vector<std::string>* instance) {
    std::ifstream in("/usr/include/vulkan/vulkan_core.h");
    std::stringstream all;
    all << in.rdbuf();
    const std::string h = all.str();
    // The two version defines bracket the 1.0 block of the header, so commands of later versions
    // stay out and cannot shift the positions the tests rely on.
    const std::size_t begin = h.find("#define VK_VERSION_1_0 1");
    const std::size_t end = h.find("#define VK_VERSION_1_1 1");
    const std::string marker = "VKAPI_ATTR ";
    // Each list starts with its own lookup function at index 0. Both are skipped in the loop,
    // otherwise they would appear twice and move what follows them.
    device->assign(1, "vkGetDeviceProcAddr");
    instance->assign(1, "vkGetInstanceProcAddr");
    for (std::size_t at = h.find(marker, begin); at != std::string::npos && at < end;
         at = h.find(marker, at + 1)) {
        // The 11 is the length of "VKAPI_CALL " with its space, so the name starts at "vk".
        const std::size_t name = h.find("VKAPI_CALL vk", at) + 11;
        const std::size_t open = h.find('(', name);
        const std::string command = h.substr(name, open - name);
        std::size_t p = h.find_first_not_of(" \n\t", open + 1);
        // Cuts out the first word of the parameter list: vkCmdDraw gives "VkCommandBuffer" and
        // goes to the device list, while vkCreateInstance gives "const" and goes to the instance
        // list.
        const std::string first = h.substr(p, h.find_first_of(" \n\t*", p) - p);
        if (command == "vkGetDeviceProcAddr" || command == "vkGetInstanceProcAddr") continue;
        const bool dev = first == "VkDevice" || first == "VkQueue" || first == "VkCommandBuffer";
        (dev ? device : instance)->push_back(command);
    }
}

// Turns layer messages into test failures. Warnings count only when they are of the validation
// type, so general and performance warnings pass silently. ADD_FAILURE does not stop the test, and
// returning VK_FALSE lets the Vulkan call that caused the message go ahead.
VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                          VkDebugUtilsMessageTypeFlagsEXT type,
                                          const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    const bool error = severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    const bool warning = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) &&
                         (type & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT);
    if (error || warning) ADD_FAILURE() << "Vulkan: " << (data->pMessage ? data->pMessage : "");
    return VK_FALSE;
}

// Recording and failing stand-ins for table entries: each recording one
// notes what the overlay made or recorded, then calls the driver's command.
struct Recorded {
    std::vector<VkImage> images; // created, in order (a font's image at init)
    // Parallel to buffer_sizes: entry i of both describes the same buffer, in order of creation.
    // Destroyed buffers stay listed, so the size counts creations, not live buffers.
    std::vector<VkBuffer> buffers;
    std::vector<VkDeviceSize> buffer_sizes;
    std::vector<VkBuffer> destroyed_buffers;
    // Per image, its layout transitions ("old>new") and copies ("copy") in
    // recording order, each after a space.
    std::map<VkImage, std::string> uploads;
    // Off: vkCmdDraw is counted in held_draws instead of recorded (a draw
    // outside a render pass, where Vulkan allows no vkCmdDraw).
    bool forward_draws = true;
    int held_draws = 0;
};
// Global because a Vulkan function pointer carries no user data. It outlives a test, so it is
// reset whenever recording starts.
Recorded g_recorded;

// The driver's own commands, filled in by wrap(). A recording function calls through its member
// without a check, so it must not run before its entry has been wrapped.
struct NextCommands {
    PFN_vkCreateBuffer create_buffer = nullptr;
    PFN_vkDestroyBuffer destroy_buffer = nullptr;
    PFN_vkCreateImage create_image = nullptr;
    PFN_vkCmdDraw draw = nullptr;
    PFN_vkCmdCopyBufferToImage copy_buffer_to_image = nullptr;
    PFN_vkCmdPipelineBarrier pipeline_barrier = nullptr;
};
NextCommands g_next;

VKAPI_ATTR VkResult VKAPI_CALL recording_create_buffer(VkDevice d, const VkBufferCreateInfo* i,
                                                       const VkAllocationCallbacks* a, VkBuffer* b) {
    const VkResult result = g_next.create_buffer(d, i, a, b);
    // The handle is valid only after a successful call, so the record is made afterwards and
    // failed creations are left out.
    if (result == VK_SUCCESS) {
        g_recorded.buffers.push_back(*b);
        g_recorded.buffer_sizes.push_back(i->size);
    }
    return result;
}
VKAPI_ATTR void VKAPI_CALL recording_destroy_buffer(VkDevice d, VkBuffer b, const VkAllocationCallbacks* a) {
    g_recorded.destroyed_buffers.push_back(b);
    g_next.destroy_buffer(d, b, a);
}
VKAPI_ATTR VkResult VKAPI_CALL recording_create_image(VkDevice d, const VkImageCreateInfo* i,
                                                      const VkAllocationCallbacks* a, VkImage* image) {
    const VkResult result = g_next.create_image(d, i, a, image);
    if (result == VK_SUCCESS) g_recorded.images.push_back(*image);
    return result;
}
VKAPI_ATTR void VKAPI_CALL recording_draw(VkCommandBuffer cb, std::uint32_t vertices, std::uint32_t instances,
                                          std::uint32_t first_vertex, std::uint32_t first_instance) {
    // The held branch drops the draw completely: nothing reaches the driver, which lets a draw
    // call run outside a render pass just to see what else it records.
    if (g_recorded.forward_draws)
        g_next.draw(cb, vertices, instances, first_vertex, first_instance);
    else
        ++g_recorded.held_draws;
}
VKAPI_ATTR void VKAPI_CALL recording_copy_buffer_to_image(VkCommandBuffer cb, VkBuffer buffer, VkImage image,
                                                          VkImageLayout layout, std::uint32_t n,
                                                          const VkBufferImageCopy* regions) {
    // Indexing the map creates an empty string for an image seen for the first time, so no entry
    // has to be prepared.
    g_recorded.uploads[image] += " copy";
    g_next.copy_buffer_to_image(cb, buffer, image, layout, n, regions);
}
VKAPI_ATTR void VKAPI_CALL recording_pipeline_barrier(
    VkCommandBuffer cb, VkPipelineStageFlags from, VkPipelineStageFlags to, VkDependencyFlags flags,
    std::uint32_t n_memory, const VkMemoryBarrier* memory, std::uint32_t n_buffer,
    const VkBufferMemoryBarrier* buffer, std::uint32_t n_image, const VkImageMemoryBarrier* image) {
    // Image barriers are written down as numbers, so undefined to transfer-destination reads "
    // 0>7". Memory and buffer barriers are passed on without a record.
    for (std::uint32_t i = 0; i < n_image; ++i)
        g_recorded.uploads[image[i].image] +=
            " " + std::to_string(image[i].oldLayout) + ">" + std::to_string(image[i].newLayout);
    g_next.pipeline_barrier(cb, from, to, flags, n_memory, memory, n_buffer, buffer, n_image, image);
}

// The driver's query, kept by the test that puts no_host_visible_memory in its place; it has to be
// set before that function is called.
PFN_vkGetPhysicalDeviceMemoryProperties g_memory_properties = nullptr;
// Device-local types only: no buffer finds host-visible memory.
VKAPI_ATTR void VKAPI_CALL no_host_visible_memory(VkPhysicalDevice p, VkPhysicalDeviceMemoryProperties* m) {
    g_memory_properties(p, m);
    // Masking clears every other flag but keeps the number and order of the types. A type that is
    // both device-local and host-visible stays as device-local alone, so an image can still find
    // memory while a staging buffer cannot.
    for (std::uint32_t i = 0; i < m->memoryTypeCount; ++i)
        m->memoryTypes[i].propertyFlags &= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
}

// Plays the host: it owns the instance, device, target image and readback buffer, and passes the
// overlay just handles and function tables. Each test gets a new device, so the leak check at its
// destruction covers that test alone.
class OsdVkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::ifstream(kLavapipeIcd).good())
            << "no lavapipe driver at " << kLavapipeIcd << ": install the Debian package mesa-vulkan-drivers";
        // Has to come before the first Vulkan call, when the loader looks for drivers. Older
        // loaders read the first variable, newer ones the second.
        setenv("VK_ICD_FILENAMES", kLavapipeIcd, 1);
        setenv("VK_DRIVER_FILES", kLavapipeIcd, 1);
        std::uint32_t n = 0;
        // The first call gives the count, the second fills the array sized from it; the device and
        // queue family queries work the same way.
        vkEnumerateInstanceLayerProperties(&n, nullptr);
        std::vector<VkLayerProperties> layers(n);
        vkEnumerateInstanceLayerProperties(&n, layers.data());
        bool layer = false;
        for (const VkLayerProperties& l : layers)
            layer = layer || std::strcmp(l.layerName, kValidationLayer) == 0;
        ASSERT_TRUE(layer) << "no " << kValidationLayer
                           << ": install the Debian package vulkan-validationlayers";
        // The order matters: the device comes from the instance, the tables need both to look up
        // commands, and the target needs the device's memory types.
        make_instance();
        make_device();
        make_tables();
        make_target();
    }
    void TearDown() override {
        // Leaves nothing of the overlay on the device: the validation layer
        // reports every object still alive when the device is destroyed.
        yv_osd_vk_terminate();
        // SetUp may have stopped early, so the handles are tested first. Within a device the rest
        // may still be null, which Vulkan's destroy and free calls accept.
        if (device_) {
            vkDeviceWaitIdle(device_);
            vkDestroyBuffer(device_, readback_, nullptr);
            vkFreeMemory(device_, readback_memory_, nullptr);
            // Users go before what they use: the framebuffer before its view, the view before its
            // image, the image before its memory.
            vkDestroyFramebuffer(device_, framebuffer_, nullptr);
            vkDestroyRenderPass(device_, render_pass_, nullptr);
            vkDestroyImageView(device_, view_, nullptr);
            vkDestroyImage(device_, image_, nullptr);
            vkFreeMemory(device_, image_memory_, nullptr);
            vkDestroyCommandPool(device_, pool_, nullptr);
            vkDestroyDevice(device_, nullptr);
        }
        // Kept until the device is gone, because the leak reports made while destroying the device
        // arrive through this messenger. The destroy function belongs to an extension and is
        // looked up through the instance.
        if (messenger_) {
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
            destroy(instance_, messenger_, nullptr);
        }
        if (instance_) vkDestroyInstance(instance_, nullptr);
        // Clears fonts that a terminate did not take along, such as the one left after a failed
        // init, so the next test starts with none.
        yv_osd_kill_all_fonts();
    }

    void make_instance() {
        VkDebugUtilsMessengerCreateInfoEXT messenger{};
        messenger.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        messenger.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        messenger.pfnUserCallback = on_message;
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.apiVersion = VK_API_VERSION_1_0;
        const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        // Chaining the messenger's description here covers vkCreateInstance and vkDestroyInstance
        // themselves, when the messenger object does not exist yet or any more.
        info.pNext = &messenger;
        info.pApplicationInfo = &app;
        info.enabledLayerCount = 1;
        info.ppEnabledLayerNames = &kValidationLayer;
        info.enabledExtensionCount = 1;
        info.ppEnabledExtensionNames = extensions;
        ASSERT_EQ(vkCreateInstance(&info, nullptr, &instance_), VK_SUCCESS);
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
        ASSERT_NE(create, nullptr);
        ASSERT_EQ(create(instance_, &messenger, nullptr, &messenger_), VK_SUCCESS);
    }

    void make_device() {
        std::uint32_t n = 0;
        vkEnumeratePhysicalDevices(instance_, &n, nullptr);
        std::vector<VkPhysicalDevice> devices(n);
        vkEnumeratePhysicalDevices(instance_, &n, devices.data());
        for (VkPhysicalDevice d : devices) {
            VkPhysicalDeviceProperties p;
            vkGetPhysicalDeviceProperties(d, &p);
            // Lavapipe reports a device name containing "llvmpipe", the rasteriser it is built on.
            if (std::strstr(p.deviceName, "llvmpipe")) physical_ = d;
        }
        ASSERT_NE(physical_, nullptr) << "no lavapipe device: install the Debian package mesa-vulkan-drivers";
        vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);
        vkGetPhysicalDeviceQueueFamilyProperties(physical_, &n, nullptr);
        std::vector<VkQueueFamilyProperties> families(n);
        vkGetPhysicalDeviceQueueFamilyProperties(physical_, &n, families.data());
        // Takes the first family with graphics. Such a family can also do transfers, so one queue
        // serves the render pass, the overlay's uploads and the readback.
        for (std::uint32_t i = 0; i < n; ++i)
            if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
                family_ = i;
                break;
            }
        const float priority = 1.0f;
        VkDeviceQueueCreateInfo queue{};
        queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queue.queueFamilyIndex = family_;
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;
        // No features or device extensions are enabled, so the layer reports an overlay that
        // depends on one.
        VkDeviceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        info.queueCreateInfoCount = 1;
        info.pQueueCreateInfos = &queue;
        ASSERT_EQ(vkCreateDevice(physical_, &info, nullptr, &device_), VK_SUCCESS);
        vkGetDeviceQueue(device_, family_, 0, &queue_);
        VkCommandPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool.queueFamilyIndex = family_;
        ASSERT_EQ(vkCreateCommandPool(device_, &pool, nullptr, &pool_), VK_SUCCESS);
    }

    void make_tables() {
        std::vector<std::string> device, instance;
        header_commands(&device, &instance);
        // Makes index 116, checked below, valid before it is used.
        ASSERT_GT(device.size(), 116u);
        for (const std::string& name : device)
            device_table_.push_back(reinterpret_cast<void*>(vkGetDeviceProcAddr(device_, name.c_str())));
        // Entry 0 is set to the loader's function directly instead of the result of looking it up
        // through the device.
        device_table_[0] = reinterpret_cast<void*>(vkGetDeviceProcAddr);
        for (const std::string& name : instance)
            instance_table_.push_back(
                reinterpret_cast<void*>(vkGetInstanceProcAddr(instance_, name.c_str())));
        // Spot checks near the start and end of the lists. A header with another order or an extra
        // command would shift entries, and the overlay and wrap() would then call the wrong
        // function through a pointer of the wrong type.
        ASSERT_EQ(instance[7], "vkGetPhysicalDeviceProperties");
        ASSERT_EQ(device[6], "vkAllocateMemory");
        ASSERT_EQ(device[116], "vkCmdPushConstants");
    }

    std::uint32_t memory_type(std::uint32_t bits, VkMemoryPropertyFlags wanted) const {
        // Bit i of the mask stands for memory type i, and all wanted flags must be present, not
        // just one. With mask 0b101 and type 0 lacking a flag, type 2 is the next candidate; type
        // 1 is skipped whatever its flags.
        for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i)
            if ((bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
        return 0;
    }

    VkDeviceMemory allocate(const VkMemoryRequirements& req, VkMemoryPropertyFlags wanted) {
        VkMemoryAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        info.allocationSize = req.size;
        info.memoryTypeIndex = memory_type(req.memoryTypeBits, wanted);
        VkDeviceMemory m = VK_NULL_HANDLE;
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. The caller
        // owns the memory, and TearDown frees it.
        EXPECT_EQ(vkAllocateMemory(device_, &info, nullptr, &m), VK_SUCCESS);
        return m;
    }

    void make_target() {
        VkImageCreateInfo image{};
        image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        image.imageType = VK_IMAGE_TYPE_2D;
        image.format = VK_FORMAT_R8G8B8A8_UNORM;
        image.extent = {kWidth, kHeight, 1};
        image.mipLevels = 1;
        image.arrayLayers = 1;
        image.samples = VK_SAMPLE_COUNT_1_BIT;
        image.tiling = VK_IMAGE_TILING_OPTIMAL;
        // Drawn to by the pass and then copied from, so it needs both usages.
        image.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        ASSERT_EQ(vkCreateImage(device_, &image, nullptr, &image_), VK_SUCCESS);
        VkMemoryRequirements req;
        vkGetImageMemoryRequirements(device_, image_, &req);
        image_memory_ = allocate(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        // Memory has to be bound before a view of the image can be made.
        vkBindImageMemory(device_, image_, image_memory_, 0);
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image_;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = VK_FORMAT_R8G8B8A8_UNORM;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        ASSERT_EQ(vkCreateImageView(device_, &view, nullptr, &view_), VK_SUCCESS);

        VkAttachmentDescription colour{};
        colour.format = VK_FORMAT_R8G8B8A8_UNORM;
        colour.samples = VK_SAMPLE_COUNT_1_BIT;
        // Clearing at the start of each pass keeps one frame's text out of the next frame's pixel
        // counts.
        colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        colour.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        colour.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Undefined lets the same image be used for every frame although the previous one left it
        // in the transfer layout. The old content may be lost, which is fine as it is cleared
        // anyway.
        colour.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        // The pass itself moves the image to the layout that the copy in frame() names, so no
        // separate image barrier is recorded for it.
        colour.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &ref;
        VkRenderPassCreateInfo pass{};
        pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        pass.attachmentCount = 1;
        pass.pAttachments = &colour;
        pass.subpassCount = 1;
        pass.pSubpasses = &subpass;
        ASSERT_EQ(vkCreateRenderPass(device_, &pass, nullptr, &render_pass_), VK_SUCCESS);
        VkFramebufferCreateInfo fb{};
        fb.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        fb.renderPass = render_pass_;
        fb.attachmentCount = 1;
        fb.pAttachments = &view_;
        fb.width = kWidth;
        fb.height = kHeight;
        fb.layers = 1;
        ASSERT_EQ(vkCreateFramebuffer(device_, &fb, nullptr, &framebuffer_), VK_SUCCESS);

        VkBufferCreateInfo buffer{};
        buffer.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        // 128 by 64 pixels of 4 bytes, 32768 bytes, with no padding between rows.
        buffer.size = kWidth * kHeight * 4;
        buffer.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        ASSERT_EQ(vkCreateBuffer(device_, &buffer, nullptr, &readback_), VK_SUCCESS);
        vkGetBufferMemoryRequirements(device_, readback_, &req);
        // Coherent memory can be read after mapping without invalidating the range first.
        readback_memory_ =
            allocate(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkBindBufferMemory(device_, readback_, readback_memory_, 0);
    }

    // The table entry replaced by `wrapper`, which calls the driver's command
    // kept in `next`.
    template <typename F> void wrap(std::size_t entry, F wrapper, F* next) {
        *next = reinterpret_cast<F>(device_table_[entry]);
        // Comes after the save, which reads the driver's pointer from this entry. Wrapping an
        // entry twice would save the wrapper as its own next command and recurse without end, so
        // recording is set up once per test.
        device_table_[entry] = reinterpret_cast<void*>(wrapper);
    }
    // Has to run before init(), which hands the table to the overlay. The numbers are positions in
    // the header's order, counted with vkGetDeviceProcAddr as 0.
    void record_device_commands() {
        g_recorded = Recorded{};
        wrap(34, recording_create_buffer, &g_next.create_buffer);
        wrap(35, recording_destroy_buffer, &g_next.destroy_buffer);
        wrap(38, recording_create_image, &g_next.create_image);
        wrap(90, recording_draw, &g_next.draw);
        wrap(99, recording_copy_buffer_to_image, &g_next.copy_buffer_to_image);
        wrap(110, recording_pipeline_barrier, &g_next.pipeline_barrier);
    }

    // Passes the tables as they stand at the call, so recording wrappers or a replaced instance
    // entry must already be in place.
    bool init() {
        return yv_osd_vk_init(physical_, device_, const_cast<const void* const*>(instance_table_.data()),
                              const_cast<const void* const*>(device_table_.data()));
    }

    // One frame: `before` outside the pass, `inside` in it (cleared to
    // black), then the image read back as RGBA rows from the top.
    template <typename Before, typename Inside>
    std::vector<unsigned char> frame(Before before, Inside inside) {
        VkCommandBufferAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        alloc.commandPool = pool_;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        VkCommandBuffer cb = VK_NULL_HANDLE;
        EXPECT_EQ(vkAllocateCommandBuffers(device_, &alloc, &cb), VK_SUCCESS);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        vkBeginCommandBuffer(cb, &begin);
        // No pass is active yet, so this is where copies and image barriers may be recorded.
        before(cb);
        VkClearValue clear{};
        // Black has red 0, below the lit threshold, and the alpha of 1 is what the opaque-target
        // check later expects to find unchanged.
        clear.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
        VkRenderPassBeginInfo pass{};
        pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        pass.renderPass = render_pass_;
        pass.framebuffer = framebuffer_;
        pass.renderArea = {{0, 0}, {kWidth, kHeight}};
        pass.clearValueCount = 1;
        pass.pClearValues = &clear;
        vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
        inside(cb);
        vkCmdEndRenderPass(cb);
        // Row length and image height stay 0, which means tightly packed: pixel (x, y) starts at
        // byte (y * 128 + x) * 4.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {kWidth, kHeight, 1};
        vkCmdCopyImageToBuffer(cb, image_, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback_, 1, &copy);
        // Waiting for the queue shows that the copy has finished; this barrier makes its writes
        // visible to the mapped read.
        VkBufferMemoryBarrier host{};
        host.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        host.srcQueueFamilyIndex = host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        host.buffer = readback_;
        host.size = VK_WHOLE_SIZE;
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                             &host, 0, nullptr);
        vkEndCommandBuffer(cb);
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cb;
        EXPECT_EQ(vkQueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
        // One frame is finished before the next begins. That allows the command buffer to be freed
        // below, and means an overlay buffer replaced in a later frame is no longer in use by the
        // GPU.
        vkQueueWaitIdle(queue_);
        std::vector<unsigned char> rgba(kWidth * kHeight * 4);
        void* p = nullptr;
        vkMapMemory(device_, readback_memory_, 0, VK_WHOLE_SIZE, 0, &p);
        std::memcpy(rgba.data(), p, rgba.size());
        vkUnmapMemory(device_, readback_memory_);
        vkFreeCommandBuffers(device_, pool_, 1, &cb);
        return rgba;
    }

    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory_{};
    std::uint32_t family_ = 0;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkImage image_ = VK_NULL_HANDLE;
    VkDeviceMemory image_memory_ = VK_NULL_HANDLE;
    VkImageView view_ = VK_NULL_HANDLE;
    VkRenderPass render_pass_ = VK_NULL_HANDLE;
    VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
    VkBuffer readback_ = VK_NULL_HANDLE;
    VkDeviceMemory readback_memory_ = VK_NULL_HANDLE;
    // The entries the overlay calls through, in header order. The tests change single entries
    // here, while the fixture's own Vulkan calls go straight to the loader and are therefore not
    // recorded.
    std::vector<void*> device_table_;
    std::vector<void*> instance_table_;
};

struct LitPixels {
    int inside = 0;
    int outside = 0;
};

// Pixels whose red is lit, counted inside and outside the boxes.
LitPixels lit_pixels(const std::vector<unsigned char>& rgba, const std::vector<Box>& boxes) {
    LitPixels lit;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            // The same threshold as in the OpenGL test. No row flip is needed: Vulkan's first row
            // is the top one, as in the boxes.
            if (rgba[std::size_t(y * int(kWidth) + x) * 4] < 32) continue;
            bool in = false;
            for (const Box& b : boxes)
                in = in || b.contains(x, y);
            ++(in ? lit.inside : lit.outside);
        }
    return lit;
}

} // namespace

TEST_F(OsdVkTest, TextLandsInsideStbsQuadsWhereTheGlPathPutsIt) {
    const int font = yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize);
    ASSERT_NE(font, 0);
    // The font exists before init, so init makes its image; the upload call in the first frame
    // then fills it.
    ASSERT_TRUE(init());
    const std::vector<Box> boxes = stb_quads("Hg", 10, 20);
    yv_osd_vk_text_2d(font, 10, 20, 1, 1, 1, 1, "Hg");
    // The uploads are recorded before the pass (no copy inside one); the
    // draw-one path then has nothing left to upload.
    for (bool all : {true, false}) {
        // In the second round this call has nothing to upload and must still return true.
        const auto rgba = frame([](VkCommandBuffer cb) { EXPECT_TRUE(yv_osd_vk_upload_fonts(cb)); },
                                [&](VkCommandBuffer cb) {
                                    EXPECT_TRUE(all ? yv_osd_vk_draw_all_fonts(cb, kWidth, kHeight)
                                                    : yv_osd_vk_draw_font(font, cb, kWidth, kHeight));
                                });
        const LitPixels lit = lit_pixels(rgba, boxes);
        EXPECT_GT(lit.inside, 40) << (all ? "all fonts" : "one font");
        EXPECT_EQ(lit.outside, 0) << (all ? "all fonts" : "one font");
        // Opaque target, opaque text: alpha stays 1 (text over it must not clear it).
        for (std::size_t i = 3; i < rgba.size(); i += 4)
            ASSERT_EQ(rgba[i], 255) << "alpha at pixel " << i / 4;
    }
    EXPECT_TRUE(yv_osd_vk_terminate());
    // The return value tells whether there was anything to take down, so the second call gives
    // false.
    EXPECT_FALSE(yv_osd_vk_terminate());
    // With the overlay gone the host's own frame must still work. The draw is refused and records
    // nothing invalid, and the frame still returns its pixels.
    EXPECT_FALSE(
        frame([](VkCommandBuffer) {},
              [](VkCommandBuffer cb) { EXPECT_FALSE(yv_osd_vk_draw_all_fonts(cb, kWidth, kHeight)); })
            .empty());
}

TEST_F(OsdVkTest, WithoutFontsTheTestTriangleIsDrawnAndInitCanBeRepeated) {
    // A second init on the same device frees what the first made (the
    // validation layer reports leaked objects at device destruction).
    ASSERT_TRUE(init());
    ASSERT_TRUE(init());
    const auto rgba = frame([](VkCommandBuffer) {},
                            [](VkCommandBuffer cb) {
                                // The triangle call is given no size, so the host sets the
                                // viewport and scissor itself.
                                const VkViewport viewport{0, 0, float(kWidth), float(kHeight), 0, 1};
                                const VkRect2D scissor{{0, 0}, {kWidth, kHeight}};
                                vkCmdSetViewport(cb, 0, 1, &viewport);
                                vkCmdSetScissor(cb, 0, 1, &scissor);
                                EXPECT_TRUE(yv_osd_vk_draw_triangle(cb));
                            });
    // The centre is covered, the top corners (outside the triangle) are not.
    auto at = [&](int x, int y) { return &rgba[std::size_t(y * int(kWidth) + x) * 4]; };
    // The pointer leads into rgba, which outlives it. The centre is pixel (64, 32).
    const unsigned char* centre = at(kWidth / 2, kHeight / 2);
    // Summed over the channels, so the check does not depend on which colour the triangle has
    // there.
    EXPECT_GT(centre[0] + centre[1] + centre[2], 128);
    // Columns 1 and 126, one pixel in from either side, in row 1.
    for (int x : {1, int(kWidth) - 2}) {
        const unsigned char* corner = at(x, 1);
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "corner x " << x;
    }
    EXPECT_TRUE(yv_osd_vk_terminate());
    EXPECT_FALSE(yv_osd_vk_terminate());
}

TEST_F(OsdVkTest, NullArgumentsAreRefused) {
    EXPECT_FALSE(yv_osd_vk_init(physical_, nullptr, nullptr, nullptr));
    EXPECT_FALSE(yv_osd_vk_test(physical_, nullptr, nullptr, nullptr));
    // The test call succeeds with real arguments before any init, and the init after it must still
    // work.
    EXPECT_TRUE(yv_osd_vk_test(physical_, device_, const_cast<const void* const*>(instance_table_.data()),
                               const_cast<const void* const*>(device_table_.data())));
    ASSERT_TRUE(init());
    // The overlay is running here, so the refusal comes from the null command buffer and not from
    // a missing init.
    EXPECT_FALSE(yv_osd_vk_draw_triangle(nullptr));
    EXPECT_FALSE(yv_osd_vk_upload_fonts(nullptr));
    EXPECT_FALSE(yv_osd_vk_draw_font(12345, nullptr, kWidth, kHeight));
    EXPECT_TRUE(yv_osd_vk_terminate());
}

TEST_F(OsdVkTest, AShorterTextKeepsTheFontsVertexBuffer) {
    const int font = yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize);
    ASSERT_NE(font, 0);
    record_device_commands();
    ASSERT_TRUE(init());
    // Taken after init so that the vertex buffers can be counted on top of it.
    const std::size_t at_init = g_recorded.buffers.size(); // the staging buffer
    EXPECT_EQ(at_init, 1u);
    std::size_t created[2] = {};
    const char* texts[2] = {"Hello there", "Hi"};
    for (int i = 0; i < 2; ++i) {
        // Without the reset the second text would be added to the first, giving 13 characters
        // instead of 2, and the test would no longer be about a shorter text.
        yv_osd_vk_text_reset(font);
        yv_osd_vk_text_2d(font, 10, 20, 1, 1, 1, 1, texts[i]);
        frame([](VkCommandBuffer cb) { EXPECT_TRUE(yv_osd_vk_upload_fonts(cb)); },
              [](VkCommandBuffer cb) { EXPECT_TRUE(yv_osd_vk_draw_all_fonts(cb, kWidth, kHeight)); });
        created[i] = g_recorded.buffers.size();
    }
    // The first frame makes exactly one buffer, with room for 11 characters; the 2 of the second
    // frame fit in it, so the count stays.
    EXPECT_EQ(created[0], at_init + 1);
    EXPECT_EQ(created[1], created[0]);
}

TEST_F(OsdVkTest, InitWithoutAUsableMemoryTypeFailsAndLeavesNothing) {
    // Without a font the init would have no staging buffer to find memory for, and the failure
    // would not be provoked.
    ASSERT_NE(yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize), 0);
    // Entry 9 of the instance list is the memory properties query, two after the properties query
    // checked at 7. The driver's pointer is saved before it is replaced.
    g_memory_properties = reinterpret_cast<PFN_vkGetPhysicalDeviceMemoryProperties>(instance_table_[9]);
    instance_table_[9] = reinterpret_cast<void*>(no_host_visible_memory);
    EXPECT_FALSE(init());
    // False means the failed init left nothing to take down; anything it had leaked would be
    // reported when the device is destroyed.
    EXPECT_FALSE(yv_osd_vk_terminate());
    frame([](VkCommandBuffer cb) { EXPECT_FALSE(yv_osd_vk_upload_fonts(cb)); },
          [](VkCommandBuffer cb) { EXPECT_FALSE(yv_osd_vk_draw_all_fonts(cb, kWidth, kHeight)); });
}

TEST_F(OsdVkTest, KillingTheFontsFreesTheirVulkanObjects) {
    // Checked by the validation layer when the device is destroyed: no image,
    // buffer, memory or descriptor set of a killed font may remain.
    ASSERT_NE(yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize), 0);
    ASSERT_TRUE(init());
    // Done with the overlay running and no frame in progress, so the objects can be freed at once.
    yv_osd_kill_all_fonts();
    // Having no fonts is not an error: upload and draw both succeed and do nothing visible.
    frame([](VkCommandBuffer cb) { EXPECT_TRUE(yv_osd_vk_upload_fonts(cb)); },
          [](VkCommandBuffer cb) { EXPECT_TRUE(yv_osd_vk_draw_all_fonts(cb, kWidth, kHeight)); });
    EXPECT_TRUE(yv_osd_vk_terminate());
}

TEST_F(OsdVkTest, InitAfterTerminateBuildsAWorkingPipelineAgain) {
    const int font = yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize);
    ASSERT_TRUE(init());
    EXPECT_TRUE(yv_osd_vk_terminate()); // the fonts go with it
    const int again = yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize);
    ASSERT_NE(again, 0);
    // Ids are not handed out again, so an old id held by a host is refused below instead of
    // drawing with the new font.
    EXPECT_NE(again, font);
    ASSERT_TRUE(init());
    yv_osd_vk_text_2d(again, 10, 20, 1, 1, 1, 1, "Hg");
    const auto rgba = frame([](VkCommandBuffer cb) { EXPECT_TRUE(yv_osd_vk_upload_fonts(cb)); },
                            [&](VkCommandBuffer cb) {
                                // A refused draw in the middle of a pass must leave the command
                                // buffer usable for the valid one after it.
                                EXPECT_FALSE(yv_osd_vk_draw_font(font, cb, kWidth, kHeight));
                                EXPECT_TRUE(yv_osd_vk_draw_font(again, cb, kWidth, kHeight));
                            });
    EXPECT_GT(lit_pixels(rgba, stb_quads("Hg", 10, 20)).inside, 40);
}

TEST_F(OsdVkTest, EachFontIsUploadedOnceByTheUploadCallOrElseByItsFirstDraw) {
    // An upload: to transfer-destination (7), the copy, to shader-read (5).
    const std::string once = " 0>7 copy 7>5";
    // Called once, outside the loop; the rounds reset just the records and keep the wrapped table.
    record_device_commands();
    for (const bool upload_call : {true, false}) {
        SCOPED_TRACE(upload_call ? "upload call" : "first draw");
        g_recorded = Recorded{};
        // Two fonts, so that an upload of one can be told from an upload of both.
        const int fonts[2] = {yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize),
                              yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize)};
        ASSERT_NE(fonts[0], 0);
        ASSERT_NE(fonts[1], 0);
        ASSERT_TRUE(init());
        ASSERT_EQ(g_recorded.images.size(), 2u);
        // Takes a position, 0 or 1, not a font id: images are listed in the order init made them,
        // one per font. An image without records gives an empty string.
        auto uploads = [&](int font) { return g_recorded.uploads[g_recorded.images[std::size_t(font)]]; };
        EXPECT_EQ(uploads(0) + uploads(1), "") << "init records nothing";
        yv_osd_vk_text_2d(fonts[0], 10, 20, 1, 1, 1, 1, "Hg");
        yv_osd_vk_text_2d(fonts[1], 60, 50, 1, 1, 1, 1, "Hg");
        std::vector<Box> boxes = stb_quads("Hg", 10, 20);
        // The two texts stand apart in the target and are judged together, so a glyph drawn with
        // the wrong position would fall outside all the boxes.
        for (const Box& b : stb_quads("Hg", 60, 50))
            boxes.push_back(b);
        const auto before_pass = [&](VkCommandBuffer cb) {
            if (upload_call) {
                EXPECT_TRUE(yv_osd_vk_upload_fonts(cb));
                EXPECT_EQ(uploads(0), once);
                EXPECT_EQ(uploads(1), once);
                // A second call in the same command buffer must add nothing; the comparison after
                // the frame would show a doubled record.
                EXPECT_TRUE(yv_osd_vk_upload_fonts(cb));
                return;
            }
            // Outside the pass the copies a draw records are allowed; its
            // vkCmdDraw, which needs a pass, is held back and counted.
            g_recorded.forward_draws = false;
            EXPECT_TRUE(yv_osd_vk_draw_font(fonts[0], cb, kWidth, kHeight));
            EXPECT_EQ(uploads(0), once);
            EXPECT_EQ(uploads(1), "") << "a draw of one font uploads that font only";
            // The first font is already uploaded, so this adds only the second font's copy.
            EXPECT_TRUE(yv_osd_vk_draw_all_fonts(cb, kWidth, kHeight));
            // Turned on again before the pass begins, or the real draw would be swallowed and the
            // frame would stay black.
            g_recorded.forward_draws = true;
            // One draw from the single-font call and two from the call for all fonts.
            EXPECT_EQ(g_recorded.held_draws, 3);
        };
        // The second frame does nothing before its pass. Its unchanged records show that an upload
        // lasts beyond the command buffer that made it.
        for (int pass = 0; pass < 2; ++pass) {
            // The function wrapper gives the two branches, which are lambdas of different types, a
            // common type.
            const auto rgba = frame(
                pass == 0 ? std::function<void(VkCommandBuffer)>(before_pass) : [](VkCommandBuffer) {},
                [](VkCommandBuffer cb) { EXPECT_TRUE(yv_osd_vk_draw_all_fonts(cb, kWidth, kHeight)); });
            EXPECT_EQ(uploads(0), once) << "frame " << pass;
            EXPECT_EQ(uploads(1), once) << "frame " << pass;
            const LitPixels lit = lit_pixels(rgba, boxes);
            // Twice the 40 asked of a single text, as both must be there.
            EXPECT_GT(lit.inside, 80) << "frame " << pass;
            EXPECT_EQ(lit.outside, 0) << "frame " << pass;
        }
        // Takes the fonts with it, so the next round starts with two new ones and again finds just
        // two images.
        EXPECT_TRUE(yv_osd_vk_terminate());
    }
}

TEST_F(OsdVkTest, ATextPastTheBuffersCapacityGetsALargerBufferAndTheOldOneIsDestroyed) {
    const int font = yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize);
    ASSERT_NE(font, 0);
    record_device_commands();
    ASSERT_TRUE(init());
    ASSERT_EQ(g_recorded.buffers.size(), 1u); // the staging buffer
    const auto draw = [&] {
        return frame([](VkCommandBuffer cb) { EXPECT_TRUE(yv_osd_vk_upload_fonts(cb)); },
                     [](VkCommandBuffer cb) { EXPECT_TRUE(yv_osd_vk_draw_all_fonts(cb, kWidth, kHeight)); });
    };
    yv_osd_vk_text_2d(font, 10, 20, 1, 1, 1, 1, "Hi");
    draw();
    ASSERT_EQ(g_recorded.buffers.size(), 2u);
    // Index 0 is the staging buffer, 1 the vertex buffer of the first frame.
    const VkBuffer first = g_recorded.buffers[1];
    // More characters than the font's text mesh first holds (512), below the
    // target; the visible text's vertices come after them, past the end of
    // the first buffer.
    yv_osd_vk_text_reset(font);
    const std::string many(600, 'x');
    // A baseline at 200 lies far below the 64 rows, so these glyphs fill the buffer without
    // lighting a pixel.
    yv_osd_vk_text_2d(font, 0, 200, 1, 1, 1, 1, many.c_str());
    yv_osd_vk_text_2d(font, 10, 20, 1, 1, 1, 1, "Hg");
    const auto rgba = draw();
    ASSERT_EQ(g_recorded.buffers.size(), 3u);
    // The 602 characters are the 600 of the long text and the 2 of "Hg". At 6 * 64 = 384 bytes
    // each they need at least 231168 bytes.
    EXPECT_GE(g_recorded.buffer_sizes[2], VkDeviceSize(602 * 6 * 64));
    EXPECT_GT(g_recorded.buffer_sizes[2], g_recorded.buffer_sizes[1]);
    // Exactly once: zero would be a leak, two a double destroy.
    EXPECT_EQ(std::count(g_recorded.destroyed_buffers.begin(), g_recorded.destroyed_buffers.end(), first), 1);
    // If the old buffer were still bound, or the copy stopped at the old size, "Hg" would be
    // missing, as it comes last.
    const LitPixels lit = lit_pixels(rgba, stb_quads("Hg", 10, 20));
    EXPECT_GT(lit.inside, 40);
    EXPECT_EQ(lit.outside, 0);
    // The same texts again fit the larger buffer.
    draw();
    EXPECT_EQ(g_recorded.buffers.size(), 3u);
}

TEST_F(OsdVkTest, AScaledTextLandsInsideStbsQuadsScaledAboutItsPosition) {
    const int font = yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize);
    ASSERT_NE(font, 0);
    ASSERT_TRUE(init());
    yv_osd_vk_text_2d(font, 10, 44, 1, 1, 1, 1, "Hg");
    const auto draw = [&](bool all) {
        return frame([](VkCommandBuffer cb) { EXPECT_TRUE(yv_osd_vk_upload_fonts(cb)); },
                     [&](VkCommandBuffer cb) {
                         EXPECT_TRUE(all ? yv_osd_vk_draw_all_fonts(cb, kWidth, kHeight)
                                         : yv_osd_vk_draw_font(font, cb, kWidth, kHeight));
                     });
    };
    const LitPixels plain = lit_pixels(draw(true), stb_quads("Hg", 10, 44));
    ASSERT_GT(plain.inside, 40);
    // Set after the text was queued, so it has to act on waiting text, as in the OpenGL test.
    yv_osd_vk_text_set_scale(font, 2.0f);
    for (bool all : {true, false}) {
        const auto rgba = draw(all);
        const LitPixels scaled = lit_pixels(rgba, stb_quads("Hg", 10, 44, 2.0f));
        // Twice the scale covers about 4 times the area; asking for more than 3 leaves room for
        // edge effects.
        EXPECT_GT(scaled.inside, 3 * plain.inside) << (all ? "all fonts" : "one font");
        EXPECT_EQ(scaled.outside, 0) << (all ? "all fonts" : "one font");
        // Text drawn at its old size would stay inside the plain boxes, so pixels outside them
        // prove that the scale took effect.
        EXPECT_GT(lit_pixels(rgba, stb_quads("Hg", 10, 44)).outside, 0) << (all ? "all fonts" : "one font");
    }
}

TEST_F(OsdVkTest, DrawingAFontAgainInTheSameCommandBufferKeepsItValid) {
    // A descriptor set written after it was bound in a command buffer makes
    // that command buffer invalid (the validation layer fails the submit).
    const int font = yv_osd_create_font(kDejaVu, kPixelHeight, kBakeSize);
    ASSERT_NE(font, 0);
    ASSERT_TRUE(init());
    yv_osd_vk_text_2d(font, 10, 20, 1, 1, 1, 1, "Hg");
    const auto rgba = frame([](VkCommandBuffer cb) { EXPECT_TRUE(yv_osd_vk_upload_fonts(cb)); },
                            [&](VkCommandBuffer cb) {
                                // The first draw binds the font's descriptor set; the two after it
                                // must use it as it is, without writing to it again.
                                EXPECT_TRUE(yv_osd_vk_draw_all_fonts(cb, kWidth, kHeight));
                                EXPECT_TRUE(yv_osd_vk_draw_font(font, cb, kWidth, kHeight));
                                EXPECT_TRUE(yv_osd_vk_draw_font(font, cb, kWidth, kHeight));
                            });
    // The three draws lie exactly on top of each other, so the boxes of a single text still hold
    // every lit pixel.
    const LitPixels lit = lit_pixels(rgba, stb_quads("Hg", 10, 20));
    EXPECT_GT(lit.inside, 40);
    EXPECT_EQ(lit.outside, 0);
}
