#include "processor/capture/TakeFiles.h"

#include <cstdlib>

namespace teqo
{
ProductFolder locateProductFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Teqo");

    if (folder.existsAsFile())
        return { folder, ProductFolderProblem::notAFolder };

    if (! folder.isDirectory() && ! folder.createDirectory())
        return { folder, ProductFolderProblem::cannotCreate };

    return { folder, ProductFolderProblem::none };
}

int productFolderExitStatus (ProductFolderProblem problem)
{
    return problem == ProductFolderProblem::notAFolder ? 42 : problem == ProductFolderProblem::cannotCreate ? 43 : 0;
}

juce::String getTeqoPath (bool standaloneProgram)
{
    const auto located = locateProductFolder();

    if (located.problem == ProductFolderProblem::none)
        return located.folder.getFullPathName();

    if (standaloneProgram)
        std::exit (productFolderExitStatus (located.problem));

    return {};
}

juce::String fileNamePart (const juce::String& name)
{
    juce::String part;

    for (auto character : name)
    {
        const auto unsafe = character < 32 || character == 127 || juce::String ("/\\:*?\"<>|").containsChar (character);
        part += (character == ' ' || unsafe) ? juce::juce_wchar ('_') : character;
    }

    while (part.contains (".."))
        part = part.replace ("..", "_");

    return part;
}

juce::String takeFileStem (juce::Time localTime, bool processed, const juce::String& voice, const juce::String& workerId)
{
    auto stem = "Teqo_" + localTime.formatted ("%Y_%m_%d_%H_%M_%S_") + (processed ? fileNamePart (voice) : juce::String ("recording"));

    if (workerId.isNotEmpty())
        stem << "_" << workerId;

    return stem;
}

juce::File nonexistentChildFile (const juce::File& folder, const juce::String& stem, const juce::String& suffix)
{
    auto file = folder.getChildFile (stem + suffix);

    for (int number = 2; file.exists(); ++number)
        file = folder.getChildFile (stem + " (" + juce::String (number) + ")" + suffix);

    return file;
}
} // namespace teqo
