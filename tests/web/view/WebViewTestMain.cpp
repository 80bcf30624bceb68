// The main of the web view tests. The framework shows web pages through WebKitGTK in a child
// process that it starts by running this executable again with "--juce-gtkwebkitfork-child";
// that run serves the child and nothing else.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

    testing::InitGoogleTest (&argc, argv);

    // JUCE starts once for the whole run, on this thread, which becomes the message thread.
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
