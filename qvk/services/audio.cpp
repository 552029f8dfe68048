/*
 * Passes blocks of PCM bytes from a producer to a consumer through a locked first-in first-out
 * queue, and computes single waveform samples. A frame is allocated and numbered outside the lock,
 * pushed, then popped by the consumer, which must delete it. Frames still queued when the
 * AudioData is destroyed are freed with it.
 */
#include "qvk/services/audio.h"

#include "qvk/core/id_generator.h"
#include "qvk/platform/random.h"

#include <cmath>
#include <cstring>
#include <new>

namespace qvk {

AudioFrame::AudioFrame() : id(GenId()) {}

AudioFrame::~AudioFrame() {
    delete[] data;
}

AudioData::AudioData() = default;

AudioData::~AudioData() {
    delete[] pcm_buffer;
    kill_audio_frames();
}

void AudioData::alloc_pcm_buffer(std::uint64_t size) {
    delete[] pcm_buffer;
    pcm_buffer = size && size <= AUDIO_MAX_BYTES ? new (std::nothrow) std::uint8_t[size]() : nullptr;
    // The size follows the pointer, so a refused or failed request leaves null and 0 together; the
    // old buffer is gone either way.
    pcm_buffer_size = pcm_buffer ? size : 0;
}

// The PCM buffer, flags, frame counter and queue of this object stay as they are.
void AudioData::copy_from(const AudioData& other) {
    setting0 = other.setting0;
    channels = other.channels;
    sample_rate = other.sample_rate;
    bits_per_sample = other.bits_per_sample;
    setting1 = other.setting1;
    setting2 = other.setting2;
    setting3 = other.setting3;
    setting4 = other.setting4;
}

AudioFrame* AudioData::new_audio_frame(std::uint64_t size) {
    if (size > AUDIO_MAX_BYTES) return nullptr;
    AudioFrame* frame = new (std::nothrow) AudioFrame;
    if (frame == nullptr) return nullptr;
    // Size 0 is valid: the frame gets a number but its data stays null.
    if (size) {
        frame->data = new (std::nothrow) std::uint8_t[size]();
        if (frame->data == nullptr) {
            delete frame;
            return nullptr;
        }
    }
    frame->data_size = size;
    // The number is taken only after both allocations succeeded, so a failed request leaves no gap
    // in the sequence.
    frame->frame_number = next_frame_number;
    // Wraps instead of overflowing after 2^31 frames.
    next_frame_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(next_frame_number) + 1u);
    return frame;
}

AudioFrame* AudioData::get_audio_frame(std::uint64_t size) {
    AudioFrame* frame = new_audio_frame(size);
    if (frame) push_audio_frame(frame);
    return frame;
}

std::uint64_t AudioData::push_audio_frame(AudioFrame* frame) {
    ThreadLockScope scope(queue_lock);
    if (frame) queue_.push_back(frame);
    return queue_.size();
}

AudioFrame* AudioData::pop_audio_frame() {
    ThreadLockScope scope(queue_lock);
    if (queue_.empty()) return nullptr;
    AudioFrame* frame = queue_.front();
    queue_.pop_front();
    return frame;
}

std::uint64_t AudioData::get_num_ready_audio_frames() {
    ThreadLockScope scope(queue_lock);
    return queue_.size();
}

void AudioData::kill_audio_frames() {
    ThreadLockScope scope(queue_lock);
    for (AudioFrame* frame : queue_)
        delete frame;
    queue_.clear();
}

void AudioData::del_audio_frame(AudioFrame* frame) {
    delete frame;
}

// With a = 2 one unit of b is a full period: b = 0.25 gives the sine of about 1.5708, that is 1.
float AudioData::gen_sine_wave(float a, float b) {
    return std::sin(b * 3.14159f * a);
}

// b is the phase, as for the square wave: one ramp from -1 to 1 per unit.
float AudioData::gen_sawtooth(float, float b) {
    // Infinity minus its floor would be NaN, so non-finite phases give silence.
    if (!std::isfinite(b)) return 0.0f;
    // Floor rounds down, which keeps negative phases in range: b = -0.25 gives 0.75, and so the
    // sample 0.5.
    const float phase = b - std::floor(b);
    return 2.0f * phase - 1.0f;
}

float AudioData::gen_square(float, float b) {
    return b < 0.5f ? 1.0f : -1.0f;
}

float AudioData::gen_white_noise(float, float) {
    return static_cast<float>(platform::rand15()) * (1.0f / 32768.0f);
}

float AudioData::generator(float a, float b, int type) {
    switch (type) {
    case 1:
        return gen_sine_wave(a, b);
    case 2:
        return gen_sawtooth(a, b);
    case 3:
        return gen_square(a, b);
    case 4:
        return gen_white_noise(a, b);
    default:
        return 0.0f;
    }
}

} // namespace qvk
