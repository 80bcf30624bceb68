#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
juce::File currentHome;

// Gives each test its own empty HOME, so the product's folders and settings files that a
// test creates never touch the real user's files or leak into the next test.
class TemporaryHomeListener final : public testing::EmptyTestEventListener
{
public:
    // The shard of the suite this process runs is chosen by now. Tests that start this
    // executable again to run one helper test must not hand it the shard, where it would find
    // that test in another shard and run nothing.
    void OnTestProgramStart (const testing::UnitTest&) override
    {
        ::unsetenv ("GTEST_TOTAL_SHARDS");
        ::unsetenv ("GTEST_SHARD_INDEX");
        ::unsetenv ("GTEST_SHARD_STATUS_FILE");
    }

    void OnTestStart (const testing::TestInfo&) override
    {
        currentHome = juce::File::createTempFile ("teqo-home");
        currentHome.createDirectory();
        ::setenv ("HOME", currentHome.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", currentHome.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", currentHome.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    }

    void OnTestEnd (const testing::TestInfo&) override
    {
        currentHome.deleteRecursively();
        currentHome = juce::File();
    }
};

// A bare Xvfb runs no window manager, so the atoms that one would create are missing; JUCE
// looks them up without creating them and its first window then fails with BadAtom. Make
// them on the test display before JUCE opens it, and keep this connection for the whole run:
// Xvfb forgets its atoms when its last client leaves.
void createWindowManagerAtoms()
{
    const auto* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
        return;

    auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (::dlsym (x11, "XInternAtom"));
    if (openDisplay == nullptr || internAtom == nullptr)
        return;

    // JUCE installs its forgiving X error handler only in an application of its own; a plug-in
    // relies on its host's. Without one, Xlib's default handler ends the whole test process on
    // the first late request for a window that was just destroyed, which X reports
    // asynchronously. Act as the host does: note the error and go on.
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (const auto setErrorHandler = reinterpret_cast<SetErrorHandler> (::dlsym (x11, "XSetErrorHandler")))
        setErrorHandler ([] (void*, void*)
                         {
                             std::fputs ("X error ignored, as a host would\n", stderr);
                             return 0;
                         });

    if (auto* connection = openDisplay (display))
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            internAtom (connection, name, 0);
}
} // namespace

namespace teqo::test
{
juce::File temporaryHome()
{
    return currentHome;
}
} // namespace teqo::test

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append (new TemporaryHomeListener());

    createWindowManagerAtoms();

    // JUCE starts once for the whole run, on this thread, which becomes the message thread.
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
