#pragma once
// AudioData: a PCM buffer, settings shared with an audio
// plug-in, a queue of AudioFrame blocks between a producer and a consumer
// thread, and four waveform generators.
//
// Only the frame queue is guarded (by the queue lock); the PCM buffer, the
// settings and the frames' contents are the caller's to coordinate. A popped
// frame belongs to the caller, who frees it with del_audio_frame.
#include "qvk/api.h"
#include "qvk/core/thread_lock.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace qvk {

// Largest PCM buffer or frame a request gets, in bytes: larger requests are
// refused instead of being tried.
inline constexpr std::uint64_t AUDIO_MAX_BYTES = std::uint64_t(1) << 34;

struct QVK_API AudioFrame {
    std::int32_t id;
    std::int64_t frame_number = 0;
    std::uint64_t reserved0 = 0;
    std::uint64_t reserved1 = 0;
    std::uint8_t* data = nullptr;
    std::uint64_t data_size = 0;
    std::uint64_t reserved2 = 0;
    bool flag0 = true;
    bool flag1 = false;
    std::int32_t reserved3 = 0;

    AudioFrame();
    ~AudioFrame();
    // The data buffer is owned: a copy would free it twice.
    AudioFrame(const AudioFrame&) = delete;
    AudioFrame& operator=(const AudioFrame&) = delete;
};

static_assert(offsetof(AudioFrame, frame_number) == 8);
static_assert(offsetof(AudioFrame, data) == 32);
static_assert(offsetof(AudioFrame, data_size) == 40);
static_assert(offsetof(AudioFrame, flag0) == 56);
static_assert(offsetof(AudioFrame, reserved3) == 60);
static_assert(sizeof(AudioFrame) == 64);

class QVK_API AudioData {
public:
    AudioData();
    ~AudioData();
    AudioData(const AudioData&) = delete;
    AudioData& operator=(const AudioData&) = delete;

    // Frees the previous buffer, then size zeroed bytes (none, size 0, above
    // AUDIO_MAX_BYTES or when memory runs out).
    void alloc_pcm_buffer(std::uint64_t size);
    // The settings: the first, channels, rate, bits and the four after.
    void copy_from(const AudioData& other);

    // A frame with the next frame number and size zeroed bytes; not queued.
    // Null above AUDIO_MAX_BYTES or when memory runs out.
    AudioFrame* new_audio_frame(std::uint64_t size);
    // new_audio_frame, then queued.
    AudioFrame* get_audio_frame(std::uint64_t size);
    // The number of queued frames after the append; null is not queued.
    std::uint64_t push_audio_frame(AudioFrame* frame);
    // The oldest queued frame, null when the queue is empty.
    AudioFrame* pop_audio_frame();
    AudioFrame* get_next_ready_audio_frame() { return pop_audio_frame(); }
    std::uint64_t get_num_ready_audio_frames();
    std::uint64_t get_num_audio_frames() { return get_num_ready_audio_frames(); }
    void kill_audio_frames();
    // Frees the frame and its data; nothing for null.
    static void del_audio_frame(AudioFrame* frame);

    // --- generators (a, b) -> sample; b is the phase where one is used ------
    static float gen_sine_wave(float a, float b);
    static float gen_sawtooth(float a, float b);
    static float gen_square(float a, float b);
    static float gen_white_noise(float a, float b);
    // 1 sine, 2 sawtooth, 3 square, 4 white noise, else 0.
    static float generator(float a, float b, int type);

    // --- fields, in record order; their meanings are the host's ------------
    std::int32_t setting0 = 5;
    std::int32_t channels = 2;
    std::int32_t sample_rate = 44100;
    std::int32_t bits_per_sample = 16;
    bool flags[2] = {false, false};
    std::uint8_t* pcm_buffer = nullptr;
    std::int32_t reserved0 = 0;
    std::uint64_t pcm_buffer_size = 0;
    std::int32_t reserved1 = 0;
    std::int32_t setting1 = 500;
    std::int32_t setting2 = 0;
    float setting3 = 0.6f;
    std::int32_t setting4 = 0;
    std::int32_t next_frame_number = 0;
    ThreadLock queue_lock;
    // Kept for the plug-ins; nothing here takes it.
    ThreadLock second_lock;

private:
    std::deque<AudioFrame*> queue_;
};

} // namespace qvk
