#include "processor/host/HostingDawInfo.h"
#include "processor/host/ReaperTimeline.h"
#include "service/ServiceConfig.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

double playPosition (void*) { return 12.5; }
double cursorPosition (void*) { return 3.0; }
int playState (void*) { return 1; }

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

    void* PLUGIN_API getHostObject (Steinberg::uint32) override { return nullptr; }

    bool publishes = true;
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
