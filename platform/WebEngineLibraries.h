#pragma once

namespace teqo
{
// Keeps the system's web engine libraries in the process for the rest of its life. The engine
// runs threads of its own that outlive every web view; a host that unloads the plug-in's module
// would otherwise unload the engine (which the framework opened for the module) under those
// threads, and the host would crash. Any thread; the work is done once per process.
void keepWebEngineLoaded();
} // namespace teqo
