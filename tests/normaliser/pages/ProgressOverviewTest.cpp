/*
 * Checks the two layouts ProgressOverview switches between on update, and that every
 * LoadingBackground draws its picture with the same alpha.
 */
#include "ProgressOverview.h"
#include "LoadingBackground.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kolu::progress_overview_test
{
namespace
{
TEST (ProgressOverviewTest, IdleAndWorkingLayouts)
{
    struct Case
    {
        const char* title;
        float progress;
        bool working;
        juce::Rectangle<int> titleBounds;
        juce::Rectangle<int> textBounds;
    };
    // Progress of 0 or below is idle: the title fills all 180 by 120 at 18 px, with bar and status
    // hidden. Otherwise the bar takes the top third (40 px), the title sits under it at 12 px per
    // line, and the status fills the rest, 68 or 56 px.
    const Case cases[] = {
        { "Select to Analyse", 0.0f, false, { 0, 0, 180, 120 }, {} },
        { "Select to Analyse", -1.0f, false, { 0, 0, 180, 120 }, {} },
        { "Analysing", 0.5f, true, { 10, 40, 160, 12 }, { 10, 52, 160, 68 } },
        { "Pass 2\nTrue peak", 0.5f, true, { 10, 40, 160, 24 }, { 10, 64, 160, 56 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        ProgressOverview overview;
        overview.setBounds (0, 0, 180, 120);
        overview.update (c.title, "status", c.progress);
        EXPECT_EQ (overview.titleLabel.getText(), c.title);
        EXPECT_EQ (overview.progressBar.isVisible(), c.working);
        EXPECT_EQ (overview.statusText.isVisible(), c.working);
        EXPECT_EQ (overview.titleLabel.getBounds(), c.titleBounds);
        EXPECT_FLOAT_EQ (overview.titleLabel.getFont().getHeight(), c.working ? 12.0f : 18.0f);
        if (c.working)
        {
            EXPECT_EQ (overview.progressBar.getBounds(), juce::Rectangle<int> (0, 0, 180, 40));
            EXPECT_EQ (overview.statusText.getBounds(), c.textBounds);
            EXPECT_FLOAT_EQ (overview.progressBar.progress, c.progress);
        }
    }
}

TEST (ProgressOverviewTest, BarIsAWholeThirdAndZeroIsIdleWhateverTheStatus)
{
    ProgressOverview overview;
    overview.setBounds (0, 0, 180, 200);
    overview.update ("Working", "", 0.25f);
    // A third of 200 is 66.67, kept as the whole 66.
    EXPECT_EQ (overview.progressBar.getHeight(), 66);
    // An error status left on the bar does not keep it shown once progress returns to 0.
    overview.progressBar.setStatus (dravin::ProgressBar::error);
    overview.update ("Select to Normalise", "", 0.0f);
    EXPECT_FALSE (overview.progressBar.isVisible());
}

TEST (LoadingBackgroundTest, EveryInstanceShowsThePictureEqually)
{
    std::vector<std::unique_ptr<LoadingBackground>> backgrounds;
    for (int i = 0; i < 5; ++i)
        backgrounds.push_back (std::make_unique<LoadingBackground>());
    const auto picture = LoadingBackground::makePicture();
    int compared = 0;
    // Samples every seventh pixel each way, comparing the first and last of five instances.
    for (int y = 0; y < picture.getHeight(); y += 7)
        for (int x = 0; x < picture.getWidth(); x += 7)
        {
            const auto first = backgrounds.front()->image.getPixelAt (x, y).getAlpha();
            EXPECT_EQ (backgrounds.back()->image.getPixelAt (x, y).getAlpha(), first);
            // Only fully opaque picture pixels are checked against the scaled alpha, within 3
            // levels for rounding. Requiring at least 50 such points keeps the test from passing
            // with nothing compared.
            if (picture.getPixelAt (x, y).getAlpha() == 255)
            {
                EXPECT_NEAR (first, 255 * LoadingBackground::pictureAlpha, 3);
                ++compared;
            }
        }
    EXPECT_GT (compared, 50);
}

} // namespace
} // namespace kolu::progress_overview_test
