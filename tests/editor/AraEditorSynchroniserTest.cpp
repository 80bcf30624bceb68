#include "editor/AraEditorSynchroniser.h"
#include "tests/support/SimulatedAraHost.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
TEST (AraEditorSynchroniser, AnOpeningEditorMakesItsSynchroniserActiveAndLoadsTheSelectionAtOnce)
{
    AraSynchronizerEditor::lookup() = nullptr;
    SimulatedAraHost host;
    auto& source = host.addSource (48000.0, 10.0, 2);
    auto& modification = host.addModification (source);
    auto& track = host.addSequence (0);
    auto& region = host.addRegion (modification, 1.0, 2.0, 4.0, &track);
    host.addRegion (modification, 5.0, 1.0, 8.0, &track);
    auto& first = host.bindProcessor (48000.0);
    auto& second = host.bindProcessor (48000.0);
    auto& firstSync = *host.synchronizerOf (first);
    auto& secondSync = *host.synchronizerOf (second);
    firstSync.makeActive();
    host.controller().rememberedToken = host.controller().timelineToken (&region);

    auto seam = makeEditorAraSynchroniser (second);
    ASSERT_NE (seam, nullptr);
    ASSERT_TRUE (AraSynchronizerEditor::lookup()) << "synchronisers can find open editors";
    EXPECT_EQ (AraSynchronizerEditor::lookup() (second), nullptr) << "none is open";

    seam->activate();
    EXPECT_EQ (host.controller().activeSynchronizer, &secondSync);
    EXPECT_EQ (secondSync.pinnedToken, host.controller().timelineToken (&region));

    seam->runTickNow();
    EXPECT_EQ (secondSync.activeRegion, &region) << "the remembered region is loaded without the settling wait";
    EXPECT_FALSE (secondSync.followWithoutEditor);

    seam->releaseIfActive();
    EXPECT_EQ (host.controller().activeSynchronizer, nullptr);

    auto unbound = std::make_unique<AudioPluginAudioProcessor>();
    EXPECT_EQ (makeEditorAraSynchroniser (*unbound), nullptr);
    AraSynchronizerEditor::lookup() = nullptr;
}
} // namespace
} // namespace teqo::test
