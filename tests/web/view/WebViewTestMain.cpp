// The main of the web view tests. The framework shows web pages through WebKitGTK in a child
// process that it starts by running this executable again with "--juce-gtkwebkitfork-child";
// that run serves the child and nothing else.

#include "platform/WebEngineLibraries.h"

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

namespace
{
juce::JUCEApplicationBase* noApplicationObject()
{
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0)
        return juce_gtkWebkitMain (argc, argv);

    // The framework starts that child by re-running the executable only for a standalone
    // application; a plug-in would load itself as a library, which an executable cannot be.
    juce::JUCEApplicationBase::createInstance = &noApplicationObject;

    // A program with a page open until it is killed, for the tests of what its engine does then.
    if (argc > 1 && std::strcmp (argv[1], "--hold-a-page") == 0)
    {
        teqo::keepWebEngineLoaded();
        const juce::ScopedJuceInitialiser_GUI juce;
        juce::WebBrowserComponent page;
        juce::MessageManager::getInstance()->runDispatchLoop();
        std::_Exit (0);
    }

    testing::InitGoogleTest (&argc, argv);

    // The framework unloads the engine when it shuts down, under the engine's own threads.
    teqo::keepWebEngineLoaded();

    int result = 0;
    {
        // JUCE starts once for the whole run, on this thread, which becomes the message thread.
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    // The web engine's libraries keep threads of their own that are still running when the
    // process unloads those libraries at exit, which now and then crashes the finished run.
    // Everything of ours has been shut down above, so the process ends here.
    std::fflush (stdout);
    std::fflush (stderr);
    std::_Exit (result);
}
