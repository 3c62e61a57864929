/*
 * Checks every icon index below numIcons. Each must give a non-empty path with non-zero winding
 * that fits a 24 by 24 grid and is at least 6 units in each direction, and no two paths may be
 * alike. The index numIcons itself must give an empty path. A second test probes points where
 * play, pause and the settings gear should and should not be filled.
 */
#include "icons/Icons.h"

#include <gtest/gtest.h>

#include <set>

namespace kolu::icons_test
{
namespace
{
TEST (Icons, EveryIconIsADistinctShapeOnTheSameGrid)
{
    // Each path's string form goes into a set, where duplicates collapse, so the size equals
    // numIcons only when every icon is distinct.
    std::set<juce::String> shapes;
    for (int i = 0; i < Icons::numIcons; ++i)
    {
        const auto path = Icons::getPath (static_cast<Icons::Icon> (i));
        const auto bounds = path.getBounds();
        EXPECT_FALSE (path.isEmpty()) << i;
        EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f).contains (bounds))
            << i << ": " << bounds.toString();
        EXPECT_GE (bounds.getWidth(), 6.0f) << i;
        EXPECT_GE (bounds.getHeight(), 6.0f) << i;
        EXPECT_TRUE (path.isUsingNonZeroWinding()) << i;
        shapes.insert (path.toString());
    }
    EXPECT_EQ (static_cast<int> (shapes.size()), Icons::numIcons) << "no two icons are the same";
    // One past the last icon must give an empty path and not some other icon's shape.
    EXPECT_TRUE (Icons::getPath (static_cast<Icons::Icon> (Icons::numIcons)).isEmpty());
}

TEST (Icons, PlayAndPauseAreFilledWherePointedAt)
{
    const auto play = Icons::getPath (Icons::Icon::play);
    // Points inside and outside each shape check that the fill lands where the icon should be
    // solid, not only that the bounds fit.
    EXPECT_TRUE (play.contains (10.0f, 12.0f));
    EXPECT_FALSE (play.contains (18.0f, 5.0f));
    const auto pause = Icons::getPath (Icons::Icon::pause);
    EXPECT_TRUE (pause.contains (8.0f, 12.0f));
    EXPECT_FALSE (pause.contains (12.0f, 12.0f)) << "the gap between the bars";
    const auto settings = Icons::getPath (Icons::Icon::settings);
    EXPECT_FALSE (settings.contains (12.0f, 12.0f)) << "the gear has a hole";
    EXPECT_TRUE (settings.contains (14.6f, 3.4f)) << "a tooth";
}
} // namespace
} // namespace kolu::icons_test
