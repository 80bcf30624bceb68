#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// Why the product folder cannot be used.
enum class ProductFolderProblem
{
    none,
    notAFolder,    // a file stands where the folder belongs
    cannotCreate,  // the folder is missing and cannot be made
};

// The product folder "Teqo" in the user's documents (on Linux the XDG documents folder),
// created when missing. Any thread.
struct ProductFolder
{
    juce::File folder;
    ProductFolderProblem problem = ProductFolderProblem::none;
};
ProductFolder locateProductFolder();

// The exit status with which the standalone program ends on an unusable product folder.
int productFolderExitStatus (ProductFolderProblem problem);

// The product folder's full path. When the folder is unusable the standalone program ends
// with status 42 (a file is in the way) or 43 (it cannot be created); the plug-in must never
// end its host's process, so it gets an empty path instead. Any thread.
juce::String getTeqoPath (bool standaloneProgram);

// A voice name as part of a file name: spaces become "_", and path separators, "..",
// control characters and characters no file system accepts become "_" too, so the name can
// never leave its folder. Pure.
juce::String fileNamePart (const juce::String& name);

// The stem of a take's or result's file name: "Teqo_" + local time + "recording" or the voice,
// with "_" + a 32-digit id on a worker. Pure.
juce::String takeFileStem (juce::Time localTime, bool processed, const juce::String& voice, const juce::String& workerId);

// The folder's child stem + suffix, or, when that exists, stem + " (2)" + suffix, " (3)" and
// so on: the first name not taken. Any thread.
juce::File nonexistentChildFile (const juce::File& folder, const juce::String& stem, const juce::String& suffix);
} // namespace teqo
