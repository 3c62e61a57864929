#include "historygraph/HistoryView.h"

#include "FedMeter.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::test::meter_source_test
{
namespace
{
ProgrammeValues steady (unsigned long long) { return { -23.0f, -23.0f, -60.0f, -30.0f, -6.0f }; }

std::shared_ptr<LoudnessMeter> fedMeter()
{
    std::shared_ptr<LoudnessMeter> meter = FedMeter::make();
    FedMeter::feed (*meter, 0, 10000, steady);
    return meter;
}

// An owner that replaces its meter whole, as a plug-in's processor does from the host's threads.
TEST (MeterSource, KeepsAReplacedMeterAliveUntilTheViewRebindsToTheNewOne)
{
    auto converter = std::make_shared<ScalingValueConverter> (75.3f, 50.0f);
    std::shared_ptr<LoudnessMeter> current = fedMeter();
    int calls = 0;
    HistoryView view (converter,
                      [&current, &calls]
                      {
                          ++calls;
                          return current;
                      });
    view.stopTimer();
    view.previewSection.stopTimer();
    view.setBounds (0, 0, 1200, 450);

    view.timerCallback();
    ASSERT_EQ (view.momentaryPath.history.get(), &current->momentaryHistory);
    EXPECT_GT (calls, 0);

    std::weak_ptr<LoudnessMeter> replaced = current;
    current = fedMeter(); // the owner lets go of the old meter
    EXPECT_FALSE (replaced.expired()) << "the paths still point into it";
    renderComponent (view, 1200, 450); // paints with the new meter while the paths hold the old one

    view.timerCallback();
    EXPECT_EQ (view.momentaryPath.history.get(), &current->momentaryHistory);
    EXPECT_EQ (view.gainReductionPath.history.get(), &current->gainReductionHistory);
    EXPECT_TRUE (replaced.expired()) << "released once every path is bound to the new meter";
}

TEST (MeterSource, AnOwnersPointerKeepsNothingAlive)
{
    std::unique_ptr<LoudnessMeter> owner = FedMeter::make();
    const auto source = meterSourceOf (owner);
    EXPECT_EQ (source().get(), owner.get());
    owner.reset();
    EXPECT_EQ (source(), nullptr);
}
} // namespace
} // namespace kolu::test::meter_source_test
