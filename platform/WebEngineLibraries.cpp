#include "platform/WebEngineLibraries.h"

#include <dlfcn.h>
#include <mutex>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include <glib.h>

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
// The framework's helper names its temporary copy "temp_<random>" followed by this.
constexpr auto temporaryHelperSuffix = "_juce_linux_subprocess";
constexpr auto webEngineProgramName = "TEQO";

void exitOnTerminate (int)
{
    ::_exit (0);
}

// A page's engine runs in a child process: this executable run again, or the plug-in's helper
// that loads this module, with the framework's child flag among its arguments. The framework
// ends that child by asking it to quit, then, if it is still there after a second and a half
// (the engine's teardown on a loaded machine), by SIGTERM, and last by SIGKILL. The child exits
// when terminated, and so ends as a child that quit does. Runs when the module loads, before
// the framework's child code; the C library hands it the arguments.
//
// The engine keeps its data and cache folders under the program's name, which it takes from the
// first argument. In a plug-in that is the framework's helper, copied to a temporary file of a
// new random name for every page, so each page would leave two folders behind in the user's
// data and cache folders. The child therefore names itself after the plug-in: one pair of
// folders per user.
__attribute__ ((constructor)) void prepareWebEngineChild (int argc, char** argv, char**)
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

            // A child left behind by a program that ended without closing its pages (a crash, a
            // kill) ends only once it reads the end of the pipe from the program, which waits for
            // every process that holds the pipe's other end (one that a host forked, for one). It
            // ends with the program that started it.
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);

            if (::getppid() == 1)
                ::_exit (0);

            if (argv[0] != nullptr && std::string_view (argv[0]).ends_with (temporaryHelperSuffix))
                g_set_prgname (webEngineProgramName);

            return;
        }
    }
}
} // namespace
} // namespace teqo
