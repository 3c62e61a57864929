/*
 * Tests the draggable bracket that marks the zoomed window in the preview strip. Dragging moves
 * the bracket and pins it. A constrainer keeps it inside its parent and below a top band. Its
 * bracket width sets both the edge grip and the minimum width, and its edges resize it. The
 * fixture places the bracket in a 1000-pixel parent and calls the mouse handlers directly with
 * synthetic events, so each move takes effect at once.
 */
#include "historygraph/PreviewScope.h"

#include "SyntheticMouse.h"

#include <gtest/gtest.h>

namespace kolu::test::preview_scope_test
{
namespace
{

// A 1000 x 50 strip whose top 8 pixels belong to the full overview, with a 100-pixel bracket in it.
struct PreviewScopeFixture : ::testing::Test
{
    PreviewScopeFixture()
    {
        strip.setBounds (0, 0, 1000, 50);
        strip.addAndMakeVisible (scope);
        // Amounts larger than any size require the whole bracket to stay on its parent, so drags
        // past an edge stop there.
        scope.setMinimumOnscreenAmounts (0xffffff, 0xffffff, 0xffffff, 0xffffff);
        // Keeps the bracket's top at y 8 or below, out of the overview band.
        scope.minimumTop = 8;
        scope.setBounds (200, 8, 100, 42);
    }

    // The drag event carries the press position as its mouse-down origin, as a real drag would.
    void drag (float fromX, float toX)
    {
        scope.mouseDown (mouseEventAt (scope, { fromX, 20.0f }));
        scope.mouseDrag (mouseEventAt (scope, { toX, 20.0f }, { fromX, 20.0f }, true));
    }

    juce::Component strip;
    PreviewScope scope;
};

TEST_F (PreviewScopeFixture, DraggingPinsTheBracketAndReleasingKeepsItPinned)
{
    drag (50.0f, 80.0f);
    EXPECT_TRUE (scope.userMoved);
    EXPECT_TRUE (scope.isDragging);
    // The drag moved 30 px from x 50 to x 80, so the left edge goes from 200 to 230.
    EXPECT_EQ (scope.getX(), 230);
    scope.mouseUp (mouseEventAt (scope, { 80.0f, 20.0f }));
    EXPECT_FALSE (scope.isDragging);
    EXPECT_TRUE (scope.userMoved);
}

TEST_F (PreviewScopeFixture, TheConstrainerKeepsTheBracketInsideAndBelowTheFullOverview)
{
    struct Case
    {
        float toX, toY;
        juce::Rectangle<int> expected;
        const char* label;
    };
    // Past the left edge clamps to x 0. Past the right edge clamps to 1000 - 100 = 900. Dragging
    // straight up stays at y 8 and keeps x 200, because the x position does not change.
    const Case cases[] = {
        { -900.0f, 20.0f, { 0, 8, 100, 42 }, "past the left edge" },
        { 2000.0f, 20.0f, { 900, 8, 100, 42 }, "past the right edge" },
        { 50.0f, -30.0f, { 200, 8, 100, 42 }, "up into the full overview" },
    };
    for (const auto& c : cases)
    {
        // Each case restarts from the same bounds, because the previous case moved the bracket.
        scope.setBounds (200, 8, 100, 42);
        scope.mouseDown (mouseEventAt (scope, { 50.0f, 20.0f }));
        scope.mouseDrag (mouseEventAt (scope, { c.toX, c.toY }, { 50.0f, 20.0f }, true));
        EXPECT_EQ (scope.getBounds(), c.expected) << c.label;
        scope.mouseUp (mouseEventAt (scope, { c.toX, c.toY }));
    }
}

TEST_F (PreviewScopeFixture, BracketWidthSetsTheEdgesAndTheMinimumWidth)
{
    // In both settings the minimum width is four times the edge thickness: 5 gives 20 and 2 gives
    // 8.
    EXPECT_EQ (scope.getMinimumWidth(), 20);
    EXPECT_EQ (scope.edgeResizer.getBorderThickness(), juce::BorderSize<int> (0, 5, 0, 5));
    scope.setBracketWidth (2);
    EXPECT_EQ (scope.getMinimumWidth(), 8);
    EXPECT_EQ (scope.edgeResizer.getBorderThickness(), juce::BorderSize<int> (0, 2, 0, 2));
}

TEST_F (PreviewScopeFixture, EdgesResizeWhileHeld)
{
    auto& edges = scope.edgeResizer;
    // x 98 lies in the right-hand 5-pixel edge of the 100-pixel bracket.
    edges.mouseDown (mouseEventAt (edges, { 98.0f, 20.0f }));
    EXPECT_TRUE (edges.isResizing);
    static_cast<juce::Component&> (edges).mouseDrag (mouseEventAt (edges, { 148.0f, 20.0f }, { 98.0f, 20.0f }, true));
    // Dragging the right edge 50 px widens the bracket from 100 to 150 while its left edge stays
    // at 200.
    EXPECT_EQ (scope.getBounds(), juce::Rectangle<int> (200, 8, 150, 42));
    edges.mouseUp (mouseEventAt (edges, { 148.0f, 20.0f }));
    EXPECT_FALSE (edges.isResizing);
}

} // namespace
} // namespace kolu::test::preview_scope_test
