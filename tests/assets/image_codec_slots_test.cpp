// Outside image codecs are called through these slots: the plug-in's nine
// first, then the codec's six.
#include "common/vtable_slots.h"
#include "qvk/assets/image_codec.h"
#include "qvk/assets/image_codec_stb.h"

#include <gtest/gtest.h>

using namespace qvk;

namespace {

const test::VirtualSlot IMAGE_CODEC_SLOTS[] = {
    QVK_VIRTUAL_SLOT(8, ImageCodec, stop),
    QVK_VIRTUAL_SLOT(9, ImageCodec, load_image_from_file),
    QVK_VIRTUAL_SLOT(10, ImageCodec, load_image_from_memory),
    QVK_VIRTUAL_SLOT(11, ImageCodec, load_hdr_image_from_file),
    QVK_VIRTUAL_SLOT(12, ImageCodec, load_hdr_image_from_memory),
    QVK_VIRTUAL_SLOT(13, ImageCodec, save_image_to_file),
    QVK_VIRTUAL_SLOT(14, ImageCodec, free_image_resources),
};

// The built-in codec adds no virtual operation of its own.
struct AfterLast : ImageCodecStb {
    virtual int after_last() { return 0; }
};

} // namespace

TEST(ImageCodecSlots, EveryOperationSitsInTheSlotOfItsPosition) {
    test::expect_slots_in_order(IMAGE_CODEC_SLOTS, 8);
}

TEST(ImageCodecSlots, ASubclassesFirstOperationFollowsFreeImageResources) {
    EXPECT_EQ(test::virtual_slot_field(&AfterLast::after_last), test::expected_slot_field(15));
}
