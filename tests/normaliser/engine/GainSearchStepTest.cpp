// The gain search's step rule on its own, against response curves made up to look like what limiting does to the
// result: none, a steady fraction, a hard limiter's saturation, a ceiling below the target, and measuring noise.
#include "GainSearchStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace gain_search_step_test
{
using namespace kolu;

namespace
{
constexpr float tolerance = 0.05f;
constexpr int passCap = 20; // the search's last guard

using Response = std::function<float (float gainDb)>; // gain -> result loudness

struct SearchRun
{
    bool reached = false;
    bool reportedUnreachable = false;
    int passes = 0;
    float gainDb = 0.0f; // of the last pass measured
    float result = 0.0f; // of the last pass measured
    float loudestReported = 0.0f;
    float largestStepDb = 0.0f; // from the second step on
    std::vector<float> gains;
};

/** The search as the engine runs it, with the response in place of the trial meters. */
SearchRun search (const Response& response, float target, float startGainDb, bool plainStepsOnly)
{
    GainSearchStep step (target, tolerance);
    SearchRun run;
    auto gain = startGainDb;
    while (run.passes < passCap)
    {
        ++run.passes;
        run.gains.push_back (gain);
        run.gainDb = gain;
        run.result = response (gain);
        if (std::abs (run.result - target) <= tolerance)
        {
            run.reached = true;
            return run;
        }
        auto next = gain + target - run.result;
        if (!plainStepsOnly)
        {
            const auto decision = step.next (gain, run.result);
            if (!decision.reachable)
            {
                run.reportedUnreachable = true;
                run.loudestReported = decision.loudestResult;
                return run;
            }
            next = decision.gainDb;
        }
        if (run.passes > 1)
            run.largestStepDb = std::max (run.largestStepDb, std::abs (next - gain));
        gain = next;
    }
    return run;
}

// The result of a file at about -24 LUFS raised by g, where limiting starts to bite at `knee` dB of gain and the
// limited result creeps towards `ceiling` (a hard limiter: each dB more gain adds less and less loudness).
Response saturating (float unlimitedLoudness, float knee, float ceiling)
{
    return [=] (float g)
    {
        const auto unlimited = g + unlimitedLoudness;
        const auto atKnee = knee + unlimitedLoudness;
        if (g <= knee)
            return unlimited;
        // Slope 1 at the knee, falling towards 0 as the result nears the ceiling.
        const auto room = ceiling - atKnee;
        return ceiling - room * std::exp (-(g - knee) / room);
    };
}

struct CurveCase
{
    const char* label;
    Response response;
    float target;
    float startGainDb;
    bool reachable;
    int mostPasses;
    float loudestAtLeast = 0.0f; // unreachable cases: the reported loudest result is at least this
};

std::vector<CurveCase> curveCases()
{
    // Fitted to the printed passes of a quiet music track taken to -9 LUFS: the plain rule runs out of passes.
    const auto quietMusicToClubLevel = [] (float g) { return -8.79f - 1.45f * std::exp (-(g - 17.34f) / 3.93f); };
    return {
        { "no limiting: reached by the first step", [] (float g) { return g - 24.0f; }, -16.0f, 8.0f, true, 1 },
        { "a steady half of each dB", [] (float g) { return -20.0f + 0.5f * (g - 10.0f); }, -9.0f, 9.0f, true, 4 },
        { "a steady tenth of each dB", [] (float g) { return -12.0f + 0.1f * (g - 10.0f); }, -11.5f, 10.5f, true, 4 },
        { "the quiet music track to -9 LUFS", quietMusicToClubLevel, -9.0f, 15.38f, true, 8 },
        { "a hard limiter, knee 4 dB below the start", saturating (-24.0f, 11.0f, -8.5f), -9.0f, 15.0f, true, 8 },
        { "a hard limiter, target just under its ceiling", saturating (-24.0f, 12.0f, -8.9f), -9.0f, 15.0f, true, 8 },
        { "steep at first, then flat: the first steps overshoot",
          [] (float g) { return g < 12.0f ? -18.0f + 0.2f * (g - 10.0f) : -17.6f + 0.9f * (g - 12.0f); }, -14.0f, 11.0f,
          true, 6 },
        { "measuring noise on a steady slope",
          [] (float g) { return -20.0f + 0.6f * (g - 10.0f) + 0.04f * std::sin (37.0f * g); }, -14.0f, 14.0f, true, 6 },
        { "measuring noise near a saturating limit",
          [] (float g) { return -8.6f - 1.5f * std::exp (-(g - 17.0f) / 3.0f) + 0.02f * std::sin (53.0f * g); }, -9.0f,
          15.0f, true, 8 },
        { "a square wave: the limiter gives the same result whatever the gain",
          [] (float g) { return std::min (g - 30.0f, -3.9f); }, -3.0f, 27.0f, false, 3, -3.9f },
        { "a ceiling approached slowly, below the target",
          [] (float g) { return -6.2f - 2.0f * std::exp (-(g - 10.0f) / 4.0f); }, -5.0f, 12.0f, false, 5, -6.35f },
        { "a ceiling reached by the first step, short by a little",
          [] (float g) { return std::min (g - 20.0f, -9.3f); }, -9.0f, 11.0f, false, 3, -9.3f },
    };
}
} // namespace

TEST (GainSearchStep, ReachesWhatCanBeReachedAndReportsWhatCannot)
{
    for (const auto& c : curveCases())
    {
        SCOPED_TRACE (c.label);
        const auto run = search (c.response, c.target, c.startGainDb, false);
        EXPECT_LE (run.passes, c.mostPasses);
        EXPECT_LE (run.largestStepDb, GainSearchStep::maxStepDb + 1.0e-4f);
        if (c.reachable)
        {
            EXPECT_TRUE (run.reached);
            EXPECT_NEAR (run.result, c.target, tolerance);

            // Whatever the plain rule reaches, the search reaches too, at the same place and not later.
            const auto plain = search (c.response, c.target, c.startGainDb, true);
            if (plain.reached)
            {
                EXPECT_LE (run.passes, plain.passes);
            }
        }
        else
        {
            EXPECT_TRUE (run.reportedUnreachable);
            EXPECT_GE (run.loudestReported, c.loudestAtLeast);
            EXPECT_LT (run.loudestReported, c.target - tolerance);
        }
    }
}

TEST (GainSearchStep, TheFirstStepFollowsTheGainOneToOne)
{
    // Whatever the curve, only one pass is known: the result is taken to move with the gain.
    GainSearchStep step (-9.0f, tolerance);
    const auto decision = step.next (15.0f, -11.5f);
    ASSERT_TRUE (decision.reachable);
    EXPECT_FLOAT_EQ (decision.gainDb, 17.5f);
    EXPECT_FLOAT_EQ (decision.loudestResult, -11.5f);
}

TEST (GainSearchStep, AFlatOrFallingSecantFallsBackToThePlainStep)
{
    struct Case
    {
        const char* label;
        float secondResult; // after 15 dB gave -11.5 LUFS and 15.3 dB this
    };
    for (const auto& c : { Case{ "flat", -11.499f }, Case{ "falling", -11.6f } })
    {
        SCOPED_TRACE (c.label);
        GainSearchStep step (-9.0f, tolerance);
        step.next (15.0f, -11.5f);
        const auto decision = step.next (15.3f, c.secondResult); // 0.3 dB: too little to call the result flat
        ASSERT_TRUE (decision.reachable);
        EXPECT_FLOAT_EQ (decision.gainDb, 15.3f - 9.0f - c.secondResult);
    }
}

TEST (GainSearchStep, ASecantSteeperThanTheGainIsTakenAsOneToOne)
{
    GainSearchStep step (-9.0f, tolerance);
    step.next (10.0f, -12.0f);
    const auto decision = step.next (11.0f, -10.5f); // 1.5 LU per dB: noise, limiting cannot add loudness
    EXPECT_FLOAT_EQ (decision.gainDb, 12.5f);
}

TEST (GainSearchStep, NoStepGoesFurtherThanTheBound)
{
    // 0.05 LU per dB with 1 LU to go asks for 20 dB more.
    GainSearchStep step (-9.0f, tolerance);
    step.next (10.0f, -10.1f);
    const auto decision = step.next (12.0f, -10.0f);
    ASSERT_TRUE (decision.reachable);
    EXPECT_FLOAT_EQ (decision.gainDb, 12.0f + GainSearchStep::maxStepDb);
}

TEST (GainSearchStep, OnceBracketedTheGainStaysBetweenTheClosestPassesEitherSide)
{
    GainSearchStep step (-9.0f, tolerance);
    step.next (10.0f, -10.0f);
    step.next (14.0f, -8.0f); // above the target
    step.next (12.0f, -9.5f);
    // The secant through the last two passes (0.1 LU per dB, 0.4 LU to go) points to 17 dB, beyond the pass at
    // 14 dB that was already too loud.
    const auto decision = step.next (13.0f, -9.4f);
    ASSERT_TRUE (decision.reachable);
    EXPECT_GT (decision.gainDb, 13.0f);
    EXPECT_LT (decision.gainDb, 14.0f);
}
} // namespace gain_search_step_test
