#include "processor/playback/StandaloneVocalEffects.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using teqo::StandaloneVocalEffects;
using teqo::VocalLaneSettings;

constexpr double effectsRate = 48000.0;

VocalLaneSettings echoOnly (float tempo, int note, float feedback = 0.0f)
{
    VocalLaneSettings settings;
    settings.delay = 1.0f;
    settings.tempo = tempo;
    settings.noteIndex = note;
    settings.feedback = feedback;
    return settings;
}

juce::AudioBuffer<float> impulse (int channels, int samples)
{
    juce::AudioBuffer<float> buffer;
    buffer.setSize (channels, samples);
    buffer.clear();

    for (int c = 0; c < channels; ++c)
        buffer.setSample (c, 0, 1.0f);
    return buffer;
}

// The echo repeats the input one note value later: a quarter, a dotted eighth, a triplet
// eighth (a fractional delay, spread over two samples around its exact time).
TEST (StandaloneVocalEffects, EchoArrivesOneNoteValueLater)
{
    struct Case
    {
        float tempo;
        int note;
        double expectedSamples;
    };

    for (const auto& c : { Case { 120.0f, 2, 24000.0 }, Case { 100.0f, 6, 21600.0 }, Case { 90.0f, 7, 32000.0 / 3.0 },
                           Case { 240.0f, 5, 1500.0 } })
    {
        StandaloneVocalEffects effects;
        effects.prepare (effectsRate, echoOnly (c.tempo, c.note));
        auto buffer = impulse (2, (int) c.expectedSamples + 100);
        effects.process (buffer, echoOnly (c.tempo, c.note), -1);

        double weighted = 0.0, total = 0.0;
        for (int i = 1; i < buffer.getNumSamples(); ++i)
        {
            weighted += i * (double) buffer.getSample (0, i);
            total += buffer.getSample (0, i);
        }

        EXPECT_NEAR (weighted / total, c.expectedSamples, 1.0e-3) << c.tempo << " BPM, note " << c.note;
        EXPECT_NEAR (total, 0.65, 1.0e-5) << "one repeat at 0.65 without feedback";
        EXPECT_FLOAT_EQ (buffer.getSample (1, (int) std::round (c.expectedSamples)), buffer.getSample (0, (int) std::round (c.expectedSamples)));
    }
}

TEST (StandaloneVocalEffects, MonoBuffersFeedBothLinesAndHearTheirMean)
{
    StandaloneVocalEffects effects;
    effects.prepare (effectsRate, echoOnly (120.0f, 3));
    auto mono = impulse (1, 12100);
    effects.process (mono, echoOnly (120.0f, 3), -1);
    EXPECT_FLOAT_EQ (mono.getSample (0, 0), 1.0f);
    EXPECT_NEAR (mono.getSample (0, 12000), 0.65f, 1.0e-6f);

    // A stereo input keeps its sides apart: an echo of the left side only.
    StandaloneVocalEffects stereoEffects;
    stereoEffects.prepare (effectsRate, echoOnly (120.0f, 3));
    auto stereo = impulse (2, 12100);
    stereo.setSample (1, 0, 0.0f);
    stereoEffects.process (stereo, echoOnly (120.0f, 3), -1);
    EXPECT_NEAR (stereo.getSample (0, 12000), 0.65f, 1.0e-6f);
    EXPECT_EQ (stereo.getMagnitude (1, 0, stereo.getNumSamples()), 0.0f);
}

TEST (StandaloneVocalEffects, TailLengthFollowsTheSends)
{
    struct Case
    {
        const char* name;
        VocalLaneSettings settings;
        double expectedSeconds;
    };

    auto reverbOnly = VocalLaneSettings {};
    reverbOnly.reverb = 0.4f;
    auto both = echoOnly (40.0f, 0, 0.75f);
    both.reverb = 1.0f;

    const std::vector<Case> cases {
        { "dry", VocalLaneSettings {}, 0.0 },
        { "reverb", reverbOnly, 16.0 },
        { "echo with feedback 0.28: 12 repeats", echoOnly (120.0f, 2, 0.28f), 6.5 },
        { "echo without feedback: two repeats", echoOnly (120.0f, 2, 0.0f), 1.5 },
        { "feedback 0.9 is used as 0.75: 43 repeats", echoOnly (120.0f, 2, 0.9f), 22.0 },
        { "non-finite feedback is 0.28", echoOnly (120.0f, 2, std::numeric_limits<float>::quiet_NaN()), 6.5 },
        { "the longer of both", both, 6.0 * 43 + 0.5 },
    };

    for (const auto& c : cases)
    {
        StandaloneVocalEffects effects;
        effects.prepare (effectsRate, c.settings);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        effects.process (buffer, c.settings, -1);
        EXPECT_EQ (effects.tailSamplesRemaining(), (std::int64_t) std::ceil (c.expectedSeconds * effectsRate)) << c.name;
    }
}

// Once the live input ends, a tail that stays below -90 dBFS ends after 0.3 s, or after
// 0.1 s plus one echo time while the echo is on; what follows is silence.
TEST (StandaloneVocalEffects, QuietTailsEndEarly)
{
    auto reverbOnly = VocalLaneSettings {};
    reverbOnly.reverb = 1.0f;

    for (const auto& [settings, expectedSamples] : { std::pair { reverbOnly, 14401 }, std::pair { echoOnly (120.0f, 2), 28801 } })
    {
        StandaloneVocalEffects effects;
        effects.prepare (effectsRate, settings);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        effects.process (buffer, settings, -1);

        juce::AudioBuffer<float> tail (2, 40000);
        tail.clear();
        EXPECT_EQ (effects.process (tail, settings, 0), expectedSamples);
        EXPECT_EQ (effects.tailSamplesRemaining(), 0);

        juce::AudioBuffer<float> after (2, 64);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (after.getWritePointer (c), 1.0f, 64);
        EXPECT_EQ (effects.process (after, settings, 0), 0);
        EXPECT_EQ (after.getMagnitude (0, 64), 0.0f) << "no live input and no tail: silence";
    }
}

TEST (StandaloneVocalEffects, ReverbTailOutlivesTheInputAndResetSilencesIt)
{
    auto settings = VocalLaneSettings {};
    settings.reverb = 1.0f;
    StandaloneVocalEffects effects;
    effects.prepare (effectsRate, settings);

    auto buffer = impulse (2, 4800);
    EXPECT_EQ (effects.process (buffer, settings, 1), 4800);
    EXPECT_GT (buffer.getMagnitude (0, 2400, 2400), 1.0e-3f) << "the reverb rings after the one live sample";

    effects.reset (settings);
    buffer.clear();
    EXPECT_EQ (effects.process (buffer, settings, 0), 0);
    EXPECT_EQ (effects.tailSamplesRemaining(), 0);
}

TEST (StandaloneVocalEffects, VolumeChangesRampOverTwentyMilliseconds)
{
    StandaloneVocalEffects effects;
    effects.prepare (effectsRate, {});
    auto half = VocalLaneSettings {};
    half.volume = 0.5f;

    juce::AudioBuffer<float> buffer (2, 2000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 2000);
    effects.process (buffer, half, -1);

    EXPECT_NEAR (buffer.getSample (0, 0), 1.0f - 0.5f / 960.0f, 1.0e-5f);
    EXPECT_NEAR (buffer.getSample (1, 479), 0.75f, 1.0e-5f);
    EXPECT_NEAR (buffer.getSample (0, 959), 0.5f, 1.0e-5f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 1999), 0.5f);
}

TEST (StandaloneVocalEffects, NonFiniteInputIsSilence)
{
    auto settings = echoOnly (120.0f, 2, 0.5f);
    settings.reverb = 0.5f;
    StandaloneVocalEffects effects;
    effects.prepare (effectsRate, settings);

    juce::AudioBuffer<float> buffer (2, 30000);
    buffer.clear();
    buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 0, std::numeric_limits<float>::infinity());
    effects.process (buffer, settings, -1);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f) << "channel " << c << ", sample " << i;
}

TEST (StandaloneVocalEffects, RoomSizeFollowsTheClampedDecay)
{
    for (const auto& [decay, room] : { std::pair { 1.6f, 0.55f }, std::pair { 0.5f, 0.1047f }, std::pair { 0.8f, 0.1047f },
                                       std::pair { 20.0f, 0.9605f }, std::pair { std::numeric_limits<float>::infinity(), 0.55f } })
        EXPECT_NEAR (StandaloneVocalEffects::roomSizeForDecay (decay), room, 1.0e-4f) << decay;
}
} // namespace
