#pragma once

#include "tests/support/TestSupport.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace teqo::test
{
// A stand-in "xdg-open" first on PATH while this lives, in a folder of its own: it writes the
// number of its arguments and each argument on a line of "argv" and does nothing else. The
// folder also holds the marker file that hostile addresses name. Message thread.
class StandInOpener
{
public:
    StandInOpener()
    {
        folder.createDirectory();
        const auto script = folder.getChildFile ("xdg-open");
        const auto partial = folder.getChildFile ("argv.partial").getFullPathName();
        script.replaceWithText ("#!/bin/sh\n"
                                "{ printf '%s\\n' \"$#\"; for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; } > '"
                                    + partial + "'\nmv '" + partial + "' '" + argvFile.getFullPathName() + "'\n",
                                false, false, "\n");
        ready = script.setExecutePermission (true);

        if (const auto* path = std::getenv ("PATH"))
            savedPath = path;
        ::setenv ("PATH", (folder.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~StandInOpener()
    {
        ::setenv ("PATH", savedPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    StandInOpener (const StandInOpener&) = delete;
    StandInOpener& operator= (const StandInOpener&) = delete;

    // The arguments the stand-in was started with, once it has written them; none when it was
    // not started in time.
    juce::StringArray startedArguments()
    {
        if (! runMessageLoopUntil ([this] { return argvFile.existsAsFile(); }, 20000))
            return {};

        auto lines = juce::StringArray::fromLines (argvFile.loadFileAsString().trimEnd());
        argvFile.deleteFile();
        lines.remove (0);
        return lines;
    }

    // An address on the host that makes a shell create the marker: "$(touch${IFS}<marker>)".
    juce::String hostileAddress (const juce::String& root) const
    {
        return root + "$(touch${IFS}" + marker.getFullPathName() + ")";
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("teqo-opener", "", false);
    const juce::File argvFile = folder.getChildFile ("argv");
    const juce::File marker = folder.getChildFile ("marker");
    bool ready = false;

private:
    juce::String savedPath;
};
} // namespace teqo::test
