// A loadable module that uses the core as a plug-in does: it builds a meter with a limiter, feeds it
// and reads its results. Its one entry point is the only name it may export.
#include "meter/SingleThreadedLoudnessMeter.h"
#include "presets/MeterPreset.h"

#include <memory>
#include <vector>

extern "C" __attribute__ ((visibility ("default"))) float koluVisibilityProbe()
{
    using namespace kolu;
    const auto presets = MeterPreset::GetFactoryPresets (false);
    SingleThreadedLoudnessMeter meter ({ true, true, 10.0f, 5.0f, -1.0f }, 48000.0f, 512, ChannelConfiguration (Stereo),
                                       presets.begin()->second, WarningSettings{}, 300);
    std::vector<float> left (512, 0.25f), right (512, -0.25f);
    float* channels[]{ left.data(), right.data() };
    for (int i = 0; i < 100; ++i)
        meter.ProcessBlock (512, channels);
    return meter.integratedLoudness.load();
}
