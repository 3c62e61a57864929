#pragma once

#include <memory>

namespace webrtc
{
class AudioFrame;
class AudioProcessing;
} // namespace webrtc

namespace kolu::dialogue
{
/** WebRTC's voice activity detector, run on 10 ms frames of mono audio at 16 kHz.

    The audio-processing module that hosts the detector builds its components on the heap, so an
    engine cannot live inside a caller's state block: the block keeps a pointer to it. Everything the
    engine needs is allocated by the constructor and by reset(); isVoice() works on the buffers
    prepared there and allocates nothing. */
class VoiceActivityEngine
{
public:
    static constexpr int sampleRate = 16000;
    static constexpr int frameLength = sampleRate / 100;

    VoiceActivityEngine();
    ~VoiceActivityEngine();

    VoiceActivityEngine (const VoiceActivityEngine&) = delete;
    VoiceActivityEngine& operator= (const VoiceActivityEngine&) = delete;

    /** True when the module was created and accepted its configuration. [any thread] */
    bool isReady() const noexcept { return ready; }

    /** Forgets the stream heard so far and configures the detector again. [any thread, not the audio thread] */
    bool reset();

    /** The detector's verdict on one frame of frameLength samples in [-1, 1]. [processing thread] */
    bool isVoice (const float* frame) noexcept;

private:
    std::unique_ptr<webrtc::AudioProcessing> processing;
    std::unique_ptr<webrtc::AudioFrame> frameBuffer;
    bool ready = false;
};

} // namespace kolu::dialogue
