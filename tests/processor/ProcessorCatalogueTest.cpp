#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
TEST (ProcessorCatalogue, FollowsTheProcessorsAccountAndIsGoneWithIt)
{
    auto processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
    auto& catalogue = processor->catalogue;
    const auto reference = catalogue.reference();

    processor->setAccountAccess ("singer", "token-a");
    EXPECT_EQ (catalogue.accountToken(), "token-a");
    EXPECT_EQ (catalogue.sessionToken(), "token-a");
    EXPECT_EQ (catalogue.activeCatalogueEditor(), nullptr) << "no editor is open";
    EXPECT_EQ (reference(), &catalogue);

    processor.reset();
    EXPECT_EQ (reference(), nullptr) << "a reply arriving now finds no processor";
}
} // namespace
} // namespace teqo
