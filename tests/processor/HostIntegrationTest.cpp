#include "processor/host/HostingDawInfo.h"
#include "processor/host/ReaperTimeline.h"
#include "processor/capture/HostTimelinePosition.h"
#include "processor/timeline/TimelineRuler.h"
#include "service/ServiceConfig.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/SimulatedAraHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// The host's current project as its functions read it; without a project they answer fixed values.
struct FakeProject
{
    double play = 12.5;
    double cursor = 3.0;
    int state = 1;
};

double playPosition (void* project) { return project != nullptr ? static_cast<FakeProject*> (project)->play : 12.5; }
double cursorPosition (void* project) { return project != nullptr ? static_cast<FakeProject*> (project)->cursor : 3.0; }
int playState (void* project) { return project != nullptr ? static_cast<FakeProject*> (project)->state : 1; }

#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
// A host's application object that offers the host interface when `publishes` is set, with
// the named API functions; it counts the references it has handed out.
class FakeHostApplication final : public teqo::reaper::HostApplication
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        *obj = nullptr;

        if (! publishes || std::memcmp (queried, teqo::reaper::hostId.data(), 16) != 0)
            return Steinberg::kNoInterface;

        addRef();
        *obj = static_cast<teqo::reaper::HostApplication*> (this);
        return Steinberg::kResultOk;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    void* PLUGIN_API getApiFunction (const char* name) override
    {
        const juce::String wanted (name);

        if (functions.count (wanted) == 0)
            return nullptr;

        if (wanted == "GetPlayPositionEx")
            return reinterpret_cast<void*> (&playPosition);

        if (wanted == "GetCursorPositionEx")
            return reinterpret_cast<void*> (&cursorPosition);

        return reinterpret_cast<void*> (&playState);
    }

    // Kind 3 is the current project.
    void* PLUGIN_API getHostObject (Steinberg::uint32 kind) override { return kind == 3 && hasProject ? &project : nullptr; }

    bool publishes = true;
    bool hasProject = false;
    FakeProject project;
    std::set<juce::String> functions { "GetPlayPositionEx", "GetCursorPositionEx", "GetPlayStateEx" };
    int references = 0;
};
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

struct HostCase
{
    const char* name;
    bool publishes;
    std::set<juce::String> functions;
    bool expectFunctions;
};

TEST (ReaperTimeline, TakesTheHostFunctionsOnlyWhenAllThreeArePublished)
{
    const std::vector<HostCase> cases {
        { "another host", false, { "GetPlayPositionEx", "GetCursorPositionEx", "GetPlayStateEx" }, false },
        { "missing the play state", true, { "GetPlayPositionEx", "GetCursorPositionEx" }, false },
        { "all three", true, { "GetPlayPositionEx", "GetCursorPositionEx", "GetPlayStateEx" }, true },
    };

    for (const auto& c : cases)
    {
        FakeHostApplication host;
        host.publishes = c.publishes;
        host.functions = c.functions;
        teqo::ReaperTimeline timeline;
        timeline.setIHostApplication (&host);

        const auto functions = timeline.functions();
        EXPECT_EQ (functions.available(), c.expectFunctions) << c.name;
        EXPECT_EQ (host.references, c.expectFunctions ? 1 : 0) << c.name << ": the timeline holds the one reference it was given";

        if (c.expectFunctions)
        {
            EXPECT_EQ (functions.getPlayPositionEx (nullptr), 12.5) << c.name;
            EXPECT_EQ (functions.getCursorPositionEx (nullptr), 3.0) << c.name;
            EXPECT_EQ (functions.getPlayStateEx (nullptr), 1) << c.name;
        }
    }
}

TEST (ReaperTimeline, ANewHostApplicationReleasesThePreviousInterface)
{
    FakeHostApplication first;
    teqo::ReaperTimeline timeline;
    timeline.setIHostApplication (&first);
    EXPECT_EQ (first.references, 1);

    FakeHostApplication second;
    timeline.setIHostApplication (&second);
    EXPECT_EQ (first.references, 0);
    EXPECT_EQ (second.references, 1);

    timeline.setIHostApplication (nullptr);
    EXPECT_EQ (second.references, 0);
    EXPECT_FALSE (timeline.functions().available());
}

TEST (AAXTransportExtensions, PlayStateAndPositionNotificationsWriteTheSnapshot)
{
    teqo::AAXTransportExtensions extensions;
    EXPECT_EQ (extensions.hostPlayState(), -1);
    EXPECT_FALSE (extensions.transport().read().valid);

    // A play state alone leaves the snapshot untouched.
    extensions.hostTransportStateChanged (true);
    EXPECT_EQ (extensions.hostPlayState(), 1);
    EXPECT_EQ (extensions.transport().sequenceCount(), 0u);

    extensions.hostTransportPositionChanged (96000, 48000.0);
    auto snapshot = extensions.transport().read();
    EXPECT_TRUE (snapshot.valid && snapshot.isPlaying && snapshot.hasSamplePosition);
    EXPECT_EQ (snapshot.samplePosition, 96000);
    EXPECT_EQ (snapshot.sampleRate, 48000.0);
    EXPECT_EQ (extensions.transport().sequenceCount(), 2u);

    // A broken rate keeps the position from being used; the rate itself is kept as given.
    extensions.hostTransportPositionChanged (96000, std::numeric_limits<double>::quiet_NaN());
    snapshot = extensions.transport().read();
    EXPECT_FALSE (snapshot.hasSamplePosition);
    EXPECT_TRUE (std::isnan (snapshot.sampleRate));

    // No play state any more: an invalid snapshot, written as one more sequence step.
    extensions.hostTransportStateChanged ({});
    EXPECT_EQ (extensions.hostPlayState(), -1);
    EXPECT_EQ (extensions.transport().sequenceCount(), 6u);
    snapshot = extensions.transport().read();
    EXPECT_FALSE (snapshot.valid || snapshot.isPlaying || snapshot.hasSamplePosition);
    EXPECT_EQ (snapshot.sampleRate, 44100.0);

    extensions.hostTransportPositionChanged ({}, 44100.0);
    EXPECT_FALSE (extensions.transport().read().valid) << "no play state is known";
}

TEST (HostingDawInfo, NamesTheHostAndTheWrapperWithoutASpace)
{
    struct Case
    {
        Wrapper wrapper;
        const char* host;
        const char* expected;
    };

    for (const auto& c : { Case { Wrapper::wrapperType_Standalone, "Unknown", "Unknown(Standalone)" },
                           Case { Wrapper::wrapperType_AudioUnit, "Apple Logic", "Apple Logic(AudioUnit)" },
                           Case { Wrapper::wrapperType_VST3, "Reaper", "Reaper(VST3)" },
                           Case { Wrapper::wrapperType_Undefined, "", "Unknown(Unknown)" } })
        EXPECT_EQ (teqo::hostingDawInfo (c.wrapper, c.host), juce::String (c.expected));

    auto standalone = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    EXPECT_EQ (standalone->getHostingDAWInfo(), "Unknown(Standalone)");
    EXPECT_NE (standalone->getVST3ClientExtensions(), nullptr);
    EXPECT_EQ (&standalone->getAAXClientExtensions(), &standalone->aaxExtensions);
}

// The wrapper's name, the host and the system, as the page and support requests describe them.
TEST (ClientEnvironment, NamesTheWrapperTheHostItRecognisesAndTheSystem)
{
    struct Case
    {
        Wrapper wrapper;
        const char* host;
        const char* format;
        const char* daw;
    };

    for (const auto& c : { Case { Wrapper::wrapperType_Standalone, "Unknown", "Standalone", "Standalone" },
                           Case { Wrapper::wrapperType_Standalone, "Reaper", "Standalone", "Standalone" },
                           Case { Wrapper::wrapperType_VST3, "Ableton Live 11", "VST3", "Ableton Live 11" },
                           Case { Wrapper::wrapperType_VST3, "Unknown", "VST3", "" },
                           Case { Wrapper::wrapperType_AudioUnit, "Apple Logic", "AU", "Apple Logic" },
                           Case { Wrapper::wrapperType_Undefined, "Unknown", "Undefined", "" } })
    {
        const auto environment = teqo::clientEnvironment (c.wrapper, c.host);
        EXPECT_EQ (environment.format, c.format) << c.host;
        EXPECT_EQ (environment.daw, c.daw) << c.host;
        EXPECT_EQ (environment.os, teqo::clientOperatingSystem()) << "the system's own name, no made-up version";
    }
}
} // namespace

namespace teqo::test
{
namespace
{
// Without ARA the standalone program shows its own position and no ruler; a plug-in the host's
// play head with its metre.
TEST (TimelineTransportWithoutAra, TheStandaloneProgramShowsItsOwnPositionAndAPlugInTheHostsPlayHead)
{
    auto standalone = makeProcessor (Wrapper::wrapperType_Standalone, false);
    standalone->prepareToPlay (48000.0, 512);
    standalone->standaloneTimelinePosition = 96000;
    standalone->standaloneClipPlaying = true;
    auto frame = standalone->araTimelineTransport();
    EXPECT_TRUE (frame.valid && frame.isPlaying && frame.hasSamplePosition);
    EXPECT_EQ (frame.samplePosition, 96000);
    EXPECT_EQ (frame.sampleRate, 48000.0);

    standalone->standaloneTimelinePosition = -20;
    standalone->standaloneClipPlaying = false;
    frame = standalone->araTimelineTransport();
    EXPECT_EQ (frame.samplePosition, 0);
    EXPECT_FALSE (frame.isPlaying);
    EXPECT_TRUE (standalone->araTimelineRuler (0.0, 100.0, 10).empty()) << "the standalone program has no metre";

    auto plugIn = makeProcessor (Wrapper::wrapperType_VST3, false);
    HostTimelineFrame host;
    host.hasSamplePosition = host.hasMusicalPosition = host.isPlaying = host.valid = true;
    host.samplePosition = 96000;
    host.sampleRate = 48000.0;
    host.tempo = 120.0;
    host.ppqPosition = host.ppqPositionOfLastBarStart = 4.0;
    host.bar = 1;
    plugIn->hostTimeline.write (host);
    EXPECT_EQ (plugIn->araTimelineTransport().samplePosition, 96000);
    EXPECT_EQ (plugIn->araTimelineRuler (1.0, 5.0, 10), (std::vector<AraTimelineTick> { { 2.0, "2" }, { 4.0, "3" } }));

    EXPECT_FALSE (makeProcessor (Wrapper::wrapperType_Undefined, false)->araTimelineTransport().valid) << "no synchroniser, no frame";
}

// A processor on host regions whose play head comes from the host's project, its own ARA
// transport state, or the states the document's other renderers published.
class AraTimelineTransport : public testing::Test
{
protected:
    AraTimelineTransport()
    {
        processor.reaperTimeline->setIHostApplication (&reaper);
        reaper.hasProject = true;
    }

    ~AraTimelineTransport() override { processor.reaperTimeline->setIHostApplication (nullptr); }

    // A transport state written `age` seconds ago at `sample`.
    static void write (HostTimelineState& state, double age, std::int64_t sample, bool playing = true)
    {
        HostTimelineFrame frame;
        frame.hasSamplePosition = true;
        frame.isPlaying = playing;
        frame.samplePosition = sample;
        frame.sampleRate = 48000.0;
        frame.steadyClockSeconds = hostPosition::steadyClockSeconds() - age;
        frame.valid = true;
        state.write (frame);
    }

    FakeHostApplication reaper;
    SimulatedAraHost host;
    ara::AudioSource& source = host.addSource (48000.0, 4.0, 1);
    ara::AudioModification& modification = host.addModification (source);
    ara::RegionSequence& track = host.addSequence (0);
    ara::PlaybackRegion& first = host.addRegion (modification, 0.0, 2.0, 4.0, &track);
    AudioPluginAudioProcessor& processor = host.bindProcessor (48000.0);
};

TEST_F (AraTimelineTransport, TheProjectShowsTheCursorWhenStoppedAndThePlayPositionOtherwise)
{
    struct Case
    {
        const char* name;
        int state;
        std::int64_t microseconds;
        bool playing;
    };

    reaper.project.play = 12.5;
    reaper.project.cursor = 3.0;

    for (const auto& c : { Case { "stopped", 0, 3000000, false },
                           Case { "playing", 1, 12500000, true },
                           Case { "paused", 2, 12500000, false },
                           Case { "recording", 4, 12500000, true },
                           Case { "paused while recording", 6, 12500000, false } })
    {
        reaper.project.state = c.state;
        const auto frame = processor.araTimelineTransport();
        EXPECT_TRUE (frame.valid && frame.hasSamplePosition) << c.name;
        EXPECT_EQ (frame.samplePosition, c.microseconds) << c.name;
        EXPECT_EQ (frame.sampleRate, 1000000.0) << c.name;
        EXPECT_EQ (frame.isPlaying, c.playing) << c.name;
        EXPECT_FALSE (frame.hasMusicalPosition) << c.name;
    }

    // Rounded to the nearest microsecond, not cut.
    reaper.project.state = 0;
    reaper.project.cursor = -2.6e-6;
    EXPECT_EQ (processor.araTimelineTransport().samplePosition, -3);
}

TEST_F (AraTimelineTransport, BeyondItsReachTheProjectGivesWayToTheAraStateThenToTheNewestRendererState)
{
    auto& second = host.bindProcessor (48000.0);
    auto& third = host.bindProcessor (48000.0);
    reaper.project.state = 1;
    reaper.project.play = 8640000.5;

    write (*processor.araTransport, 0.0, 4800);
    write (*second.araTransport, 2.0, 9600);
    write (*third.araTransport, 1.0, 14400, false);
    EXPECT_EQ (processor.araTimelineTransport().samplePosition, 4800) << "the processor's own state is fresh";

    reaper.project.play = std::numeric_limits<double>::infinity();
    write (*processor.araTransport, 3.0, 4800);
    auto frame = processor.araTimelineTransport();
    EXPECT_EQ (frame.samplePosition, 14400) << "older than 0.5 s: the newest renderer state";
    EXPECT_FALSE (frame.isPlaying);

    // The host's own play state wins over the copied one.
    processor.aaxExtensions.hostTransportStateChanged (true);
    frame = processor.araTimelineTransport();
    EXPECT_TRUE (frame.isPlaying && frame.valid);
    EXPECT_EQ (frame.samplePosition, 14400);

    // A processor that went takes its state along; the list forgets it.
    const auto registered = host.controller().transportStates.size();
    host.destroyProcessor (third);
    EXPECT_EQ (processor.araTimelineTransport().samplePosition, 9600);
    EXPECT_EQ (host.controller().transportStates.size(), registered - 1);

    // No state with a position: the default frame, playing as the host says.
    host.destroyProcessor (second);
    HostTimelineFrame invalid;
    processor.araTransport->write (invalid);
    frame = processor.araTimelineTransport();
    EXPECT_FALSE (frame.hasSamplePosition);
    EXPECT_TRUE (frame.isPlaying && frame.valid);
    EXPECT_EQ (frame.sampleRate, 44100.0);

    processor.aaxExtensions.hostTransportStateChanged ({});
    EXPECT_FALSE (processor.araTimelineTransport().valid);
}

TEST_F (AraTimelineTransport, WithoutAProjectOrWhileTheHostEditsNoProjectPositionIsRead)
{
    reaper.hasProject = false;
    write (*processor.araTransport, 0.0, 4800);
    EXPECT_EQ (processor.araTimelineTransport().samplePosition, 4800);

    reaper.hasProject = true;
    host.document().beginEditing();
    EXPECT_FALSE (processor.araTimelineTransport().valid);
    host.document().endEditing();
    EXPECT_EQ (processor.araTimelineTransport().samplePosition, 12500000);
}
// The ruler of a processor on host regions reads the tempo map of the regions' musical context
// (120 beats per minute in 4/4 here: a bar every 2 s).
TEST_F (AraTimelineTransport, TheRulerMarksBarsOfTheRegionsMusicalContext)
{
    // 10000 bars in view with room for 100 marks: every 101st bar, from a multiple of 101.
    auto ticks = processor.araTimelineRuler (6.0, 20006.0, 100);
    ASSERT_EQ (ticks.size(), 99u);
    EXPECT_EQ (ticks.front(), (AraTimelineTick { 202.0, "102" }));

    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_DOUBLE_EQ (ticks[i].seconds - ticks[i - 1].seconds, 202.0);

    ticks = processor.araTimelineRuler (-2.5, 0.5, 10);
    EXPECT_EQ (ticks, (std::vector<AraTimelineTick> { { -2.0, "-1" }, { 0.0, "1" } }));

    EXPECT_TRUE (processor.araTimelineRuler (0.5, 1.5, 10).empty()) << "no bar starts inside";
    EXPECT_EQ (processor.araTimelineRuler (1.5, 2.5, 10), (std::vector<AraTimelineTick> { { 2.0, "2" } }));
}

TEST_F (AraTimelineTransport, NoRulerWithoutOneMusicalContextAndTwoTempoEntries)
{
    ASSERT_FALSE (processor.araTimelineRuler (0.0, 10.0, 10).empty());

    host.tempo = { { 0.0, 0.0 } };
    EXPECT_TRUE (processor.araTimelineRuler (0.0, 10.0, 10).empty()) << "one tempo entry";
    host.tempo = { { 0.0, 0.0 }, { 0.5, 1.0 } };

    host.bars.clear();
    EXPECT_TRUE (processor.araTimelineRuler (0.0, 10.0, 10).empty()) << "no bar signature";
    host.bars = { { 4, 4, 0.0 } };

    auto& otherContext = host.document().addMusicalContext();
    auto& otherTrack = host.document().addRegionSequence (&otherContext, 1);
    auto& elsewhere = host.addRegion (modification, 2.0, 1.0, 8.0, &otherTrack);
    auto& loose = host.addRegion (modification, 3.0, 1.0, 9.0);
    auto* renderer = processor.getPlaybackRenderer();

    renderer->setPlaybackRegions ({ &first, &elsewhere });
    EXPECT_TRUE (processor.araTimelineRuler (0.0, 10.0, 10).empty()) << "two musical contexts";

    renderer->setPlaybackRegions ({ &first, &loose });
    EXPECT_TRUE (processor.araTimelineRuler (0.0, 10.0, 10).empty()) << "the last region has no sequence";

    renderer->setPlaybackRegions ({ &loose, &elsewhere });
    EXPECT_FALSE (processor.araTimelineRuler (0.0, 10.0, 10).empty());
}
} // namespace
} // namespace teqo::test
