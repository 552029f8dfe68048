// AudioData: frames queued and taken in order (also across two threads),
// settings copied, generators.
#include "qvk/services/audio.h"
#include "qvk/services/joystick.h"

#include "qvk/platform/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace qvk {
namespace {

// The source record differs from the defaults in its settings and also in a flag, a reserved
// field, its PCM buffer and its frame counter. One copy_from therefore shows both what is carried
// over and what stays at the target's own start values.
TEST(AudioData, StartsWithItsSettingsAndCopiesOnlyThem) {
    AudioData a;
    EXPECT_EQ(a.setting0, 5);
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.sample_rate, 44100);
    EXPECT_EQ(a.bits_per_sample, 16);
    EXPECT_EQ(a.setting1, 500);
    EXPECT_FLOAT_EQ(a.setting3, 0.6f);
    EXPECT_EQ(a.pcm_buffer, nullptr);

    AudioData b;
    b.channels = 1;
    b.sample_rate = 22050;
    b.setting3 = 0.25f;
    b.setting4 = 9;
    b.flags[0] = true;
    b.reserved0 = 3;
    b.alloc_pcm_buffer(16);
    // The frame is made only to move b's frame numbering past 0. It never enters the queue, so it
    // has to be freed here by hand.
    AudioData::del_audio_frame(b.new_audio_frame(1));
    a.copy_from(b);
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.sample_rate, 22050);
    EXPECT_FLOAT_EQ(a.setting3, 0.25f);
    EXPECT_EQ(a.setting4, 9);
    EXPECT_FALSE(a.flags[0]);
    EXPECT_EQ(a.reserved0, 0);
    EXPECT_EQ(a.pcm_buffer, nullptr);
    EXPECT_EQ(a.next_frame_number, 0);
}

TEST(AudioData, PcmBufferIsZeroedAndReplaced) {
    AudioData a;
    a.alloc_pcm_buffer(64);
    ASSERT_NE(a.pcm_buffer, nullptr);
    EXPECT_EQ(a.pcm_buffer_size, 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(a.pcm_buffer[i], 0);
    // Index 3 also lies inside the smaller buffer of 8 bytes that follows, so reading 0 there
    // shows that a new allocation is cleared and does not keep old contents.
    a.pcm_buffer[3] = 9;
    a.alloc_pcm_buffer(8);
    EXPECT_EQ(a.pcm_buffer_size, 8u);
    EXPECT_EQ(a.pcm_buffer[3], 0);
    // Past the limit: no buffer, instead of an attempt that throws.
    a.alloc_pcm_buffer(AUDIO_MAX_BYTES + 1);
    EXPECT_EQ(a.pcm_buffer, nullptr);
    EXPECT_EQ(a.pcm_buffer_size, 0u);
    // The largest 64-bit size is refused with null, and a refused frame uses up no number: the
    // counter is still 0 afterwards.
    EXPECT_EQ(a.new_audio_frame(~std::uint64_t(0)), nullptr);
    EXPECT_EQ(a.next_frame_number, 0);
}

TEST(AudioData, FramesAreNumberedQueuedAndPoppedInOrder) {
    AudioData a;
    EXPECT_EQ(a.pop_audio_frame(), nullptr);
    AudioFrame* frames[3];
    for (int i = 0; i < 3; ++i) {
        frames[i] = a.new_audio_frame(32);
        ASSERT_NE(frames[i], nullptr);
        EXPECT_EQ(frames[i]->frame_number, i);
        EXPECT_EQ(frames[i]->data_size, 32u);
        EXPECT_EQ(frames[i]->data[31], 0);
        EXPECT_TRUE(frames[i]->flag0);
        EXPECT_FALSE(frames[i]->flag1);
        // With nothing taken out in between, the three pushes return 1, 2 and 3.
        EXPECT_EQ(a.push_audio_frame(frames[i]), std::uint64_t(i + 1));
    }
    EXPECT_NE(frames[0]->id, frames[1]->id);
    EXPECT_EQ(a.get_num_ready_audio_frames(), 3u);
    EXPECT_EQ(a.get_num_audio_frames(), 3u);
    for (AudioFrame* expected : frames) {
        // This call takes the frame off the queue as pop_audio_frame does: repeating it yields the
        // next frame, and the pop after the loop finds nothing. Whoever takes a frame has to free
        // it.
        AudioFrame* popped = a.get_next_ready_audio_frame();
        EXPECT_EQ(popped, expected);
        AudioData::del_audio_frame(popped);
    }
    EXPECT_EQ(a.pop_audio_frame(), nullptr);
    AudioData::del_audio_frame(nullptr);
    // Null is not queued: a null in the queue would read as an empty queue.
    EXPECT_EQ(a.push_audio_frame(nullptr), 0u);

    // get_audio_frame queues; kill frees what is still queued.
    AudioFrame* queued = a.get_audio_frame(4);
    // Numbers 0 to 2 were used above, and draining the queue does not restart the count, so this
    // frame is number 3.
    EXPECT_EQ(queued->frame_number, 3);
    EXPECT_EQ(a.get_num_ready_audio_frames(), 1u);
    a.kill_audio_frames();
    EXPECT_EQ(a.get_num_ready_audio_frames(), 0u);
    // Frames still queued at destruction are freed with the record (ASan).
    a.get_audio_frame(100);
    AudioFrame alone;
    EXPECT_EQ(alone.frame_number, 0);
}

// One thread only pushes and the other only pops. Each frame carries a byte derived from its
// number, so a lost, repeated, reordered or half-written frame shows up as a mismatch.
TEST(AudioData, ProducerAndConsumerThreadsShareTheQueue) {
    AudioData a;
    constexpr int COUNT = 20000;
    std::thread producer([&] {
        // Filled before it is queued: once queued the frame is the consumer's.
        for (int i = 0; i < COUNT; ++i) {
            AudioFrame* f = a.new_audio_frame(8);
            // The cast keeps the low 8 bits, so frame 300 carries 44. The consumer reduces
            // frame_number in the same way before it compares.
            f->data[0] = static_cast<std::uint8_t>(i);
            a.push_audio_frame(f);
        }
    });
    std::vector<std::int64_t> numbers;
    while (static_cast<int>(numbers.size()) < COUNT) {
        // Null only means that the consumer is ahead of the producer at this moment, so the loop
        // polls until COUNT frames have arrived and does not stop at the first null.
        if (AudioFrame* f = a.pop_audio_frame()) {
            numbers.push_back(f->frame_number);
            EXPECT_EQ(f->data[0], static_cast<std::uint8_t>(f->frame_number));
            AudioData::del_audio_frame(f);
        }
    }
    // The join comes before the ASSERT loop because a failed ASSERT returns from the test, and
    // destroying a std::thread that is still joinable terminates the process.
    producer.join();
    for (int i = 0; i < COUNT; ++i)
        ASSERT_EQ(numbers[i], i);
}

// Type 1 is sin(b * pi * a), type 2 a sawtooth and type 3 a square wave that flips at b = 0.5;
// types 0 and 9 give silence. The sawtooth values follow 2 * (b - floor(b)) - 1: for b = -0.25 the
// fraction is 0.75, which gives 0.5.
TEST(AudioData, GeneratorsGiveTheirWaves) {
    const struct {
        float a, b;
        int type;
        float expected;
    } cases[] = {
        {0.5f, 1.0f, 1, std::sin(1.0f * 3.14159f * 0.5f)},
        {2.0f, 0.25f, 1, std::sin(0.25f * 3.14159f * 2.0f)},
        // Sawtooth over the phase: -1 at 0, 0 half-way, back to -1 each unit.
        {0.0f, 0.0f, 2, -1.0f},
        {0.0f, 0.5f, 2, 0.0f},
        {0.0f, 0.75f, 2, 0.5f},
        {0.0f, 4.0f, 2, -1.0f},
        {0.0f, 4.25f, 2, -0.5f},
        {0.0f, -0.25f, 2, 0.5f},
        {9.0f, 0.49f, 3, 1.0f},
        {9.0f, 0.5f, 3, -1.0f},
        {1.0f, 1.0f, 9, 0.0f},
        {1.0f, 1.0f, 0, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(AudioData::generator(c.a, c.b, c.type), c.expected, 1e-6f)
            << "type " << c.type << " b " << c.b;
    // Bounded everywhere, also where b is tiny, huge or not a number.
    for (const float b : {1e-30f, 1e-7f, 3.0e7f, -1e9f, INFINITY, NAN}) {
        // The range is half open: -1 can occur, 1 cannot. Comparisons with NaN are false, so a NaN
        // result fails this check as well.
        const float v = AudioData::gen_sawtooth(0.0f, b);
        EXPECT_TRUE(v >= -1.0f && v < 1.0f) << b << " gave " << v;
    }
}

// Type 4 draws from the process-wide generator, so seeding it with 7 again makes it return the
// very number read directly before. Dividing by 32768 keeps the result in [0, 1): 32767 gives
// about 0.99997. Unlike the sawtooth and the square wave, the noise does not go below zero.
TEST(AudioData, WhiteNoiseFollowsTheProcessGenerator) {
    platform::srand15(7);
    const int first = platform::rand15();
    platform::srand15(7);
    EXPECT_FLOAT_EQ(AudioData::generator(0, 0, 4), first / 32768.0f);
    for (int i = 0; i < 1000; ++i) {
        const float v = AudioData::gen_white_noise(0, 0);
        ASSERT_TRUE(v >= 0.0f && v < 1.0f);
    }
}

TEST(JoystickData, SecondFieldStartsAtMinusOne) {
    joystick_data j;
    EXPECT_EQ(j.values[0], 0);
    EXPECT_EQ(j.values[1], -1);
    for (int i = 2; i < 38; ++i)
        EXPECT_EQ(j.values[i], 0);
    EXPECT_EQ(j.extra, 0u);
}

} // namespace
} // namespace qvk
