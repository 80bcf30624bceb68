#include "platform/WebEngineLibraries.h"

#include <dlfcn.h>
#include <mutex>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace teqo
{
void keepWebEngineLoaded()
{
    static std::once_flag once;

    std::call_once (once, []
    {
        // The names the framework opens the engine by; whichever set is installed is pinned,
        // the handles are kept for ever.
        for (const auto* name : { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libsoup-3.0.so",
                                  "libwebkit2gtk-4.0.so", "libjavascriptcoregtk-4.0.so", "libsoup-2.4.so" })
            ::dlopen (name, RTLD_LAZY | RTLD_NODELETE);
    });
}

namespace
{
void exitOnTerminate (int)
{
    ::_exit (0);
}

// A page's engine runs in a child process: this executable run again, or the plug-in's helper
// that loads this module, with the framework's child flag among its arguments. The framework
// ends that child by asking it to quit, then, if it is still there after a second and a half
// (the engine's teardown on a loaded machine), by SIGTERM, and then waits until the child
// *exits*. A child killed by the signal never counts as exited, so that wait would spin for
// ever and hang whoever closed the page. The child therefore exits when terminated. Runs when
// the module loads, before the framework's child code; the C library hands it the arguments.
__attribute__ ((constructor)) void exitWebEngineChildOnTerminate (int argc, char** argv, char**)
{
    if (argv == nullptr)
        return;

    for (int i = 1; i < argc; ++i)
    {
        if (argv[i] != nullptr && std::strcmp (argv[i], "--juce-gtkwebkitfork-child") == 0)
        {
            struct sigaction action {};
            action.sa_handler = exitOnTerminate;
            sigemptyset (&action.sa_mask);
            ::sigaction (SIGTERM, &action, nullptr);
            return;
        }
    }
}
} // namespace
} // namespace teqo
