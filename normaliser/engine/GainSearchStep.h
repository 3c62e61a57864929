#pragma once

#include <vector>

namespace kolu
{

/** Chooses the gain of the gain search's next pass from the passes measured so far.

    Each pass gives a pair (gain g, result R), R being the integrated loudness of the file raised by g and limited
    at the true-peak limit. Limiting only ever takes loudness away, so R rises by at most 1 LU per dB of gain, and
    where the file is limited hard by much less. The first step assumes it rises by exactly 1 (g + T − R). From the
    second pass on the step is a secant through the last two pairs, with these safeguards:
    - a secant slope above 1 is taken as 1, so that from below the target a step is never shorter than g + T − R;
    - a secant flatter than `flatSlope` LU per dB, or falling, is not used: the step is then g + T − R;
    - no step moves the gain by more than `maxStepDb`;
    - once one pass has landed below and one above the target, the gain stays strictly between the closest such
      pair: a step that would leave it is replaced by the straight line through the two (false position).
    When the result has risen by less than `flatSlope` per dB over the last `probeDb` or more of gain while still
    short of the target, the target is taken to be out of reach. [any thread; one object per search] */
class GainSearchStep
{
public:
    /** The largest change of gain from one pass to the next. */
    static constexpr float maxStepDb = 6.0f;
    /** Below this rise per dB the result counts as no longer rising. */
    static constexpr float flatSlope = 0.02f;
    /** The least increase of gain over which a flat result is taken as the limit, not as measuring noise. */
    static constexpr float probeDb = 0.5f;

    struct Decision
    {
        bool reachable = true;      // false: the target is out of reach, stop searching
        float gainDb = 0.0f;        // the gain of the next pass (when reachable)
        float loudestResult = 0.0f; // the highest result measured so far
    };

    /** `tolerance`: a result this close to the target needs no further pass. */
    GainSearchStep (float targetLoudness, float tolerance);

    /** Takes the result of a pass with the given gain and returns what to do next. [the search's thread] */
    Decision next (float gainDb, float resultLoudness);

private:
    struct Pass
    {
        float gainDb;
        float result;
    };

    bool stoppedRising() const;
    float secantOrPlainStep() const;
    float keepWithinBracket (float candidate) const;

    float target;
    float tolerance;
    std::vector<Pass> passes;
    float loudest = 0.0f;
};

} // namespace kolu
