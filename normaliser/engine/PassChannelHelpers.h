#pragma once

#include "meter/MeteringCore.h"
#include "meter/ParallelChannels.h"

namespace kolu
{

/** Helper threads for the meter of one pass over a file: while this object lives, the meter oversamples a block's
    channels side by side on the reading thread (MeteringCore::upsampleAhead), which has blocks in hand to absorb a
    helper's late start. The results are those of one channel after the other; the meter is left without the
    helpers when this goes. [pass thread] */
class PassChannelHelpers
{
public:
    PassChannelHelpers (MeteringCore& meter, int numChannels);
    ~PassChannelHelpers();

    PassChannelHelpers (const PassChannelHelpers&) = delete;
    PassChannelHelpers& operator= (const PassChannelHelpers&) = delete;

    /** One helper per channel beyond the first, at most this many. */
    static constexpr int maxHelpers = 3;

private:
    MeteringCore& meter;
    ParallelChannels upsampling;
};

} // namespace kolu
