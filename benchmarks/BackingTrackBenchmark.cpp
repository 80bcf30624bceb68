#include "processor/playback/BackingTrack.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 128;

// Mixing a stereo backing track into one 128-frame block with the gain ramp moving, as the
// audio callback does while the timeline plays; argument 0 is a stereo output, 1 a mono one.
void backingAddPerBlock (benchmark::State& state)
{
    teqo::BackingTrackData track;
    track.sampleRate = rate;
    auto audio = std::make_shared<juce::AudioBuffer<float>> (2, (int) rate * 60);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio->getNumSamples(); ++i)
            audio->setSample (c, i, (float) ((i * (c + 3)) % 1000) / 1000.0f - 0.5f);

    track.audio = audio;
    track.setRange ({ 0.5, 1.0, 50.0, true });

    juce::AudioBuffer<float> block (state.range (0) == 0 ? 2 : 1, blockLength);
    teqo::BackingTrackData::GainRamp gain;
    gain.reset (960);
    gain.setCurrentAndTargetValue (0.0f);
    long long position = 0;

    for (auto _ : state)
    {
        block.clear();

        if (position % 96000 == 0)
            gain.setTargetValue (gain.getTargetValue() > 0.5f ? 0.2f : 1.0f);

        track.add (block, position, &gain, 1.0f);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position = (position + blockLength) % (long long) (rate * 55);
    }

    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (backingAddPerBlock)->Arg (0)->Arg (1);
} // namespace

#include "processor/playback/BackingTrackLoader.h"

#include <cstdlib>
#include <thread>

namespace
{
// One import of the WAV file that TEQO_BACKING_IMPORT_WAV names (benchmarks/backing-import-vs-sox.sh
// passes a 10-minute 48 kHz file) by our loader: decoding, the library copy and the overview,
// until the track is ready to place. Skipped without the file.
void backingImport (benchmark::State& state)
{
    const auto* path = std::getenv ("TEQO_BACKING_IMPORT_WAV");

    if (path == nullptr || ! juce::File (path).existsAsFile())
    {
        state.SkipWithError ("TEQO_BACKING_IMPORT_WAV names no file");
        return;
    }

    const auto library = juce::File::createTempFile ("backing-import");
    teqo::BackingTrackLoader loader ({}, library);
    int run = 0;

    for (auto _ : state)
    {
        loader.load (juce::File (path), 48000.0, "bench", "run-" + juce::String (++run), juce::var());
        bool placed = false;

        while (! placed)
        {
            for (const auto& result : loader.takeResults())
            {
                if (result.track == nullptr)
                {
                    state.SkipWithError (result.message.toRawUTF8());
                    return;
                }

                placed = true;
            }

            if (! placed)
                std::this_thread::yield();
        }
    }

    loader.cancel();
    library.deleteRecursively();
}

BENCHMARK (backingImport)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
} // namespace
