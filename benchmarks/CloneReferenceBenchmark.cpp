#include "utilities/FileHash.h"
#include "workspace/WorkspaceCloneReferences.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// Reading back and verifying a saved reference's source of the largest size the store reads
// (26,464,096 bytes): the whole file loaded and hashed. TEQO_CLONE_BENCH_SOURCE names the file
// to use (the comparison script hands its own); otherwise one is written for the run.
void readLargestSavedSource (benchmark::State& benchmarkState)
{
    constexpr size_t sourceBytes = 26464096;
    juce::File file;
    juce::TemporaryFile temporary (".wav");

    if (const auto* named = std::getenv ("TEQO_CLONE_BENCH_SOURCE"); named != nullptr && *named != 0)
    {
        file = juce::File (named);
    }
    else
    {
        juce::MemoryBlock bytes (sourceBytes);

        for (size_t i = 0; i < sourceBytes; ++i)
            static_cast<unsigned char*> (bytes.getData())[i] = (unsigned char) ((i * 2654435761u) >> 24);

        juce::FileOutputStream out (temporary.getFile());
        out.write (bytes.getData(), bytes.getSize());
        out.flush();
        file = temporary.getFile();
    }

    const auto digest = teqo::regularFileHash (file, {});

    if (! digest.has_value())
    {
        benchmarkState.SkipWithError ("the source could not be read");
        return;
    }

    auto* record = new juce::DynamicObject();
    const juce::var entry (record);
    record->setProperty ("path", file.getFullPathName());
    record->setProperty ("sha256", *digest);
    record->setProperty ("sourcePath", file.getFullPathName());
    record->setProperty ("sourceSha256", *digest);

    juce::MemoryBlock bytes;

    for (auto _ : benchmarkState)
    {
        if (! teqo::WorkspaceCloneReferences::readSource (entry, bytes))
            benchmarkState.SkipWithError ("the source did not verify");

        benchmark::DoNotOptimize (bytes.getData());
    }

    benchmarkState.SetBytesProcessed (benchmarkState.iterations() * (int64_t) file.getSize());
}

BENCHMARK (readLargestSavedSource)->Unit (benchmark::kMillisecond);
} // namespace
