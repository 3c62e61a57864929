// Every view test draws with the house look as the framework's default, so that text in fonts without a
// typeface of their own is drawn in the embedded Open Sans, not in whatever fonts this machine has.
#include "look/LookAndFeelOstra.h"

#include <gtest/gtest.h>

#include <memory>

namespace kolu::test
{
namespace
{
class HouseLookEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        look = std::make_unique<LookAndFeelOstra>();
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        look.reset();
    }

private:
    std::unique_ptr<LookAndFeelOstra> look;
};

[[maybe_unused]] auto* const houseLook = ::testing::AddGlobalTestEnvironment (new HouseLookEnvironment());
} // namespace
} // namespace kolu::test
