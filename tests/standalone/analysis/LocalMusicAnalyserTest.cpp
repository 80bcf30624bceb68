#include "standalone/analysis/LocalMusicAnalyser.h"
#include "tests/standalone/analysis/FeaturesFileBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>

namespace teqo
{
namespace
{
using test::alwaysKeepGoing;

constexpr double analyserRate = 22050.0;

struct Call
{
    juce::String model;
    juce::String input;
    std::vector<int> shape;
    juce::String output;
};

// The models as a script: every prediction is recorded and answered by the test's functions.
struct ModelScript
{
    std::vector<Call> calls;
    int loads = 0;
    bool tempoLoads = true;
    bool keyLoads = true;
    std::function<std::vector<float> (int)> beats; // by tempo call, from 0
    std::function<std::vector<float> (int)> keys;  // by key call, from 0

    std::vector<Call> callsOf (const juce::String& model) const
    {
        std::vector<Call> found;
        for (const auto& call : calls)
            if (call.model == model)
                found.push_back (call);
        return found;
    }
};

class ScriptedModel final : public MusicAnalysisModel
{
public:
    ScriptedModel (ModelScript& s, juce::String n) : script (s), name (std::move (n)) {}

    std::vector<float> predict (const juce::String& input, const std::vector<int>& shape,
                                const std::vector<float>& data, const juce::String& output) override
    {
        EXPECT_EQ (data.size(), (std::size_t) std::accumulate (shape.begin(), shape.end(), 1, std::multiplies<int>()));
        const auto index = (int) script.callsOf (name).size();
        script.calls.push_back ({ name, input, shape, output });
        return name == "tempo" ? script.beats (index) : script.keys (index);
    }

private:
    ModelScript& script;
    juce::String name;
};

// Beat logits at a tempo: 4 on the beat grid, reported 6 frames late as the beat model does,
// -4 elsewhere; `count` limits the number of beats.
std::vector<float> beatGrid (double bpm, int count = 1000)
{
    std::vector<float> logits (1500, -4.0f);
    for (int k = 0; k < count; ++k)
    {
        const auto frame = (int) std::lround (k * 3000.0 / bpm) + 9;
        if (frame >= 1500)
            break;
        logits[(std::size_t) frame] = 4.0f;
    }
    return logits;
}

// Key logits: one class well ahead, or two groups too close to decide.
std::vector<float> keyLogits (int index)
{
    std::vector<float> logits (24, 0.0f);
    logits[(std::size_t) index] = 10.0f;
    return logits;
}

std::vector<float> undecidedKeys()
{
    std::vector<float> logits (24, 0.0f);
    logits[19] = 2.0f; // C major
    logits[20] = 2.0f; // G major
    return logits;
}

juce::AudioBuffer<float> analysisTone (double seconds, int channels = 1, float level = 0.1f)
{
    juce::AudioBuffer<float> buffer (channels, (int) std::lround (seconds * analyserRate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / analyserRate));
    return buffer;
}

// The scripted models read no values, so the features are the smallest valid ones: constant-Q
// groups of 512-point FFTs keep the analysis cheap.
class ScriptedAnalysis : public ::testing::Test
{
protected:
    ScriptedAnalysis()
    {
        script.beats = [] (int) { return beatGrid (120.0); };
        script.keys = [] (int) { return keyLogits (19); };
        const auto bytes = test::FeaturesFileBuilder().bytes();
        folder.createDirectory();
        folder.getChildFile ("features.bin").replaceWithData (bytes.getData(), bytes.getSize());
    }

    ~ScriptedAnalysis() override { folder.deleteRecursively(); }

    LocalMusicAnalyser::Options options() { return options (folder); }

    LocalMusicAnalyser::Options options (juce::File modelFolder)
    {
        LocalMusicAnalyser::Options made;
        made.modelFolder = modelFolder;
        made.plugIn = false;
        made.loadModel = [this] (const juce::File& file) -> std::unique_ptr<MusicAnalysisModel>
        {
            ++script.loads;
            if (file.getFileName() == "BeatThisSmall0.mlmodelc" && script.tempoLoads)
                return std::make_unique<ScriptedModel> (script, "tempo");
            if (file.getFileName() == "MusicalKeyCNN.mlmodelc" && script.keyLoads)
                return std::make_unique<ScriptedModel> (script, "key");
            return nullptr;
        };
        return made;
    }

    ModelScript script;
    const juce::File folder = juce::File::createTempFile ("models");
};

TEST_F (ScriptedAnalysis, WindowsFollowTheTrackLength)
{
    LocalMusicAnalyser analyser (options());

    const auto fiveSeconds = analyser.analyse (analysisTone (5.0), analyserRate, alwaysKeepGoing);
    EXPECT_EQ (fiveSeconds.bpm, 0.0);
    EXPECT_EQ (fiveSeconds.key, -1);
    EXPECT_TRUE (fiveSeconds.notice.isEmpty());
    EXPECT_EQ (script.loads, 0);

    const auto tenSeconds = analyser.analyse (analysisTone (10.0, 2), analyserRate, alwaysKeepGoing);
    EXPECT_EQ (tenSeconds.bpm, 120.0);
    EXPECT_EQ (tenSeconds.key, -1);
    EXPECT_EQ (script.callsOf ("tempo").size(), 1u);
    EXPECT_TRUE (script.callsOf ("key").empty());

    // Ninety seconds: three windows of each, all decisive for C major.
    script.calls.clear();
    const auto decided = analyser.analyse (analysisTone (90.0), analyserRate, alwaysKeepGoing);
    EXPECT_EQ (decided.bpm, 120.0);
    EXPECT_EQ (decided.key, 0);
    EXPECT_EQ (decided.scale, "maj");
    EXPECT_TRUE (decided.reliableKey());
    ASSERT_EQ (script.callsOf ("tempo").size(), 3u);
    for (const auto& call : script.callsOf ("tempo"))
    {
        EXPECT_EQ (call.input, "mel");
        EXPECT_EQ (call.shape, (std::vector<int> { 1, 1500, 128 }));
        EXPECT_EQ (call.output, "beats");
    }
    ASSERT_EQ (script.callsOf ("key").size(), 3u);
    for (const auto& call : script.callsOf ("key"))
    {
        EXPECT_EQ (call.input, "cqt");
        EXPECT_EQ (call.shape, (std::vector<int> { 1, 1, 105, 99 })); // 20 s at 5 frames a second
        EXPECT_EQ (call.output, "keys");
    }

    // Undecided windows add the context window: the whole 90 s.
    script.calls.clear();
    script.keys = [] (int call) { return call < 3 ? undecidedKeys() : keyLogits (8); };
    const auto context = analyser.analyse (analysisTone (90.0), analyserRate, alwaysKeepGoing);
    const auto keyCalls = script.callsOf ("key");
    ASSERT_EQ (keyCalls.size(), 4u);
    EXPECT_EQ (keyCalls[3].shape, (std::vector<int> { 1, 1, 105, 449 }));
    EXPECT_EQ (context.key, -1); // the windows favour other key signatures than the context's E minor
}

TEST_F (ScriptedAnalysis, TempoNeedsEnoughRegularBeatsAndAgreeingWindows)
{
    const struct
    {
        const char* name;
        double seconds;
        std::function<std::vector<float> (int)> beats;
        double bpm;
    } cases[] = {
        // A beat a second, so that seven beats still span the 5 s a window needs.
        { "seven beats", 10.0, [] (int) { return beatGrid (60.0, 7); }, 0.0 },
        { "eight beats", 10.0, [] (int) { return beatGrid (60.0, 8); }, 60.0 },
        { "windows at 120 and 127", 60.0, [] (int call) { return beatGrid (call == 0 ? 120.0 : 127.0); }, 0.0 },
        { "windows at 120 and 124", 60.0, [] (int call) { return beatGrid (call == 0 ? 120.0 : 124.0); }, 122.0 },
        { "one window of two without beats", 60.0, [] (int call) { return call == 0 ? beatGrid (120.0) : std::vector<float> (1500, -4.0f); }, 0.0 },
        { "two of three windows at 120", 90.0, [] (int call) { return call == 1 ? std::vector<float> (1500, -4.0f) : beatGrid (120.0); }, 120.0 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        script.calls.clear();
        script.beats = row.beats;
        LocalMusicAnalyser analyser (options());
        const auto result = analyser.analyse (analysisTone (row.seconds), analyserRate, alwaysKeepGoing);
        EXPECT_EQ (result.bpm, row.bpm);
        if (row.bpm > 0.0)
        {
            EXPECT_GE (result.tempoConfidence, 0.78);
        }
        else
        {
            EXPECT_EQ (result.tempoConfidence, 0.0);
        }
        EXPECT_TRUE (result.notice.isEmpty());
    }
}

TEST_F (ScriptedAnalysis, NoticesSayWhatCouldNotRun)
{
    const auto broken = folder.getChildFile ("broken");
    ASSERT_TRUE (broken.createDirectory());
    test::FeaturesFileBuilder damaged;
    damaged.melWeights[73] = -1.0f;
    const auto bytes = damaged.bytes();
    ASSERT_TRUE (broken.getChildFile ("features.bin").replaceWithData (bytes.getData(), bytes.getSize()));

    const struct
    {
        const char* name;
        juce::File folder;
        bool plugIn;
        std::function<void (ModelScript&)> change;
        const char* notice;
        double bpm;
        int key;
    } cases[] = {
        { "the plug-in", folder, true, {}, LocalMusicAnalyser::plugInNotice, 0.0, -1 },
        { "a broken features file", broken, false, {}, LocalMusicAnalyser::filesNotice, 0.0, -1 },
        { "no model folder", broken.getChildFile ("missing"), false, {}, LocalMusicAnalyser::filesNotice, 0.0, -1 },
        { "no tempo model", folder, false, [] (ModelScript& s) { s.tempoLoads = false; }, LocalMusicAnalyser::tempoModelNotice, 0.0, -1 },
        { "no key model", folder, false, [] (ModelScript& s) { s.keyLoads = false; }, LocalMusicAnalyser::keyModelNotice, 120.0, -1 },
        { "a short tempo output", folder, false, [] (ModelScript& s) { s.beats = [] (int) { return std::vector<float> (1499, 1.0f); }; }, LocalMusicAnalyser::tempoFailedNotice, 0.0, 0 },
        { "23 key values", folder, false, [] (ModelScript& s) { s.keys = [] (int) { return std::vector<float> (23, 1.0f); }; }, LocalMusicAnalyser::keyFailedNotice, 120.0, -1 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        script = {};
        script.beats = [] (int) { return beatGrid (120.0); };
        script.keys = [] (int) { return keyLogits (19); };
        if (row.change)
            row.change (script);

        auto chosen = options (row.folder);
        chosen.plugIn = row.plugIn;
        LocalMusicAnalyser analyser (chosen);

        const auto first = analyser.analyse (analysisTone (20.0), analyserRate, alwaysKeepGoing);
        EXPECT_EQ (first.notice, row.notice);
        EXPECT_EQ (first.bpm, row.bpm);
        EXPECT_EQ (first.key, row.key);

        // Files and models are prepared once: what failed is reported again at once.
        const auto loads = script.loads;
        const auto calls = script.calls.size();
        const auto again = analyser.analyse (analysisTone (20.0), analyserRate, alwaysKeepGoing);
        EXPECT_EQ (again.notice, row.notice);
        EXPECT_EQ (script.loads, loads);
        if (juce::String (row.notice) == LocalMusicAnalyser::filesNotice || juce::String (row.notice) == LocalMusicAnalyser::tempoModelNotice)
        {
            EXPECT_EQ (script.calls.size(), calls);
        }
    }

    EXPECT_EQ (juce::String (LocalMusicAnalyser::plugInNotice),
               "Automatic tempo and key analysis is available in the Mac standalone. Set them manually here.");
    EXPECT_EQ (juce::String (LocalMusicAnalyser::filesNotice), "Local analysis files are unavailable. Set tempo and key manually.");
    EXPECT_EQ (juce::String (LocalMusicAnalyser::tempoModelNotice), "Local tempo analysis could not start. Set Delay tempo manually.");
    EXPECT_EQ (juce::String (LocalMusicAnalyser::keyModelNotice), "Local key analysis could not start. Keep tuning settings manual.");
    EXPECT_EQ (juce::String (LocalMusicAnalyser::tempoFailedNotice), "Tempo analysis could not finish. Set Delay tempo manually.");
    EXPECT_EQ (juce::String (LocalMusicAnalyser::keyFailedNotice), "Key analysis could not finish. Keep tuning settings manual.");
}

TEST_F (ScriptedAnalysis, UnusableTracksAndCancelledWorkGiveTheDefaultWithoutANotice)
{
    LocalMusicAnalyser analyser (options());
    const auto silentTrack = analysisTone (20.0, 1, 0.0f);

    const struct
    {
        const char* name;
        const juce::AudioBuffer<float>* buffer;
        double sampleRate;
        int cancelAtCall; // keepGoing turns false at this call; 0 never
    } cases[] = {
        { "silence", &silentTrack, analyserRate, 0 },
        { "7999 Hz", &silentTrack, 7999.0, 0 },
        { "infinite rate", &silentTrack, std::numeric_limits<double>::infinity(), 0 },
        { "cancelled at once", &silentTrack, analyserRate, 1 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        int asked = 0;
        const auto result = analyser.analyse (*row.buffer, row.sampleRate, [&] { return row.cancelAtCall == 0 || ++asked < row.cancelAtCall; });
        EXPECT_EQ (result.bpm, 0.0);
        EXPECT_EQ (result.key, -1);
        EXPECT_TRUE (result.notice.isEmpty());
    }
    EXPECT_TRUE (script.calls.empty());

    // Cancelled later: during the tempo windows, and after the last key prediction.
    const auto track = analysisTone (90.0);
    for (const auto stopAfterKeyCalls : { -1, 3 })
    {
        SCOPED_TRACE (stopAfterKeyCalls);
        script.calls.clear();
        script.keys = [] (int call) { return call < 3 ? undecidedKeys() : keyLogits (19); };
        const auto keepGoing = [this, stopAfterKeyCalls]
        {
            return stopAfterKeyCalls < 0 ? script.calls.empty() : (int) script.callsOf ("key").size() < stopAfterKeyCalls + 1;
        };
        const auto result = analyser.analyse (track, analyserRate, keepGoing);
        EXPECT_EQ (result.bpm, 0.0);
        EXPECT_EQ (result.key, -1);
        EXPECT_TRUE (result.notice.isEmpty());
    }
}
} // namespace
} // namespace teqo
