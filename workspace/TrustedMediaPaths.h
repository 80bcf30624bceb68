#pragma once

#include <juce_core/juce_core.h>

// Where a saved state may point: file paths read from a saved state (clip audio, clone
// references) are used only inside the product's own folders or a registered session media
// folder. Anything else is treated as a missing file, so a crafted state can never make the
// program read or overwrite an arbitrary file.
namespace teqo
{
// The product folders: "Teqo" in the user's documents and in the user's application data,
// "TEQO/Backing Tracks" and "TEQO/Audio Imports" in the application data, then every registered
// folder. Any thread.
juce::Array<juce::File> trustedMediaFolders();

// "Audio Imports" in the application data's "TEQO": the page's dropped files are written there,
// and a take made from one reads its audio from there for good. Any thread.
juce::File audioImportFolder();

// Adds or removes a folder whose files saved states may name (the media folder of an open
// session). Any thread.
void addTrustedMediaFolder (const juce::File& folder);
void removeTrustedMediaFolder (const juce::File& folder);

// True for an absolute path ("/..." or "~/...") without "." or ".." parts that lies inside one
// of the trusted folders. Does not touch the disk. Any thread.
bool isTrustedMediaPath (const juce::String& path);

// Registers a trusted folder for its own lifetime.
class ScopedTrustedMediaFolder
{
public:
    explicit ScopedTrustedMediaFolder (juce::File folderToTrust) : folder (std::move (folderToTrust)) { addTrustedMediaFolder (folder); }
    ~ScopedTrustedMediaFolder() { removeTrustedMediaFolder (folder); }
    ScopedTrustedMediaFolder (const ScopedTrustedMediaFolder&) = delete;
    ScopedTrustedMediaFolder& operator= (const ScopedTrustedMediaFolder&) = delete;

private:
    juce::File folder;
};
} // namespace teqo
