#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include "workspace/TrustedMediaPaths.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using teqo::test::blobOf;
using Wrapper = juce::AudioProcessor::WrapperType;
using Processor = AudioPluginAudioProcessor;

enum class Kind
{
    standaloneMain,
    pluginMain,
    worker,
    clipWorker,
};

std::unique_ptr<Processor> make (Kind kind)
{
    const auto wrapper = kind == Kind::standaloneMain ? Wrapper::wrapperType_Standalone : Wrapper::wrapperType_VST3;
    auto processor = teqo::test::makeProcessor (wrapper, kind == Kind::worker || kind == Kind::clipWorker);

    if (kind == Kind::clipWorker)
        processor->markClipWorker();

    return processor;
}

juce::MemoryBlock save (Processor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void load (Processor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// A processor's own saved state, edited: the way to build a realistic state to load.
juce::MemoryBlock edited (Processor& source, const std::function<void (juce::XmlElement&)>& edit)
{
    auto xml = xmlOf (save (source));
    edit (*xml);
    return blobOf (*xml);
}

juce::XmlElement* param (juce::XmlElement& xml, const char* id)
{
    return xml.getChildByAttribute ("id", id);
}

juce::StringArray attributeNames (const juce::XmlElement& xml)
{
    juce::StringArray names;

    for (int i = 0; i < xml.getNumAttributes(); ++i)
        names.add (xml.getAttributeName (i));

    return names;
}

//==============================================================================
TEST (ProcessorStateBlob, ContainerAndPropertyOrderPerProcessorKind)
{
    const juce::StringArray always { "userRecordingFilePath", "processedRecordingFilePath", "workspaceImportedAudio",
                                     "clipPositionSampleRate", "standalonePlaybackVolume", "standaloneBackingTrack",
                                     "standaloneVocalLane" };
    const juce::StringArray tunings { "standaloneGlobalTuning", "standaloneClipTuning", "standaloneClipSourceStart",
                                      "standaloneClipViewDuration", "standaloneResultSourceStart", "standaloneGlobalTuningKey",
                                      "standaloneGlobalTuningScale", "standaloneClipTuningKey", "standaloneClipTuningScale" };
    const juce::StringArray timeline { "standaloneTimelinePosition", "standaloneTimelineCue", "standaloneTimelineCueFollows",
                                       "standaloneTimelineCuePending" };
    const juce::StringArray choices { "libraryPreviewThroughDaw", "recordOverExistingClips" };
    const juce::StringArray tail { "standaloneClipBlend", "voice", "cps", "workspace", "resultPortrait", "processedFileRecovery",
                                   "cloneLocalReferences", "cloudJobId", "cloudJobKey", "cloudJobFingerprint",
                                   "cloudJobTransportFlac", "cloudJobSettings", "cloudJobClipId", "cloudJobAccount",
                                   "cloudJobStartedAt", "cloudJobCancelPending" };

    const struct
    {
        const char* name;
        Kind kind;
        bool standalone, timelineView, capturedClips;
    } cases[] = {
        { "standalone main", Kind::standaloneMain, true, true, true },
        { "plug-in main", Kind::pluginMain, false, true, true },
        { "worker", Kind::worker, false, false, false },
        { "clip worker", Kind::clipWorker, false, false, false },
    };

    for (const auto& c : cases)
    {
        auto processor = make (c.kind);
        const auto blob = save (*processor);
        const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

        ASSERT_GT (blob.getSize(), 9u) << c.name;
        EXPECT_EQ (juce::String::toHexString (bytes, 4, 1), "56 43 32 21") << c.name;
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9) << c.name;
        EXPECT_EQ (bytes[blob.getSize() - 1], 0) << c.name;

        juce::StringArray expected (always);

        if (c.standalone)
            expected.add ("standaloneSessionTempo");

        expected.addArray (tunings);

        if (c.standalone)
            expected.addArray (timeline);

        expected.addArray (choices);

        if (c.timelineView)
            expected.add ("araTimelineView");

        expected.add ("processingNotice");
        expected.addArray (tail);

        const auto xml = xmlOf (blob);
        ASSERT_NE (xml, nullptr) << c.name;
        EXPECT_EQ (xml->getTagName(), "TeqoParameters");
        EXPECT_EQ (attributeNames (*xml).joinIntoString (" "), expected.joinIntoString (" ")) << c.name;

        juce::StringArray children;
        for (auto* child : xml->getChildIterator())
            children.add (child->getTagName());
        EXPECT_EQ (children.joinIntoString (" "), c.capturedClips ? "PARAM PARAM PARAM capturedClips" : "PARAM PARAM PARAM") << c.name;

        // A processor that has run no job saves an empty one.
        EXPECT_EQ (xml->getStringAttribute ("cloudJobSettings"), "null");
        EXPECT_EQ (xml->getStringAttribute ("cloudJobStartedAt"), "0");
        EXPECT_EQ (xml->getStringAttribute ("cloudJobCancelPending"), "0");
        EXPECT_EQ (xml->getStringAttribute ("resultPortrait"), "null");

        if (c.capturedClips)
        {
            const auto* clips = xml->getChildByName ("capturedClips");
            EXPECT_EQ (clips->getIntAttribute ("version"), 2);
            EXPECT_EQ (clips->getStringAttribute ("selected"), processor->workspace.getClipId());
        }
    }
}

TEST (ProcessorStateBlob, SaveRestoreSaveGivesTheSameBytesForEachKind)
{
    for (auto kind : { Kind::standaloneMain, Kind::pluginMain, Kind::worker, Kind::clipWorker })
    {
        auto first = make (kind);
        first->voice = "Tenor - Warm";
        first->cps = 12;
        first->parameters.getParameter ("blend")->setValueNotifyingHost (0.3f);
        first->sourceTuning.standaloneClipTuning = 0.25f;
        first->sourceTuning.standaloneClipTuningScale = "min";
        first->standaloneTimelinePosition.store (88200);
        first->processingNotice = "Processing stopped.";
        juce::AudioPlayHead::PositionInfo start;
        start.setTimeInSamples (44100);
        start.setTimeInSeconds (1.0);
        start.setBpm (90.0);
        first->startPos = start;

        const auto once = save (*first);
        auto second = make (kind);
        load (*second, once);
        const auto twice = save (*second);

        EXPECT_EQ (once, twice) << "kind " << (int) kind << "\n" << xmlOf (once)->toString() << "\n" << xmlOf (twice)->toString();
        EXPECT_EQ (second->voice, "Tenor - Warm");
        EXPECT_NEAR (second->standaloneClipBlend.load(), 0.3f, 1.0e-6f);
        EXPECT_EQ (second->workspace.getClipId(), first->workspace.getClipId());
    }
}

TEST (ProcessorStateBlob, PropertiesWrittenOnlyForSomeKindsSurviveAsLoaded)
{
    auto standalone = make (Kind::standaloneMain);
    const auto blob = save (*standalone);
    auto plugin = make (Kind::pluginMain);
    load (*plugin, blob);

    const auto xml = xmlOf (save (*plugin));
    EXPECT_EQ (xml->getStringAttribute ("standaloneSessionTempo"), xmlOf (blob)->getStringAttribute ("standaloneSessionTempo"));
}

//==============================================================================
struct LoadCase
{
    const char* name;
    Kind kind;
    std::function<void (juce::XmlElement&)> edit;
    std::function<void (Processor&)> check;
};

TEST (ProcessorStateRestore, ReadsEachPropertyWithItsDefaultAndRule)
{
    const auto blendIs = [] (float expected) { return [expected] (Processor& p) { EXPECT_NEAR (p.parameters.getRawParameterValue ("blend")->load(), expected, 1.0e-6f); }; };
    const auto setBlend = [] (const char* value) { return [value] (juce::XmlElement& x) { param (x, "blend")->setAttribute ("value", value); }; };

    const LoadCase cases[] = {
        { "mute 1 without blend gives blend 0", Kind::pluginMain,
          [] (juce::XmlElement& x)
          {
              x.removeChildElement (param (x, "blend"), true);
              auto* mute = x.createNewChildElement ("PARAM");
              mute->setAttribute ("id", "mute");
              mute->setAttribute ("value", 1);
          },
          [] (Processor& p)
          {
              EXPECT_EQ (p.parameters.getRawParameterValue ("blend")->load(), 0.0f);
              EXPECT_EQ (p.standaloneClipBlend.load(), 0.0f);
              EXPECT_TRUE (p.blendSilent.load());
              EXPECT_FALSE (p.parameters.state.getChildWithProperty ("id", "mute").isValid());
          } },
        { "mute 0.4 seeds blend from the clip blend", Kind::standaloneMain,
          [] (juce::XmlElement& x)
          {
              x.removeChildElement (param (x, "blend"), true);
              auto* mute = x.createNewChildElement ("PARAM");
              mute->setAttribute ("id", "mute");
              mute->setAttribute ("value", 0.4);
              x.setAttribute ("standaloneClipBlend", 0.7);
          },
          blendIs (0.7f) },
        { "blend 2 gives 1", Kind::pluginMain, setBlend ("2"), blendIs (1.0f) },
        { "blend not a number gives 1", Kind::pluginMain, setBlend ("nan"), blendIs (1.0f) },
        { "blend text gives 0", Kind::pluginMain, setBlend ("abc"), blendIs (0.0f) },
        { "root tag in another letter case", Kind::pluginMain,
          [] (juce::XmlElement& x) { x.setTagName ("teqoparameters"); x.setAttribute ("voice", "Alto"); },
          [] (Processor& p)
          {
              EXPECT_EQ (p.voice, "Alto");
              EXPECT_EQ (p.parameters.state.getType().toString(), "TeqoParameters");
          } },
        { "missing volume gives 0.25", Kind::pluginMain, [] (juce::XmlElement& x) { x.removeAttribute ("standalonePlaybackVolume"); },
          [] (Processor& p) { EXPECT_EQ (p.standalonePlaybackVolume.load(), 0.25f); } },
        { "volume 7 gives 1", Kind::pluginMain, [] (juce::XmlElement& x) { x.setAttribute ("standalonePlaybackVolume", 7); },
          [] (Processor& p) { EXPECT_EQ (p.standalonePlaybackVolume.load(), 1.0f); } },
        { "volume -3 gives 0", Kind::pluginMain, [] (juce::XmlElement& x) { x.setAttribute ("standalonePlaybackVolume", -3); },
          [] (Processor& p) { EXPECT_EQ (p.standalonePlaybackVolume.load(), 0.0f); } },
        { "session tempo 240 is taken", Kind::standaloneMain, [] (juce::XmlElement& x) { x.setAttribute ("standaloneSessionTempo", 240); },
          [] (Processor& p) { EXPECT_EQ (p.standaloneVocalLane.load().tempo, 240.0f); } },
        { "session tempo 39.9 keeps the lane's tempo", Kind::standaloneMain,
          [] (juce::XmlElement& x) { x.setAttribute ("standaloneSessionTempo", 39.9); },
          [] (Processor& p) { EXPECT_EQ (p.standaloneVocalLane.load().tempo, 120.0f); } },
        { "tuning key 12 and a capitalised scale", Kind::standaloneMain,
          [] (juce::XmlElement& x)
          {
              x.setAttribute ("standaloneGlobalTuningKey", 12);
              x.setAttribute ("standaloneGlobalTuningScale", "Maj");
              x.setAttribute ("standaloneClipTuningKey", -1);
              x.setAttribute ("standaloneClipTuningScale", "min");
          },
          [] (Processor& p)
          {
              EXPECT_EQ (p.sourceTuning.standaloneGlobalTuningKey, 0);
              EXPECT_EQ (p.sourceTuning.standaloneGlobalTuningScale, "chromatic");
              EXPECT_EQ (p.sourceTuning.standaloneClipTuningKey, 0);
              EXPECT_EQ (p.sourceTuning.standaloneClipTuningScale, "min");
          } },
        { "clip tuning -0.2 follows the global tuning", Kind::pluginMain, [] (juce::XmlElement& x) { x.setAttribute ("standaloneClipTuning", -0.2); },
          [] (Processor& p) { EXPECT_EQ (p.sourceTuning.standaloneClipTuning, -1.0f); } },
        { "clip tuning 1.5 gives 1", Kind::pluginMain, [] (juce::XmlElement& x) { x.setAttribute ("standaloneClipTuning", 1.5); },
          [] (Processor& p) { EXPECT_EQ (p.sourceTuning.standaloneClipTuning, 1.0f); } },
        { "timeline beyond 1e7 seconds and cue flags as text", Kind::standaloneMain,
          [] (juce::XmlElement& x)
          {
              x.setAttribute ("standaloneTimelinePosition", 2e7);
              x.removeAttribute ("standaloneTimelineCue");
              x.setAttribute ("standaloneTimelineCueFollows", "false");
              x.setAttribute ("standaloneTimelineCuePending", "true");
          },
          [] (Processor& p)
          {
              EXPECT_EQ (p.standaloneTimelinePosition.load(), (std::int64_t) 480000000000);
              EXPECT_EQ (p.standaloneTimelineCue.load(), (std::int64_t) 480000000000);
              EXPECT_FALSE (p.standaloneTimelineCueFollows.load());
              EXPECT_TRUE (p.standaloneTimelineCuePending.load());
          } },
        { "cue follows stored as another word", Kind::standaloneMain, [] (juce::XmlElement& x) { x.setAttribute ("standaloneTimelineCueFollows", "no"); },
          [] (Processor& p) { EXPECT_TRUE (p.standaloneTimelineCueFollows.load()); } },
        { "the too-long notice is dropped", Kind::pluginMain,
          [] (juce::XmlElement& x) { x.setAttribute ("processingNotice", "File is too long. Choose audio of 90 seconds or less."); },
          [] (Processor& p) { EXPECT_TRUE (p.processingNotice.isEmpty()); } },
        { "a portrait over the limit is ignored, other JSON damage reads as nothing saved", Kind::pluginMain,
          [] (juce::XmlElement& x)
          {
              x.setAttribute ("resultPortrait", juce::String::repeatedString ("x", 132001));
              x.setAttribute ("standaloneVocalLane", "{broken");
              x.setAttribute ("cloneLocalReferences", "[");
          },
          [] (Processor& p)
          {
              EXPECT_EQ (p.standaloneVocalLane.load(), teqo::VocalLaneSettings {});
              EXPECT_TRUE (p.cloneReferences.references.isEmpty());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto source = make (c.kind);
        source->clipPositionSampleRate = 48000.0;
        const auto blob = edited (*source, c.edit);
        auto target = make (c.kind);
        target->clipPositionSampleRate = 48000.0;
        target->standalonePlaybackVolume.store (0.6f);
        load (*target, blob);
        c.check (*target);
    }
}

TEST (ProcessorStateRestore, ADamagedOrHostileBlobChangesNothingButMonitoring)
{
    auto source = make (Kind::standaloneMain);
    const auto good = save (*source);

    const auto withXml = [] (const juce::String& text)
    {
        juce::MemoryBlock blob;
        juce::MemoryOutputStream out (blob, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        return blob;
    };

    // Closed nesting far past what the parser's stack holds, and a shallow one that hides its
    // depth behind "/>" in text, which opens and closes nothing.
    const auto deep = "<?xml version=\"1.0\"?> <TeqoParameters voice=\"Bass\">" + juce::String::repeatedString ("<a>", 200000)
                    + juce::String::repeatedString ("</a>", 200000) + "</TeqoParameters>";
    const auto hiddenDepth = "<TeqoParameters voice=\"Bass\">" + juce::String::repeatedString ("<a>/>", 40)
                           + juce::String::repeatedString ("</a>", 40) + "</TeqoParameters>";

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    auto brokenText = good;
    std::memset (static_cast<char*> (brokenText.getData()) + 20, 0xec, 2); // inside the header
    auto hugeLength = good;
    std::memset (static_cast<char*> (hugeLength.getData()) + 4, 0xff, 4);

    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
    } cases[] = {
        { "random bytes", juce::MemoryBlock ("\x13\x99garbage\x01", 10) },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "length beyond 2 GB", hugeLength },
        { "only the header", juce::MemoryBlock (good.getData(), 8) },
        { "broken UTF-8", brokenText },
        { "another root", withXml ("<savedParams voice=\"Bass\"/>") },
        { "entity expansion", withXml ("<?xml version=\"1.0\"?><!DOCTYPE TeqoParameters [<!ENTITY a \"aaaaaaaaaa\">]>"
                                       "<TeqoParameters voice=\"&a;&a;&a;\"/>") },
        { "deep nesting", withXml (deep) },
        { "nesting hidden behind slashes in text", withXml (hiddenDepth) },
        { "an instruction the parser reads for ever", withXml ("<TeqoParameters voice=\"Bass\"><?x?>text</TeqoParameters>") },
    };

    for (const auto& c : cases)
    {
        auto target = make (Kind::standaloneMain);
        target->voice = "Soprano";
        target->monitorEnabled = true;
        target->standaloneMonitoringRequested = true;
        const auto generation = target->stateGeneration.load();

        load (*target, c.blob);

        EXPECT_EQ (target->voice, "Soprano") << c.name;
        EXPECT_EQ (target->stateGeneration.load(), generation) << c.name;
        EXPECT_FALSE (target->monitorEnabled.load()) << c.name << ": the microphone must not stay audible";
        EXPECT_FALSE (target->standaloneMonitoringRequested.load()) << c.name;
    }

    // Huge numbers are clamped, not trusted.
    const auto huge = edited (*source, [] (juce::XmlElement& x)
    {
        for (auto* name : { "standalonePlaybackVolume", "standaloneTimelinePosition", "cps", "standaloneGlobalTuningKey", "cloudJobStartedAt" })
            x.setAttribute (name, "1e400");
    });
    auto target = make (Kind::standaloneMain);
    load (*target, huge);
    EXPECT_EQ (target->standalonePlaybackVolume.load(), 0.25f) << "not finite: unchanged";
    EXPECT_EQ (target->standaloneTimelinePosition.load(), 0);
    EXPECT_EQ (target->cps, 0);
    EXPECT_EQ (target->stateGeneration.load(), 1u);
}

TEST (ProcessorStateRestore, TransportPositionsComeBackInTheCurrentRate)
{
    auto source = make (Kind::pluginMain);
    const auto blob = edited (*source, [] (juce::XmlElement& x)
    {
        x.setAttribute ("clipPositionSampleRate", 44100.0);
        auto* start = x.createNewChildElement ("startPos");
        start->setAttribute ("bpm", 120.0);
        start->setAttribute ("timeInSamples", 88200);
    });

    auto target = make (Kind::pluginMain);
    target->clipPositionSampleRate = 48000.0;
    juce::AudioPlayHead::PositionInfo previousEnd;
    previousEnd.setTimeInSamples (5);
    target->endPos = previousEnd;

    load (*target, blob);

    ASSERT_TRUE (target->startPos.hasValue());
    EXPECT_EQ (target->startPos->getTimeInSeconds(), juce::makeOptional (2.0));
    EXPECT_EQ (target->startPos->getTimeInSamples(), juce::makeOptional ((juce::int64) 96000));
    ASSERT_TRUE (target->endPos.hasValue()) << "a state without an end position keeps the previous one";
}

TEST (ProcessorStateRestore, AStoredRateThatIsNotFiniteCountsAsNone)
{
    // Without a rate the position is counted in the rate of its recording; with no recording
    // at hand, the current one. A rate that is no number must not leave it unconverted.
    for (const auto* storedRate : { "nan", "1e400", "-1e400" })
    {
        auto source = make (Kind::pluginMain);
        const auto blob = edited (*source, [storedRate] (juce::XmlElement& x)
        {
            x.setAttribute ("clipPositionSampleRate", storedRate);
            auto* start = x.createNewChildElement ("startPos");
            start->setAttribute ("bpm", 120.0);
            start->setAttribute ("timeInSamples", 96000);
        });

        auto target = make (Kind::pluginMain);
        target->clipPositionSampleRate = 48000.0;
        load (*target, blob);

        ASSERT_TRUE (target->startPos.hasValue()) << storedRate;
        EXPECT_EQ (target->startPos->getTimeInSeconds(), juce::makeOptional (2.0)) << storedRate;
        EXPECT_EQ (target->startPos->getTimeInSamples(), juce::makeOptional ((juce::int64) 96000)) << storedRate;
    }
}

TEST (ProcessorStateRestore, CloudJobSettingsNeverCarryAccountSecrets)
{
    auto processor = make (Kind::pluginMain);
    processor->savedCloudJob.settings = juce::JSON::parse (R"({"voice": "Tenor", "access_token": "secret-token",
        "dirovi_zoda": {"token": "z"}, "_dirovi_zoda_device_token": "d"})");

    const auto xml = xmlOf (save (*processor));
    const auto settings = xml->getStringAttribute ("cloudJobSettings");
    EXPECT_TRUE (settings.contains ("Tenor"));

    for (auto* secret : { "access_token", "dirovi_zoda", "secret-token" })
        EXPECT_FALSE (settings.contains (secret)) << secret;

    // A state written elsewhere with secrets in it loads without them.
    xml->setAttribute ("cloudJobSettings", R"({"voice": "Tenor", "access_token": "secret-token", "_dirovi_zoda_device_token": "d"})");
    auto target = make (Kind::pluginMain);
    load (*target, blobOf (*xml));
    const auto loaded = juce::JSON::toString (target->savedCloudJob.settings);
    EXPECT_FALSE (loaded.contains ("secret-token") || loaded.contains ("_dirovi_zoda_device_token")) << loaded;
}
} // namespace

namespace
{
//==============================================================================
// A host restores and saves from its own thread (a headless host's main thread is not the
// framework's message thread): nothing that belongs to the message thread runs there, and
// what it needs is posted, in the order of the loads, before the next save reads it.
TEST (ProcessorStateOnAHostThread, RestoresAndSavesWithoutMessageThreadWork)
{
    auto source = make (Kind::pluginMain);
    source->retainCapturedClip();
    const auto blob = edited (*source, [] (juce::XmlElement& x)
    {
        x.setAttribute ("voice", "Tenor");
        x.setAttribute ("araTimelineView", R"({"start": 4, "span": 12.5, "follow": true, "suspended": false, "overview": false})");
        auto* clips = x.getChildByName ("capturedClips");
        ASSERT_NE (clips, nullptr);
        clips->setAttribute ("nextTake", 7);
    });

    auto target = make (Kind::pluginMain);
    target->retainCapturedClip();
    juce::MemoryBlock savedOnHost;

    const auto reported = teqo::test::assertionsDuring ([&]
    {
        std::thread host ([&]
        {
            load (*target, blob);
            target->getStateInformation (savedOnHost);
        });
        host.join();

        // The posted work runs, and asserts nothing either.
        ASSERT_TRUE (teqo::test::deliverPostedMessages());
    });

    EXPECT_EQ (reported, "");
    EXPECT_EQ (target->voice, "Tenor");
    EXPECT_EQ (target->savedAraTimelineView()["start"], juce::var (4.0));

    // The save from the host's thread carries the takes too, as they were loaded.
    const auto xml = xmlOf (savedOnHost);
    ASSERT_NE (xml, nullptr);
    const auto* clips = xml->getChildByName ("capturedClips");
    ASSERT_NE (clips, nullptr);
    EXPECT_EQ (clips->getIntAttribute ("nextTake"), 7);
    EXPECT_TRUE (xml->getStringAttribute ("araTimelineView").contains ("12.5"));
}
} // namespace
