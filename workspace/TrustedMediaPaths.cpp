#include "workspace/TrustedMediaPaths.h"

#include <mutex>

namespace teqo
{
namespace
{
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

juce::Array<juce::File>& registeredFolders()
{
    static juce::Array<juce::File> folders;
    return folders;
}

bool hasDotParts (const juce::String& path)
{
    auto parts = juce::StringArray::fromTokens (path, "/", "");

    for (const auto& part : parts)
        if (part == "." || part == "..")
            return true;

    return false;
}
} // namespace

juce::File audioImportFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("TEQO").getChildFile ("Audio Imports");
}

juce::Array<juce::File> trustedMediaFolders()
{
    juce::Array<juce::File> folders {
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Teqo"),
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Teqo"),
        // The standalone program's copies of imported backing tracks.
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("TEQO").getChildFile ("Backing Tracks"),
        audioImportFolder(),
    };

    const std::lock_guard guard (registryLock());
    folders.addArray (registeredFolders());
    return folders;
}

void addTrustedMediaFolder (const juce::File& folder)
{
    const std::lock_guard guard (registryLock());
    registeredFolders().add (folder);
}

void removeTrustedMediaFolder (const juce::File& folder)
{
    const std::lock_guard guard (registryLock());
    registeredFolders().removeFirstMatchingValue (folder);
}

bool isTrustedMediaPath (const juce::String& path)
{
    if (! (path.startsWithChar ('/') || path.startsWith ("~/")) || hasDotParts (path))
        return false;

    const juce::File file (path);

    for (const auto& folder : trustedMediaFolders())
        if (file.isAChildOf (folder))
            return true;

    return false;
}
} // namespace teqo
