// Arbitrary bytes as a session file opened by the standalone program: the load must refuse or
// read them without a crash, a leak or undefined behaviour, place nothing outside its media
// folder, name every file there by its own digest, and leave no staging folder behind.
#include "standalone/sessions/StandaloneSessionFile.h"
#include "utilities/FileHash.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
juce::File scratch()
{
    static const auto folder = []
    {
        auto made = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("teqo-session-fuzz-" + juce::String (juce::Time::currentTimeMillis()));
        made.createDirectory();
        return made;
    }();

    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto root = scratch();
    const auto session = root.getChildFile ("input.teqosession");
    const auto media = root.getChildFile ("media");

    session.replaceWithData (data, size);
    teqo::StandaloneSessionFile::Loaded loaded;
    const auto result = teqo::StandaloneSessionFile::load (session, media, "TeqoParameters", loaded, [] { return true; });

    if (result.failed() != loaded.state.isEmpty())
        std::abort();

    if (result.wasOk() && ! teqo::StandaloneSessionFile::decode (loaded.state).isValid())
        std::abort();

    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();

        if (file == session || file == media)
            continue;

        // Only plain files in the media folder, each named by the digest of what it holds.
        if (file.getParentDirectory() != media || ! file.existsAsFile()
            || ! teqo::StandaloneSessionFile::validMediaName ("media/" + file.getFileName())
            || teqo::regularFileHash (file, {}).value_or ("") != file.getFileName().upToFirstOccurrenceOf (".", false, false))
            std::abort();
    }

    media.deleteRecursively();
    return 0;
}
