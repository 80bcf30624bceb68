// A clip's saved state from a host document or a session file, forked and materialised: the
// workspace and recovery record texts it carries (the input's first and second line) reach the
// history rewriting of both, and the raw bytes reach the fork as a whole state. Neither may
// crash, leak or touch a file outside its folder.
#include "ara/AraArchivedClip.h"
#include "ara/AraClipFork.h"
#include "utilities/BoundedParsing.h"
#include "workspace/ProcessorStateBlob.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto bounded = std::min (size, (std::size_t) 1 << 20);
    teqo::AraArchivedClip raw;
    raw.savedParams = juce::MemoryBlock (data, bounded);
    teqo::araForkClip (raw);

    // Text in a saved state has been read as UTF-8 already; other bytes never become a property.
    const auto text = teqo::textFromUtf8 (data, bounded);
    const auto lineEnd = text.indexOfChar ('\n');
    juce::ValueTree state (teqo::processorState::rootType);
    state.setProperty ("workspace", lineEnd < 0 ? text : text.substring (0, lineEnd), nullptr);
    state.setProperty ("processedFileRecovery", lineEnd < 0 ? juce::String ("null") : text.substring (lineEnd + 1), nullptr);
    state.setProperty ("processedRecordingFilePath", "/clips/result.wav", nullptr);

    teqo::AraArchivedClip clip;
    clip.clipId = "0f8fad5bd9cb469fa16570867728950f";
    clip.processedPath = "/clips/result.wav";
    clip.savedParams = teqo::processorState::encode (state);

    if (const auto fork = teqo::araForkClip (clip); fork != nullptr && fork->clipId == clip.clipId)
        std::abort();

    // Without audio nothing is written but the folder; the rewriting runs in full.
    static const auto folder = juce::File::createTempFile ("archived-clip-fuzz");
    const auto materialised = teqo::araMaterialiseClip (clip, folder);

    if (materialised && ! clip.materialised)
        std::abort();

    return 0;
}
