#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// True when the URL is a canonical public media URL of a file (not a folder) under one of the
// roots, each itself a canonical public media URL ending with "/". Pure; any thread.
bool isPublicCatalogPortraitUrl (const juce::String& url, const juce::StringArray& roots);

// Plays the page's library demos on the processor's audition bus: checks the page's request,
// downloads and decodes the demo on the host's one-thread pool, hands it to the editor and
// reports the audition's state to the page. The current demo's audio is kept, so that pausing,
// playing again and seeking need no new download. Message thread.
template <typename Host>
struct LibraryPreviewBridge
{
    // The handler of the page's "teqoWorkspaceLibraryPreview" request.
    static void receiveLibraryPreview (Host& host, const juce::var& request);

    // Sends the demo's state when it changed since the last one sent.
    static void publishLibraryPreviewState (Host& host, const juce::String& error);

    // Forgets the current demo; a download still running ends without effect.
    static void clearLibraryPreview (Host& host);

    static constexpr int connectTimeoutMilliseconds = 5000;
    static constexpr int readingMilliseconds = 30000;
    static constexpr std::size_t maximumDownloadBytes = 20971520;
    static constexpr double longestSeconds = 120.0;
    static constexpr juce::int64 maximumSamples = 33554432;
    static constexpr int maximumUrlLength = 4096;
};
} // namespace teqo
