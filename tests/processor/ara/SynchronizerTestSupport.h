#pragma once

#include "tests/ara/ArchivedClipTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/SimulatedAraHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace teqo::test
{
// The editor as the synchroniser sees it, recording what it is asked.
struct RecordingEditor final : AraSynchronizerEditor
{
    void refreshClipView() override { ++refreshes; }
    bool hasWorkspaceHost() override { return workspaceHost; }
    bool workspacePageShowing() override { return true; }
    void publishWorkspace (bool force) override { forcedPublishes += force ? 1 : 0; }
    void openClipSetup (bool) override { ++clipSetupOpened; }
    void refreshAccount() override { ++accountRefreshes; }

    bool workspaceHost = true;
    int refreshes = 0, forcedPublishes = 0, clipSetupOpened = 0, accountRefreshes = 0;
};

// Counts the controller's change messages, each one a published or cleared result here.
struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

class ClipSynchronizer : public testing::Test
{
protected:
    ClipSynchronizer()
    {
        AraClipSynchronizer::clock() = [this] { return now; };
        AraSynchronizerEditor::lookup() = [this] (AudioPluginAudioProcessor& p) -> AraSynchronizerEditor*
        { return editors.count (&p) != 0 ? &editors[&p] : nullptr; };
        host.controller().addChangeListener (&changes);
    }

    ~ClipSynchronizer() override
    {
        host.controller().removeChangeListener (&changes);
        AraSynchronizerEditor::lookup() = nullptr;
        AraClipSynchronizer::clock() = [] { return juce::Time::getMillisecondCounterHiRes(); };
    }

    // Gives the processor `seconds` of take and a result, as after a finished job.
    void giveResult (AudioPluginAudioProcessor& p, double seconds)
    {
        const auto samples = (int) std::lround (seconds * p.getSampleRate());
        p.recordBufferLen = samples;
        p.processedBuffer = rampAudio (2, samples);
        p.processedAvailable = true;
        p.processedRecordingFilePath.set ("/results/take.wav");
        p.processedGeneration.fetch_add (1);
        p.streamCaptureEnabled = true;
    }

    // A clip of the region as a processor at `clipRate` saved it: the host's audio and the
    // region's geometry, nothing else.
    std::shared_ptr<AraArchivedClip> regionClip (double clipRate)
    {
        auto clip = std::make_shared<AraArchivedClip>();
        const auto target = sync.targetFor (&region);
        EXPECT_TRUE (sync.readOriginal (target, clip->original, clipRate));
        clip->rate = clipRate;
        clip->clipId = oldClipId;
        clip->sourceStart = target.sourceStart;
        clip->regionStart = target.regionStart;
        clip->regionDuration = target.regionDuration;
        clip->sourceRate = source.getSampleRate();
        clip->sourceSamples = source.getSampleCount();
        clip->sourceChannels = source.getChannelCount();
        return clip;
    }

    int publishedCalls()
    {
        host.dispatchChanges();
        return changes.calls;
    }

    double now = 1000.0;
    std::map<AudioPluginAudioProcessor*, RecordingEditor> editors;
    ChangeCounter changes;
    SimulatedAraHost host;
    ara::AudioSource& source = host.addSource (48000.0, 10.0, 2);
    ara::AudioModification& modification = host.addModification (source);
    ara::RegionSequence& track = host.addSequence (0);
    ara::PlaybackRegion& region = host.addRegion (modification, 1.5, 2.0, 10.25, &track);
    ara::PlaybackRegion& otherRegion = host.addRegion (modification, 5.0, 1.0, 20.0, &track);
    AudioPluginAudioProcessor& processor = host.bindProcessor (48000.0);
    AraClipSynchronizer& sync = *host.synchronizerOf (processor);
};
} // namespace teqo::test
