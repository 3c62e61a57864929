#pragma once

namespace kolu::dialogue
{
/** What the detector keeps of one 20 ms frame. */
struct FrameFeatures
{
    float energy = 0.0f; // mean square of the frame at the analysis rate, 300 Hz to 3.4 kHz
    float flux = -1.0f;  // spectral flux against the previous frame, negative when undefined
    bool voice = false;  // the voice activity engine's verdict
};

/** How speech-like a window of frames around one frame looks. */
struct WindowFeatures
{
    float lowEnergyShare = 0.0f;    // share of frames whose RMS is below half the window's mean RMS
    float modulationDepthDb = 0.0f; // RMS of the 2-8 Hz part of the frame-level envelope, in dB
    float modulationShare = 0.0f;   // that part's share of all the envelope's variation
    float meanFlux = 0.0f;          // mean spectral flux over the frames where it is defined
    float voiceShare = 0.0f;        // share of frames the voice activity engine calls voice
};

} // namespace kolu::dialogue
