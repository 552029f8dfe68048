// The on-screen display over Vulkan: the fonts' texts drawn into a command
// buffer the host records, on the host's device, through the function tables
// the host passes (the library links no Vulkan loader).
//
// Copies may not sit inside a render pass: yv_osd_vk_upload_fonts records the
// fonts' image uploads before the host begins its pass; a draw still records
// an upload left pending, for hosts that never call it. Mapped ranges span
// whole allocations, since a flush of part of one must be aligned to the
// device's non-coherent atom size.
#include "qvk/core/vertex.h"
#include "qvk/gui/osd.h"
#include "qvk/gui/osd_private.h"
#include "qvk/scene/font.h"
#include "qvk/scene/mesh.h"

#include <vulkan/vulkan_core.h>

#include <cstring>

#include "osd_plain_frag_spv.h"
#include "osd_plain_vert_spv.h"
#include "osd_text_frag_spv.h"
#include "osd_text_vert_spv.h"

namespace qvk {

namespace {

// Entries of the instance table (vkGetInstanceProcAddr first).
constexpr int INSTANCE_GET_PHYSICAL_DEVICE_PROPERTIES = 7;
constexpr int INSTANCE_GET_PHYSICAL_DEVICE_MEMORY_PROPERTIES = 9;

// The device commands used, with their entries in the device table
// (vkGetDeviceProcAddr first, then the 1.0 device commands in header order).
#define QVK_OSD_VK_DEVICE_COMMANDS(X)                                                                        \
    X(AllocateMemory, 6)                                                                                     \
    X(FreeMemory, 7)                                                                                         \
    X(MapMemory, 8)                                                                                          \
    X(UnmapMemory, 9)                                                                                        \
    X(FlushMappedMemoryRanges, 10)                                                                           \
    X(BindBufferMemory, 13)                                                                                  \
    X(BindImageMemory, 14)                                                                                   \
    X(GetBufferMemoryRequirements, 15)                                                                       \
    X(GetImageMemoryRequirements, 16)                                                                        \
    X(CreateBuffer, 34)                                                                                      \
    X(DestroyBuffer, 35)                                                                                     \
    X(CreateImage, 38)                                                                                       \
    X(DestroyImage, 39)                                                                                      \
    X(CreateImageView, 41)                                                                                   \
    X(DestroyImageView, 42)                                                                                  \
    X(CreateShaderModule, 43)                                                                                \
    X(DestroyShaderModule, 44)                                                                               \
    X(CreateGraphicsPipelines, 49)                                                                           \
    X(DestroyPipeline, 51)                                                                                   \
    X(CreatePipelineLayout, 52)                                                                              \
    X(DestroyPipelineLayout, 53)                                                                             \
    X(CreateSampler, 54)                                                                                     \
    X(DestroySampler, 55)                                                                                    \
    X(CreateDescriptorSetLayout, 56)                                                                         \
    X(DestroyDescriptorSetLayout, 57)                                                                        \
    X(CreateDescriptorPool, 58)                                                                              \
    X(DestroyDescriptorPool, 59)                                                                             \
    X(AllocateDescriptorSets, 61)                                                                            \
    X(FreeDescriptorSets, 62)                                                                                \
    X(UpdateDescriptorSets, 63)                                                                              \
    X(CreateRenderPass, 66)                                                                                  \
    X(DestroyRenderPass, 67)                                                                                 \
    X(CmdBindPipeline, 77)                                                                                   \
    X(CmdSetViewport, 78)                                                                                    \
    X(CmdSetScissor, 79)                                                                                     \
    X(CmdBindDescriptorSets, 87)                                                                             \
    X(CmdBindIndexBuffer, 88)                                                                                \
    X(CmdBindVertexBuffers, 89)                                                                              \
    X(CmdDraw, 90)                                                                                           \
    X(CmdDrawIndexed, 91)                                                                                    \
    X(CmdCopyBufferToImage, 99)                                                                              \
    X(CmdPipelineBarrier, 110)                                                                               \
    X(CmdPushConstants, 116)

// The host's Vulkan entry points, copied out of its tables so that those tables need not outlive
// yv_osd_vk_init. Later calls go through this copy. No loader function is resolved by name, so the
// entry numbers above are the only link between a command and its pointer.
struct VkFunctions {
    PFN_vkGetPhysicalDeviceProperties GetPhysicalDeviceProperties = nullptr;
    PFN_vkGetPhysicalDeviceMemoryProperties GetPhysicalDeviceMemoryProperties = nullptr;
// Expands the command list into one typed pointer per command. The same list drives the copying
// and the null check, so a command added there gets its field, its copy and its check together.
#define QVK_OSD_VK_FIELD(name, entry) PFN_vk##name name = nullptr;
    QVK_OSD_VK_DEVICE_COMMANDS(QVK_OSD_VK_FIELD)
#undef QVK_OSD_VK_FIELD
};

// Reads one pointer and casts it to the wanted function type; a null table gives null instead of a
// read. The table's length is not passed in, so the device table must reach at least entry 116 and
// the instance table at least entry 9.
template <typename F> F table_entry(const void* const* table, int entry) {
    return table ? reinterpret_cast<F>(const_cast<void*>(table[entry])) : nullptr;
}

VkFunctions copy_functions(const void* const* instance_table, const void* const* device_table) {
    VkFunctions f;
    f.GetPhysicalDeviceProperties = table_entry<PFN_vkGetPhysicalDeviceProperties>(
        instance_table, INSTANCE_GET_PHYSICAL_DEVICE_PROPERTIES);
    f.GetPhysicalDeviceMemoryProperties = table_entry<PFN_vkGetPhysicalDeviceMemoryProperties>(
        instance_table, INSTANCE_GET_PHYSICAL_DEVICE_MEMORY_PROPERTIES);
#define QVK_OSD_VK_COPY(name, entry) f.name = table_entry<PFN_vk##name>(device_table, entry);
    QVK_OSD_VK_DEVICE_COMMANDS(QVK_OSD_VK_COPY)
#undef QVK_OSD_VK_COPY
    return f;
}

// True when each command that init and drawing depend on is present, so the rest of the path calls
// them without null checks. GetPhysicalDeviceProperties is not required, because building and
// drawing never call it.
bool has_every_function(const VkFunctions& f) {
    bool all = f.GetPhysicalDeviceMemoryProperties != nullptr;
#define QVK_OSD_VK_CHECK(name, entry) all = all && f.name != nullptr;
    QVK_OSD_VK_DEVICE_COMMANDS(QVK_OSD_VK_CHECK)
#undef QVK_OSD_VK_CHECK
    return all;
}

// A create-info record, zeroed but for its type.
template <typename T> T vk_info(VkStructureType type) {
    // Value-initialisation clears pNext, the flags and the optional pointers, so callers set only
    // the fields that differ from zero.
    T v{};
    v.sType = type;
    return v;
}

// The entry's 64-bit fields hold non-dispatchable handles.
template <typename H> H handle(std::uint64_t v) {
    // Goes through uintptr_t because the handle types are pointers in the builds this cast suits,
    // while the font registry stores plain integers so that its header needs no Vulkan types. Zero
    // maps to VK_NULL_HANDLE and back.
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(v));
}
template <typename H> std::uint64_t bits(H h) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h));
}

// Used for the font images, which the device samples and the CPU reaches only through a staging
// buffer.
constexpr VkMemoryPropertyFlags DEVICE_LOCAL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
// Asks for mappable memory but not for coherent memory, which is why write_memory has to flush
// after each copy.
constexpr VkMemoryPropertyFlags HOST_VISIBLE = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
// Two pairs of floats, 2 * 2 * 4 = 16 bytes: the scale at offset 0 and the translation at offset
// 8, as push_transform sends them.
constexpr std::uint32_t PUSH_CONSTANT_BYTES = 16;
// Bytes copied on each triangle draw; the triangle's buffer must hold at least this many.
constexpr std::uint32_t TRIANGLE_BYTES = 3 * sizeof(Vertex);

// What the path holds between calls. The objects belong to `device`, and a null device means that
// nothing is held. The function pointers must stay those of that same device until its objects are
// destroyed.
struct OsdVkState {
    bool initialised = false;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkFunctions f;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    // Made only when fonts were registered at init. Null therefore also marks a state built for
    // the triangle, in which yv_osd_vk_draw_font refuses to draw.
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    VkRenderPass render_pass = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // One reference to the mesh, held from make_triangle until terminate or the release of the
    // device objects.
    Mesh* triangle = nullptr;
    VkBuffer triangle_buffer = VK_NULL_HANDLE;
    VkDeviceMemory triangle_memory = VK_NULL_HANDLE;
    std::uint64_t triangle_capacity = 0;
    // Rounding unit for vertex buffers. It starts at 256 and only grows, when a buffer reports a
    // larger required alignment, and it is not reset between inits.
    std::uint64_t buffer_alignment = 256;
};

// The single state shared by the entry points, constructed on first use. Nothing here locks it, so
// calls into this path must not overlap.
OsdVkState& vk_state() {
    static OsdVkState state;
    return state;
}

// Index of the first memory type that the resource permits and that has all the wanted properties,
// or -1 when none fits. With type_bits 0b0110, type 0 is passed over even if its properties match,
// and types 1 and 2 are tried in that order.
int osd_vk_find_memory_type(const OsdVkState& s, std::uint32_t type_bits, VkMemoryPropertyFlags wanted) {
    // Without a physical device there are no properties to query, so the first type is taken
    // unchecked.
    if (!s.physical_device) return 0;
    VkPhysicalDeviceMemoryProperties props{};
    s.f.GetPhysicalDeviceMemoryProperties(s.physical_device, &props);
    // The bound of 32 keeps the shift within the width of type_bits.
    for (std::uint32_t i = 0; i < props.memoryTypeCount && i < 32; ++i)
        if ((props.memoryTypes[i].propertyFlags & wanted) == wanted && (type_bits & (1u << i)) != 0)
            return static_cast<int>(i);
    return -1;
}

// Gives a resource an allocation of its own, which callers bind at offset 0; write_memory relies
// on this when it maps from the start. The size is the one the driver requires, which can exceed
// the size asked for. On failure the caller still owns the buffer or image and has to destroy it.
bool allocate(OsdVkState& s, const VkMemoryRequirements& req, VkMemoryPropertyFlags wanted,
              VkDeviceMemory* memory) {
    const int type = osd_vk_find_memory_type(s, req.memoryTypeBits, wanted);
    if (type < 0) return false;
    auto info = vk_info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    info.allocationSize = req.size;
    info.memoryTypeIndex = static_cast<std::uint32_t>(type);
    return s.f.AllocateMemory(s.device, &info, nullptr, memory) == VK_SUCCESS;
}

// Destroys the buffer before the memory bound to it and nulls both, so a second call does nothing.
// Either handle may be null, as after a failed allocation. Nothing here waits for the device, so
// no pending command buffer may still use the buffer.
void destroy_buffer(OsdVkState& s, VkBuffer* buffer, VkDeviceMemory* memory) {
    if (*buffer) s.f.DestroyBuffer(s.device, *buffer, nullptr);
    if (*memory) s.f.FreeMemory(s.device, *memory, nullptr);
    *buffer = VK_NULL_HANDLE;
    *memory = VK_NULL_HANDLE;
}

// A host-visible buffer of at least `bytes`; vertex buffers are rounded up to
// the buffer alignment. Nothing is left behind on failure.
bool make_buffer(OsdVkState& s, std::uint64_t bytes, VkBufferUsageFlags usage, bool rounded, VkBuffer* buffer,
                 VkDeviceMemory* memory, std::uint64_t* size_out) {
    // Rounds up to a multiple of the alignment: with 256, 300 bytes give 256 * (299 / 256 + 1) =
    // 512, while exactly 256 bytes stay 256. `bytes` must not be zero, since the subtraction is
    // unsigned.
    const std::uint64_t size = rounded ? s.buffer_alignment * ((bytes - 1) / s.buffer_alignment + 1) : bytes;
    auto info = vk_info<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (s.f.CreateBuffer(s.device, &info, nullptr, buffer) != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return false;
    }
    VkMemoryRequirements req{};
    s.f.GetBufferMemoryRequirements(s.device, *buffer, &req);
    // Takes effect from the next rounded buffer on; the size of this one is already fixed.
    if (req.alignment > s.buffer_alignment) s.buffer_alignment = req.alignment;
    // The memory handle must be null on entry: if allocation fails before setting it,
    // destroy_buffer below tests whatever it holds.
    if (!allocate(s, req, HOST_VISIBLE, memory) ||
        s.f.BindBufferMemory(s.device, *buffer, *memory, 0) != VK_SUCCESS) {
        destroy_buffer(s, buffer, memory);
        return false;
    }
    // Reports the rounded size rather than the size asked for, so that a caller can use the slack
    // before it needs to grow. Staging buffers have no use for it and pass null.
    if (size_out) *size_out = size;
    return true;
}

// Copies `bytes` from the start of the allocation, which must be at least that large and not
// already mapped. The copy takes place at once, while the commands that read it run only after
// submission, so a later write to the same memory replaces what an unexecuted draw would have
// read.
bool write_memory(OsdVkState& s, VkDeviceMemory memory, const void* data, std::size_t bytes) {
    void* p = nullptr;
    if (s.f.MapMemory(s.device, memory, 0, VK_WHOLE_SIZE, 0, &p) != VK_SUCCESS || !p) return false;
    std::memcpy(p, data, bytes);
    auto range = vk_info<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
    range.memory = memory;
    range.offset = 0;
    range.size = VK_WHOLE_SIZE;
    // Makes the write visible to the device when the memory is not coherent. It must come before
    // the unmap, because only a mapped range can be flushed. The memory is unmapped even when the
    // flush fails, so it can be mapped again.
    const bool ok = s.f.FlushMappedMemoryRanges(s.device, 1, &range) == VK_SUCCESS;
    s.f.UnmapMemory(s.device, memory);
    return ok;
}

// Points binding 0 of the font's set at its image view. The layout named here is the one the image
// will have once record_upload's commands have run, not the one it has now; that is allowed as
// long as the draw executes after the upload.
void write_font_descriptor(OsdVkState& s, const OsdFontEntry* e) {
    // The set layout fixes the sampler as immutable, so Vulkan ignores the one given here and
    // takes only the view and the layout.
    VkDescriptorImageInfo image{s.sampler, handle<VkImageView>(e->image_view),
                                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    auto write = vk_info<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = handle<VkDescriptorSet>(e->descriptor_set);
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    s.f.UpdateDescriptorSets(s.device, 1, &write, 0, nullptr);
}

// Frees what the entry holds on the device and zeroes the fields, so it can be called on a
// half-built font or twice in a row. The view goes before its image, and the image before its
// memory. The Font reference, the width and the height are left alone.
void release_font(OsdVkState& s, OsdFontEntry* e) {
    if (e->image_view) s.f.DestroyImageView(s.device, handle<VkImageView>(e->image_view), nullptr);
    if (e->image) s.f.DestroyImage(s.device, handle<VkImage>(e->image), nullptr);
    if (e->image_memory) s.f.FreeMemory(s.device, handle<VkDeviceMemory>(e->image_memory), nullptr);
    VkBuffer buffer = handle<VkBuffer>(e->upload_buffer);
    VkDeviceMemory memory = handle<VkDeviceMemory>(e->upload_memory);
    destroy_buffer(s, &buffer, &memory);
    buffer = handle<VkBuffer>(e->vertex_buffer);
    memory = handle<VkDeviceMemory>(e->vertex_memory);
    destroy_buffer(s, &buffer, &memory);
    // Sets can only be returned to a living pool, so fonts have to be released before the pool is
    // destroyed. This also needs the pool's free-descriptor-set flag, set in make_pool.
    if (e->descriptor_set && s.pool) {
        VkDescriptorSet set = handle<VkDescriptorSet>(e->descriptor_set);
        s.f.FreeDescriptorSets(s.device, s.pool, 1, &set);
    }
    e->image = e->image_memory = e->image_view = 0;
    e->upload_buffer = e->upload_memory = 0;
    e->vertex_buffer = e->vertex_memory = e->vertex_capacity = 0;
    e->descriptor_set = 0;
    e->upload_pending = false;
}

// The font's image, view, staging buffer holding its baked bitmap and
// descriptor set. A font without a baked bitmap gets none: draws skip it.
bool build_font(OsdVkState& s, OsdFontEntry* e) {
    // Success without an image is deliberate: one font with no bitmap must not fail the whole
    // init. Its image field stays 0, and that is what the draws test.
    const Font* font = e->font;
    if (!font || !font->get_baked_image() || font->get_baked_image_width() <= 0 ||
        font->get_baked_image_height() <= 0)
        return true;
    const std::uint32_t w = static_cast<std::uint32_t>(font->get_baked_image_width());
    const std::uint32_t h = static_cast<std::uint32_t>(font->get_baked_image_height());
    e->width = static_cast<std::int32_t>(w);
    e->height = static_cast<std::int32_t>(h);

    auto image = vk_info<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = VK_FORMAT_R8_UNORM;
    image.extent = {w, h, 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage img = VK_NULL_HANDLE;
    if (s.f.CreateImage(s.device, &image, nullptr, &img) != VK_SUCCESS) return false;
    // Each handle goes into the entry as soon as it exists. A failure further down can then just
    // return false, and release_device_objects, called by yv_osd_vk_init, frees the part already
    // built.
    e->image = bits(img);
    VkMemoryRequirements req{};
    s.f.GetImageMemoryRequirements(s.device, img, &req);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (!allocate(s, req, DEVICE_LOCAL, &memory)) return false;
    e->image_memory = bits(memory);
    if (s.f.BindImageMemory(s.device, img, memory, 0) != VK_SUCCESS) return false;

    auto view = vk_info<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    view.image = img;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_R8_UNORM;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView image_view = VK_NULL_HANDLE;
    if (s.f.CreateImageView(s.device, &view, nullptr, &image_view) != VK_SUCCESS) return false;
    e->image_view = bits(image_view);

    VkBuffer staging = VK_NULL_HANDLE;
    VkDeviceMemory staging_memory = VK_NULL_HANDLE;
    // The R8 format takes one byte per texel, so a 512 by 256 bitmap needs 131072 bytes. Widening
    // before the multiplication keeps large sizes from wrapping at 32 bits.
    const std::uint64_t bytes = std::uint64_t(w) * h;
    if (!make_buffer(s, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, false, &staging, &staging_memory, nullptr))
        return false;
    e->upload_buffer = bits(staging);
    e->upload_memory = bits(staging_memory);
    if (!write_memory(s, staging_memory, font->get_baked_image(), bytes)) return false;

    // The view must exist before this step, since the descriptor written here refers to it.
    if (s.set_layout) {
        auto alloc = vk_info<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        alloc.descriptorPool = s.pool;
        alloc.descriptorSetCount = 1;
        alloc.pSetLayouts = &s.set_layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        if (s.f.AllocateDescriptorSets(s.device, &alloc, &set) != VK_SUCCESS) return false;
        e->descriptor_set = bits(set);
        write_font_descriptor(s, e);
    }
    // Set last, so that only a fully built font is ever uploaded. The bitmap sits in the staging
    // buffer until a command buffer is available to copy it.
    e->upload_pending = true;
    return true;
}

// Moves the image's only mip level and layer from one layout to another, and makes work in
// `to_stage` wait for `from_stage`. The access masks say which writes must be visible to which
// later accesses. Ignored queue families mean that ownership stays with the same queue family.
void image_barrier(const OsdVkState& s, VkCommandBuffer cb, VkImage image, VkAccessFlags from_access,
                   VkAccessFlags to_access, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags from_stage, VkPipelineStageFlags to_stage) {
    auto barrier = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.srcAccessMask = from_access;
    barrier.dstAccessMask = to_access;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    s.f.CmdPipelineBarrier(cb, from_stage, to_stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// Records barrier, copy, barrier, or nothing when no upload is due. The flag is cleared when the
// commands are recorded, not when they run, so the host must submit this command buffer, and
// before any other that samples the font; a discarded one is not recorded again.
void record_upload(const OsdVkState& s, VkCommandBuffer cb, OsdFontEntry* e) {
    if (!e->upload_pending || !e->image || !e->upload_buffer) return;
    VkImage image = handle<VkImage>(e->image);
    // The undefined old layout lets the driver drop the image's contents, which is fine because
    // the copy overwrites all of it. There is nothing earlier to make visible, hence the zero
    // source access.
    image_barrier(s, cb, image, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_HOST_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT);
    // The zeroed row length and image height mean tightly packed rows, matching the w * h bytes
    // that build_font staged.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {static_cast<std::uint32_t>(e->width), static_cast<std::uint32_t>(e->height), 1};
    s.f.CmdCopyBufferToImage(cb, handle<VkBuffer>(e->upload_buffer), image,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    // Holds back fragment shader reads until the copy has finished, and leaves the image in the
    // layout that the descriptor names. The staging buffer is kept afterwards, because the copy
    // runs only after submission; release_font frees it.
    image_barrier(s, cb, image, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    e->upload_pending = false;
}

// The font's texts laid out and copied into its vertex buffer, which grows
// only when the text needs more bytes than it holds. False when the font has
// nothing to draw.
bool update_vertices(OsdVkState& s, OsdFontEntry* e) {
    // Has to run before the mesh is read, since it rebuilds the text's vertices; no renderer is
    // passed.
    e->font->stbtt_update_vb(nullptr, false);
    const Mesh* mesh = e->font->get_truetype_mesh();
    const MeshData* store = mesh ? mesh->get_data() : nullptr;
    if (!store || !store->has_interleaved_vertices()) return false;
    // This size is used as a byte count, both for the buffer and for the copy.
    const std::uint64_t n = store->get_interleaved_vertex_array_size();
    if (n == 0) return false;
    // With an alignment of 256, 1000 bytes of text make a 1024-byte buffer. A later text of 1020
    // bytes reuses it, and one of 1100 replaces it by 1280 bytes. The buffer does not shrink.
    if (!e->vertex_buffer || e->vertex_capacity < n) {
        VkBuffer buffer = handle<VkBuffer>(e->vertex_buffer);
        VkDeviceMemory memory = handle<VkDeviceMemory>(e->vertex_memory);
        // The old buffer is destroyed at once, so command buffers that draw from it must have
        // finished executing.
        destroy_buffer(s, &buffer, &memory);
        // Cleared before the new buffer is made, so that a failure leaves no dead handles in the
        // entry and the next draw tries again.
        e->vertex_buffer = e->vertex_memory = e->vertex_capacity = 0;
        std::uint64_t size = 0;
        if (!make_buffer(s, n, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true, &buffer, &memory, &size))
            return false;
        e->vertex_buffer = bits(buffer);
        e->vertex_memory = bits(memory);
        e->vertex_capacity = size;
    }
    // Only the used bytes are copied, not the rounded capacity. The cast is needed because
    // get_vertex_ptr is called on a non-const object, although the data is only read.
    return write_memory(s, handle<VkDeviceMemory>(e->vertex_memory),
                        const_cast<MeshData*>(store)->get_vertex_ptr(), n);
}

// The pipeline declares both values dynamic, so they must be recorded before a font is drawn. The
// scissor covers the whole target and therefore clips nothing inside it.
void set_viewport(const OsdVkState& s, VkCommandBuffer cb, int w, int h) {
    const VkViewport viewport{0.0f, 0.0f, float(w), float(h), 0.0f, 1.0f};
    s.f.CmdSetViewport(cb, 0, 1, &viewport);
    // Negative sizes become zero, because a cast of -1 to unsigned would give 4294967295.
    const VkRect2D scissor{
        {0, 0}, {static_cast<std::uint32_t>(w > 0 ? w : 0), static_cast<std::uint32_t>(h > 0 ? h : 0)}};
    s.f.CmdSetScissor(cb, 0, 1, &scissor);
}

// Sends the factors that take pixel units to clip space, which is 2 units wide: at a width of 800
// the scale is 2 / 800 = 0.0025, so 800 pixels span from -1 to 1. Width and height are divisors
// and must not be zero. The push needs the same pipeline layout as the bound pipeline.
void push_transform(const OsdVkState& s, VkCommandBuffer cb, int w, int h) {
    const float scale[2] = {2.0f / float(w), 2.0f / float(h)};
    const float translate[2] = {-1.0f, 1.0f};
    s.f.CmdPushConstants(cb, s.pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(scale), scale);
    s.f.CmdPushConstants(cb, s.pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT, 8, sizeof(translate), translate);
}

// Call this only after update_vertices returned true for the font in this draw: the mesh and its
// data are used unchecked, and the vertex buffer must hold the current text.
void draw_range(const OsdVkState& s, VkCommandBuffer cb, const OsdFontEntry* e) {
    const MeshData* store = e->font->get_truetype_mesh()->get_data();
    const int count = store->get_vertex_count();
    if (count <= 0) return;
    // The buffer starts with the mesh's first stored vertex, so the range's own first vertex can
    // go straight to the draw.
    const VkDeviceSize offset = 0;
    VkBuffer buffer = handle<VkBuffer>(e->vertex_buffer);
    s.f.CmdBindVertexBuffers(cb, 0, 1, &buffer, &offset);
    s.f.CmdDraw(cb, static_cast<std::uint32_t>(count), 1,
                static_cast<std::uint32_t>(store->get_first_vertex()), 0);
}

// Set 0 holds the font's texture. A font without a set leaves the previous binding in place.
void bind_font_set(const OsdVkState& s, VkCommandBuffer cb, const OsdFontEntry* e) {
    if (!e->descriptor_set) return;
    VkDescriptorSet set = handle<VkDescriptorSet>(e->descriptor_set);
    s.f.CmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipeline_layout, 0, 1, &set, 0, nullptr);
}

// `bytes` is the size in bytes, not in words, so callers pass sizeof of the 32-bit code array.
bool make_shader(const OsdVkState& s, const std::uint32_t* code, std::size_t bytes, VkShaderModule* module) {
    auto info = vk_info<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    info.codeSize = bytes;
    info.pCode = code;
    return s.f.CreateShaderModule(s.device, &info, nullptr, module) == VK_SUCCESS;
}

bool make_pool(OsdVkState& s) {
    // Descriptor types 0 to 10 are the eleven of core Vulkan 1.0, and each gets room for 1000. The
    // set limit below is their sum, 11 * 1000 = 11000. Each font takes one set with a single image
    // sampler.
    VkDescriptorPoolSize sizes[11];
    for (int i = 0; i < 11; ++i)
        sizes[i] = {static_cast<VkDescriptorType>(i), 1000};
    auto info = vk_info<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    // Required by release_font, which returns sets one at a time.
    info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    info.maxSets = 11000;
    info.poolSizeCount = 11;
    info.pPoolSizes = sizes;
    return s.f.CreateDescriptorPool(s.device, &info, nullptr, &s.pool) == VK_SUCCESS;
}

// This pass is never begun here; it only tells pipeline creation what target to expect. The host's
// own pass must be compatible with it: one R8G8B8A8_UNORM colour attachment with one sample per
// pixel and no depth attachment. Load and store operations and layouts may differ, as they play no
// part in compatibility.
bool make_render_pass(OsdVkState& s) {
    VkAttachmentDescription colour{};
    colour.format = VK_FORMAT_R8G8B8A8_UNORM;
    colour.samples = VK_SAMPLE_COUNT_1_BIT;
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colour.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    colour.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    colour.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &ref;
    auto info = vk_info<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = 1;
    info.pAttachments = &colour;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    return s.f.CreateRenderPass(s.device, &info, nullptr, &s.render_pass) == VK_SUCCESS;
}

// Linear filtering smooths glyphs drawn at other than their baked size. The font images have a
// single mip level, so the wide level-of-detail range selects nothing else.
bool make_sampler(OsdVkState& s) {
    auto info = vk_info<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.maxAnisotropy = 1.0f;
    info.minLod = -1000.0f;
    info.maxLod = 1000.0f;
    return s.f.CreateSampler(s.device, &info, nullptr, &s.sampler) == VK_SUCCESS;
}

// Builds the pipeline layout, with a texture set for fonts or with push constants alone for the
// triangle. The sampler must already exist, since the set layout embeds it.
bool make_layouts(OsdVkState& s, bool fonts) {
    if (fonts) {
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = 0;
        binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        binding.descriptorCount = 1;
        binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        binding.pImmutableSamplers = &s.sampler;
        auto info =
            vk_info<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        info.bindingCount = 1;
        info.pBindings = &binding;
        if (s.f.CreateDescriptorSetLayout(s.device, &info, nullptr, &s.set_layout) != VK_SUCCESS)
            return false;
    }
    VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT, 0, PUSH_CONSTANT_BYTES};
    auto info = vk_info<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    // Testing the handle rather than `fonts` is equivalent only while set_layout is null on entry,
    // as release_device_objects leaves it.
    info.setLayoutCount = s.set_layout ? 1 : 0;
    info.pSetLayouts = s.set_layout ? &s.set_layout : nullptr;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    return s.f.CreatePipelineLayout(s.device, &info, nullptr, &s.pipeline_layout) == VK_SUCCESS;
}

// Builds the one pipeline of the path, used for fonts or for the triangle. It needs the pipeline
// layout and the render pass, and both shader modules must have "main" as their entry point.
bool make_pipeline(OsdVkState& s, VkShaderModule vs, VkShaderModule fs) {
    VkPipelineShaderStageCreateInfo stages[2] = {
        vk_info<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
        vk_info<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vs;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fs;
    stages[1].pName = "main";

    const VkVertexInputBindingDescription binding{0, sizeof(Vertex), VK_VERTEX_INPUT_RATE_VERTEX};
    VkVertexInputAttributeDescription attributes[4];
    // Locations 0 to 3 each read four floats, at offsets 0, 16, 32 and 48 of a vertex. This must
    // stay in step with the layout of Vertex and with the shaders' inputs.
    for (std::uint32_t i = 0; i < 4; ++i)
        attributes[i] = {i, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16 * i};
    auto input = vk_info<VkPipelineVertexInputStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    input.vertexBindingDescriptionCount = 1;
    input.pVertexBindingDescriptions = &binding;
    input.vertexAttributeDescriptionCount = 4;
    input.pVertexAttributeDescriptions = attributes;
    auto assembly = vk_info<VkPipelineInputAssemblyStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    auto viewport =
        vk_info<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // One of each is declared without values, because both are dynamic and come from the command
    // buffer.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    auto raster = vk_info<VkPipelineRasterizationStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Nothing is culled, so the winding order of the glyph quads does not matter.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    auto multisample = vk_info<VkPipelineMultisampleStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    auto depth = vk_info<VkPipelineDepthStencilStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // Alpha blends as "over" so that text keeps an opaque target opaque.
    VkPipelineColorBlendAttachmentState blend{};
    // For example, text with alpha 0.25 over an opaque pixel gives 0.25 * 1 + 1 * (1 - 0.25) = 1.
    // With the source alpha as the first factor it would be 0.0625 + 0.75 = 0.8125, and the target
    // would turn partly transparent.
    blend.blendEnable = VK_TRUE;
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                           VK_COLOR_COMPONENT_A_BIT;
    auto colour = vk_info<VkPipelineColorBlendStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    colour.attachmentCount = 1;
    colour.pAttachments = &blend;
    const VkDynamicState dynamic_states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto dynamic =
        vk_info<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;

    auto info = vk_info<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &colour;
    info.pDynamicState = &dynamic;
    info.layout = s.pipeline_layout;
    info.renderPass = s.render_pass;
    info.subpass = 0;
    return s.f.CreateGraphicsPipelines(s.device, VK_NULL_HANDLE, 1, &info, nullptr, &s.pipeline) ==
           VK_SUCCESS;
}

// Picks the text shaders when fonts exist and the plain ones for the triangle. The modules are
// needed only while the pipeline is being created, so they are destroyed on success and on failure
// alike. If the second module fails, the first is still freed.
bool make_pipeline_from_shaders(OsdVkState& s, bool fonts) {
    VkShaderModule vs = VK_NULL_HANDLE;
    VkShaderModule fs = VK_NULL_HANDLE;
    bool ok = fonts ? make_shader(s, osd_text_vert_spv, sizeof(osd_text_vert_spv), &vs) &&
                          make_shader(s, osd_text_frag_spv, sizeof(osd_text_frag_spv), &fs)
                    : make_shader(s, osd_plain_vert_spv, sizeof(osd_plain_vert_spv), &vs) &&
                          make_shader(s, osd_plain_frag_spv, sizeof(osd_plain_frag_spv), &fs);
    ok = ok && make_pipeline(s, vs, fs);
    if (vs) s.f.DestroyShaderModule(s.device, vs, nullptr);
    if (fs) s.f.DestroyShaderModule(s.device, fs, nullptr);
    return ok;
}

// Fallback content when no font is registered at init. It prepares the vertices in memory and a
// buffer of sufficient size; yv_osd_vk_draw_triangle copies them over on each draw.
bool make_triangle(OsdVkState& s) {
    Mesh* mesh = new Mesh();
    mesh->add_ref();
    // Stored before any step that can fail, so that the release after a failed init drops the
    // reference.
    s.triangle = mesh;
    MeshData* store = mesh->get_data();
    if (!store) return false;
    // Asks for whole vertices in one block instead of one array per attribute; the single copy and
    // the single vertex binding depend on it.
    store->get_alloc_params_ptr()->separate_arrays = false;
    store->set_alloc_params_num_vertices(3);
    if (!mesh->alloc_vertex_data() || !store->has_interleaved_vertices()) return false;
    // The corners lie within -1 to 1, and the fourth vector differs at each: (1, 0, 0, 1), (0, 1,
    // 0, 1) and (0, 0, 1, 1).
    const Vertex corners[3] = {
        {vec4(-1, -1, 0, 1), vec4(0, 0, 0, 0), vec4(0, 0, 0, 0), vec4(1, 0, 0, 1)},
        {vec4(0, 1, 0, 1), vec4(0, 0, 0, 0), vec4(0, 0, 0, 0), vec4(0, 1, 0, 1)},
        {vec4(1, -1, 0, 1), vec4(0, 0, 0, 0), vec4(0, 0, 0, 0), vec4(0, 0, 1, 1)},
    };
    for (std::uint64_t i = 0; i < 3; ++i)
        *store->get_vertex(i) = corners[i];
    store->set_vertex_draw_range(0, 3);
    if (s.triangle_buffer && s.triangle_capacity >= TRIANGLE_BYTES) return true;
    destroy_buffer(s, &s.triangle_buffer, &s.triangle_memory);
    return make_buffer(s, TRIANGLE_BYTES, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true, &s.triangle_buffer,
                       &s.triangle_memory, &s.triangle_capacity);
}

// Everything the path made on the held device, each handle forgotten once
// destroyed (a later init must not reuse a dead one). The fonts keep their
// entries.
void release_device_objects(OsdVkState& s) {
    // With no device held there is nothing to destroy, so this also serves as the first step of
    // the first init. It uses the function pointers of the device being left, and the device must
    // have finished all work that uses these objects.
    if (!s.device) return;
    if (s.triangle) s.triangle->release(nullptr);
    s.triangle = nullptr;
    // Must come before the pool is destroyed, because each font returns its descriptor set to it.
    for (OsdFontEntry* e : osd_fonts())
        release_font(s, e);
    if (s.sampler) s.f.DestroySampler(s.device, s.sampler, nullptr);
    destroy_buffer(s, &s.triangle_buffer, &s.triangle_memory);
    s.triangle_capacity = 0;
    if (s.set_layout) s.f.DestroyDescriptorSetLayout(s.device, s.set_layout, nullptr);
    if (s.pipeline_layout) s.f.DestroyPipelineLayout(s.device, s.pipeline_layout, nullptr);
    if (s.pipeline) s.f.DestroyPipeline(s.device, s.pipeline, nullptr);
    if (s.pool) s.f.DestroyDescriptorPool(s.device, s.pool, nullptr);
    // The next device may differ: the render pass goes with this one.
    if (s.render_pass) s.f.DestroyRenderPass(s.device, s.render_pass, nullptr);
    s.sampler = VK_NULL_HANDLE;
    s.set_layout = VK_NULL_HANDLE;
    s.pipeline_layout = VK_NULL_HANDLE;
    s.pipeline = VK_NULL_HANDLE;
    s.pool = VK_NULL_HANDLE;
    s.render_pass = VK_NULL_HANDLE;
    // Cleared last, since every destroy call above needs it. From here on drawing_ready is false,
    // even though `initialised` keeps its value.
    s.device = VK_NULL_HANDLE;
    s.physical_device = VK_NULL_HANDLE;
}

// Creates the objects in the order they depend on each other: the sampler before the layouts, then
// layouts and render pass before the pipeline, and the pool before the fonts. It stops at the
// first failure and leaves the cleanup to the caller.
bool build(OsdVkState& s) {
    // The choice between text and triangle is made once, here. Fonts registered later get no image
    // from this path until the next init, and draws skip them.
    const bool fonts = !osd_fonts().empty();
    if (!make_pool(s) || !make_render_pass(s) || !make_sampler(s) || !make_layouts(s, fonts) ||
        !make_pipeline_from_shaders(s, fonts))
        return false;
    if (!fonts) return make_triangle(s);
    for (OsdFontEntry* e : osd_fonts())
        if (!build_font(s, e)) return false;
    return true;
}

// Common guard of the recording calls. The device and the pipeline are tested as well as the flag,
// because releasing the device objects nulls those two but does not clear `initialised`.
bool drawing_ready(const OsdVkState& s, VkCommandBuffer cb) {
    return s.initialised && cb && s.device && s.pipeline;
}

} // namespace

void osd_vk_release_font(OsdFontEntry* entry) {
    OsdVkState& s = vk_state();
    // The registry can call this whether or not the Vulkan path is active; without a device the
    // entry's fields stay as they are.
    if (entry && s.device) release_font(s, entry);
}

} // namespace qvk

using namespace qvk;

extern "C" {

// Takes over the host's device and builds everything for the fonts registered so far. The physical
// device and the device must belong together, and both stay the host's: nothing here destroys
// them. Calling it again rebuilds from scratch.
bool yv_osd_vk_init(void* physical_device, void* device, const void* const* instance_table,
                    const void* const* device_table) {
    if (!device) return false;
    const VkFunctions f = copy_functions(instance_table, device_table);
    // Checked before the state is touched, so incomplete tables leave an earlier init working.
    if (!has_every_function(f)) return false;
    OsdVkState& s = vk_state();
    // Must precede the assignments below: the old objects have to be destroyed with the old device
    // and its own functions.
    release_device_objects(s);
    s.physical_device = static_cast<VkPhysicalDevice>(physical_device);
    s.device = static_cast<VkDevice>(device);
    s.f = f;
    if (!build(s)) {
        // Frees whatever build managed to create and forgets the device, so a failed init can
        // simply be tried again.
        release_device_objects(s);
        return false;
    }
    s.initialised = true;
    return true;
}

// Ends the path and deletes the registered fonts as well, so they have to be created again before
// a new init. False when no device is held, in which case the fonts are left alone.
bool yv_osd_vk_terminate() {
    OsdVkState& s = vk_state();
    if (!s.device) return false;
    if (s.triangle) s.triangle->release(nullptr);
    // Nulled so that release_device_objects does not drop the reference a second time.
    s.triangle = nullptr;
    // Runs while the device is still held, because osd_vk_release_font does nothing without one.
    // The registry is empty afterwards, so the loop in release_device_objects finds no entries.
    osd_delete_all_fonts(nullptr);
    release_device_objects(s);
    return true;
}

// Only fonts with a pending upload record anything, so calling this every frame costs little. True
// means that the path was ready, not that something was copied.
bool yv_osd_vk_upload_fonts(void* command_buffer) {
    OsdVkState& s = vk_state();
    VkCommandBuffer cb = static_cast<VkCommandBuffer>(command_buffer);
    if (!drawing_ready(s, cb)) return false;
    for (OsdFontEntry* e : osd_fonts())
        record_upload(s, cb, e);
    return true;
}

bool yv_osd_vk_draw_all_fonts(void* command_buffer, int width, int height) {
    OsdVkState& s = vk_state();
    VkCommandBuffer cb = static_cast<VkCommandBuffer>(command_buffer);
    if (!drawing_ready(s, cb)) return false;
    // The pipeline, the viewport and the push constants stay in force for the rest of the command
    // buffer or until replaced, so they are recorded once for all fonts. The descriptor set and
    // the vertex buffer change with each font.
    s.f.CmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipeline);
    set_viewport(s, cb, width, height);
    push_transform(s, cb, width, height);
    for (OsdFontEntry* e : osd_fonts()) {
        if (!e->font || !e->image) continue;
        record_upload(s, cb, e);
        // A font without text, or one whose buffer could not be made or written, is skipped; the
        // others are still drawn and the call still returns true.
        if (!update_vertices(s, e)) continue;
        bind_font_set(s, cb, e);
        draw_range(s, cb, e);
    }
    return true;
}

// Draws one font and records all the state it needs, so it does not depend on an earlier draw.
// Unlike the draw of all fonts, it returns false when the font is unknown, has no image or has no
// text.
bool yv_osd_vk_draw_font(int font_id, void* command_buffer, int width, int height) {
    OsdVkState& s = vk_state();
    VkCommandBuffer cb = static_cast<VkCommandBuffer>(command_buffer);
    OsdFontEntry* e = osd_find_font(font_id);
    // Without a set layout the pipeline was built from the plain shaders and takes no texture, so
    // fonts cannot be drawn with it.
    if (!e || !e->font || !drawing_ready(s, cb) || !s.set_layout || !e->image) return false;
    record_upload(s, cb, e);
    // The font's descriptor set is not written again: its sampler, view and
    // layout are fixed from init on, and a set written after it was bound
    // invalidates the command buffers it is bound in (this one, when the
    // font was drawn before in it).
    if (!update_vertices(s, e)) return false;
    s.f.CmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipeline);
    bind_font_set(s, cb, e);
    set_viewport(s, cb, width, height);
    push_transform(s, cb, width, height);
    draw_range(s, cb, e);
    return true;
}

// Works only when init found no fonts, since the triangle is made in that case alone. It records
// neither viewport nor scissor; both are dynamic in the pipeline, so the host must have set them
// in this command buffer.
bool yv_osd_vk_draw_triangle(void* command_buffer) {
    OsdVkState& s = vk_state();
    VkCommandBuffer cb = static_cast<VkCommandBuffer>(command_buffer);
    if (!drawing_ready(s, cb) || !s.triangle || !s.triangle_buffer) return false;
    MeshData* store = s.triangle->get_data();
    if (!store || !store->has_interleaved_vertices()) return false;
    // The vertices are copied again on each draw, so changes made to the mesh show up. Init only
    // created the buffer and left it unfilled, which makes this the step that gives it contents.
    if (!write_memory(s, s.triangle_memory, store->get_vertex_ptr(), TRIANGLE_BYTES)) return false;
    s.f.CmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipeline);
    const VkDeviceSize offset = 0;
    s.f.CmdBindVertexBuffers(cb, 0, 1, &s.triangle_buffer, &offset);
    s.f.CmdDraw(cb, static_cast<std::uint32_t>(store->get_vertex_count()), 1,
                static_cast<std::uint32_t>(store->get_first_vertex()), 0);
    return true;
}

// Needs no init and leaves the shared state untouched. The result depends only on whether a device
// was passed; the properties query just exercises the instance table, and its answer is dropped.
bool yv_osd_vk_test(void* physical_device, void* device, const void* const* instance_table,
                    const void* const* device_table) {
    (void)device_table;
    if (!device) return false;
    const auto get_properties = table_entry<PFN_vkGetPhysicalDeviceProperties>(
        instance_table, INSTANCE_GET_PHYSICAL_DEVICE_PROPERTIES);
    // Both are optional here: a null table yields a null function, and the query is then skipped
    // without failing the call.
    if (get_properties && physical_device) {
        VkPhysicalDeviceProperties props{};
        get_properties(static_cast<VkPhysicalDevice>(physical_device), &props);
    }
    return true;
}

} // extern "C"
