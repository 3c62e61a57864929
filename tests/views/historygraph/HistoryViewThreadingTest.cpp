#include "historygraph/HistoryView.h"

#include "support/SteppedToneFeed.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::test::history_view_threading_test
{
namespace
{

// A worker measures while the message thread ticks and paints the view over the same meter. Run under the
// thread sanitizer.
TEST (HistoryViewThreading, ViewTicksWhileAWorkerFeedsTheMeter)
{
    std::unique_ptr<LoudnessMeter> meter = SteppedToneFeed::makeMeter();

    auto converter = std::make_shared<ScalingValueConverter> (75.3f, 50.0f);
    HistoryView view (converter, meter);
    view.stopTimer();
    view.previewSection.stopTimer();
    view.setBounds (0, 0, 600, 300);

    SteppedToneFeed::tickWhileFeeding (*meter, {},
                                       [&]
                                       {
                                           view.timerCallback();
                                           renderComponent (view, 600, 300);
                                       });
    view.timerCallback();
    EXPECT_GT (view.viewEndMs, 55000u);
    EXPECT_FALSE (view.combinedErrors.empty());
}

} // namespace
} // namespace kolu::test::history_view_threading_test
