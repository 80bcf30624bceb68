#include "platform/WebEngineLibraries.h"

#include <dlfcn.h>
#include <mutex>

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
} // namespace teqo
