#include "processor/auditions/WorkspaceAuditionBus.h"
#include "tests/support/SimulatedAraHost.h"

#include <gtest/gtest.h>

namespace teqo::test
{
namespace
{
// While an editor renderer is prepared for real-time playback it plays the document's shared
// audition, and the processors' own callbacks leave it alone; the count follows every
// preparation, release and destruction.
TEST (EditorRenderer, CountsItselfOnTheSharedBusOnlyWhilePreparedForRealtime)
{
    SimulatedAraHost host;
    const auto bus = host.controller().sharedAuditionBus();

    auto& first = host.bindProcessor (48000.0);
    EXPECT_EQ (bus->hostRenderers.load(), 1) << "prepared before the binding";

    ara::InstanceRoles noEditor;
    noEditor.editorRenderer = false;
    host.bindProcessor (48000.0, noEditor);
    EXPECT_EQ (bus->hostRenderers.load(), 1);

    auto& second = host.bindProcessor (44100.0);
    EXPECT_EQ (bus->hostRenderers.load(), 2);

    second.releaseResources();
    EXPECT_EQ (bus->hostRenderers.load(), 1);
    second.releaseResources();
    EXPECT_EQ (bus->hostRenderers.load(), 1) << "a second release counts nothing";

    first.setNonRealtime (true);
    first.prepareToPlay (48000.0, 512);
    EXPECT_EQ (bus->hostRenderers.load(), 0) << "an offline render plays no audition";

    first.setNonRealtime (false);
    first.prepareToPlay (48000.0, 512);
    second.prepareToPlay (48000.0, 512);
    EXPECT_EQ (bus->hostRenderers.load(), 2);

    host.destroyProcessor (second);
    EXPECT_EQ (bus->hostRenderers.load(), 1);
}
} // namespace
} // namespace teqo::test
