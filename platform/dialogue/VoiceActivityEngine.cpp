/*
 * Wraps the audio-processing module so that only its voice detector runs, on 10 ms mono frames.
 * The constructor builds the module and a reusable 16-bit frame, and reset() then configures the
 * detector and records in ready whether every step succeeded. isVoice() converts each float frame
 * into the reusable frame, processes it and reads the detector's verdict. Calls to isVoice()
 * before a successful reset(), or after a failed one, answer false.
 */
#include "VoiceActivityEngine.h"

#include <webrtc/common.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kolu::dialogue
{
namespace
{
webrtc::AudioProcessing* createProcessing()
{
    // Only the detector runs; the module's newer gain control is on by default and is switched off.
    webrtc::Config config;
    config.Set<webrtc::ExperimentalAgc> (new webrtc::ExperimentalAgc (false));
    return webrtc::AudioProcessing::Create (config);
}
} // namespace

VoiceActivityEngine::VoiceActivityEngine() : processing (createProcessing()), frameBuffer (new webrtc::AudioFrame())
{
    // reset() sets ready itself, but it returns early without touching ready when the module could
    // not be created, so this assignment also covers that case.
    ready = reset();
}

VoiceActivityEngine::~VoiceActivityEngine() = default;

bool VoiceActivityEngine::reset()
{
    if (processing == nullptr)
        return false;

    using webrtc::AudioProcessing;
    auto* detector = processing->voice_detection();
    // The detector's most permissive setting: it is there to find every stretch of speech, and the
    // speech/music discrimination around it rejects what only resembles speech.
    ready = processing->Initialize (sampleRate, sampleRate, sampleRate, AudioProcessing::kMono, AudioProcessing::kMono,
                                    AudioProcessing::kMono) == AudioProcessing::kNoError &&
            detector->Enable (true) == AudioProcessing::kNoError &&
            detector->set_likelihood (webrtc::VoiceDetection::kHighLikelihood) == AudioProcessing::kNoError &&
            detector->set_frame_size_ms (frameLength * 1000 / sampleRate) == AudioProcessing::kNoError;

    // Fixes the frame here at 160 samples of 16 kHz mono. This happens outside the processing
    // thread, so isVoice() only has to fill in the samples.
    frameBuffer->UpdateFrame (0, 0, nullptr, frameLength, sampleRate, webrtc::AudioFrame::kNormalSpeech,
                              webrtc::AudioFrame::kVadUnknown, 1);
    return ready;
}

bool VoiceActivityEngine::isVoice (const float* frame) noexcept
{
    if (!ready)
        return false;

    constexpr float fullScale = std::numeric_limits<int16_t>::max();
    for (int i = 0; i < frameLength; ++i)
        frameBuffer->data_[i] = static_cast<int16_t> (std::lround (std::clamp (frame[i], -1.0f, 1.0f) * fullScale));

    frameBuffer->samples_per_channel_ = frameLength;
    frameBuffer->sample_rate_hz_ = sampleRate;
    frameBuffer->num_channels_ = 1;
    frameBuffer->vad_activity_ = webrtc::AudioFrame::kVadUnknown;

    // A frame the module refuses counts as no voice.
    if (processing->ProcessStream (frameBuffer.get()) != webrtc::AudioProcessing::kNoError)
        return false;

    return processing->voice_detection()->stream_has_voice();
}

} // namespace kolu::dialogue
