#include "platform/UpdateClient.h"
#include "utilities/AtomicFile.h"
#include "utilities/BoundedParsing.h"
#include "utilities/NamedProcessLock.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace teqo::updates
{
namespace
{
const juce::StringArray componentKinds { "Standalone", "VST3" };

constexpr int preferencesLockMilliseconds = 1000;
constexpr int passIntervalMilliseconds = 1000;
constexpr int updaterPollMilliseconds = 20;

std::atomic<bool> processHostRegistered { false };

// A file's text when it is well-formed UTF-8; empty when it is missing or not.
juce::String fileText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    return file.existsAsFile() && file.loadFileAsData (bytes) ? textFromUtf8 (bytes.getData(), bytes.getSize()) : juce::String();
}
} // namespace

//==============================================================================
juce::File Installation::installedComponent (const juce::String& kind) const
{
    if (kind == "Standalone")
        return standalone;

    if (kind == "VST3")
        return vst3;

    return {};
}

juce::String Installation::componentAt (const juce::File& bundle) const
{
    for (const auto& kind : componentKinds)
        if (bundle != juce::File() && installedComponent (kind) == bundle)
            return kind;

    return {};
}

juce::File Installation::hostMarker (const juce::String& kind) const
{
    return markerFolder.getChildFile (".com.teqo.update." + kind + ".lock");
}

const Installation& installation()
{
    static const Installation machine;
    return machine;
}

juce::File installedComponent (const juce::String& kind)
{
    return installation().installedComponent (kind);
}

namespace
{
// The file that holds this code: the plug-in's shared object when it was loaded as one, else
// the program as the kernel started it (/proc/self/exe), never the name it was started under,
// which a caller of exec chooses freely.
juce::File runningModule()
{
    Dl_info code {}, program {};
    const auto found = ::dladdr (reinterpret_cast<void*> (&runningModule), &code) != 0
                    && ::dladdr (reinterpret_cast<void*> (::getauxval (AT_PHDR)), &program) != 0;

    if (found && code.dli_fbase != program.dli_fbase)
    {
        // A host loads a plug-in by its full path; a relative one would depend on the working
        // folder, so it names nothing.
        if (code.dli_fname == nullptr || code.dli_fname[0] != '/')
            return {};

        return juce::File (juce::String::fromUTF8 (code.dli_fname));
    }

    return juce::File ("/proc/self/exe").getLinkedTarget();
}

// The running module (the program, or the plug-in's shared object) and, for a plug-in, the
// bundle folder around it: TEQO.vst3/Contents/x86_64-linux/TEQO.so.
juce::File bundleAround (const juce::File& module)
{
    const auto contents = module.getParentDirectory().getParentDirectory();

    if (contents.getFileName() == "Contents" && contents.getParentDirectory().hasFileExtension ("vst3"))
        return contents.getParentDirectory();

    return {};
}
} // namespace

juce::File runningBundle()
{
    const auto module = runningModule();
    const auto bundle = bundleAround (module);
    return bundle != juce::File() ? bundle : module;
}

juce::String installedModuleComponent()
{
    return installation().componentAt (runningBundle());
}

juce::File helperSource()
{
    const auto module = runningModule();

    if (module == juce::File())
        return {};

    const auto bundle = bundleAround (module);

    if (bundle != juce::File())
        return bundle.getChildFile ("Contents/Resources/TeqoUpdater");

    return module.getSiblingFile ("TeqoUpdater");
}

juce::File stateDirectory()
{
    return installation().stateFolder;
}

//==============================================================================
bool retainHostMarker (const juce::String& kind)
{
    return retainHostMarker (installation(), kind);
}

bool retainHostMarker (const Installation& machine, const juce::String& kind)
{
    if (! componentKinds.contains (kind) || machine.markerFolder == juce::File())
        return false;

    const auto descriptor = openLockFile (machine.hostMarker (kind), O_RDONLY);

    if (descriptor < 0)
        return false;

    const auto usable = ::flock (descriptor, LOCK_SH | LOCK_NB) == 0;

    // The descriptor stays open for the life of the process: closing it would drop the lock.
    if (! usable)
        ::close (descriptor);

    return usable;
}

void registerNativeUpdateHost()
{
    static std::once_flag once;

    std::call_once (once, []
    {
        const auto kind = installedModuleComponent();

        if (kind.isNotEmpty())
            processHostRegistered.store (retainHostMarker (kind));
    });
}

bool hostRegistered()
{
    return processHostRegistered.load();
}

//==============================================================================
bool automaticUpdatesEnabled (const juce::File& folder)
{
    const auto file = folder.getChildFile ("preferences.json");

    if (! file.existsAsFile())
        return true;

    const auto parsed = parseJson (fileText (file));
    const auto value = parsed.getProperty ("automaticDownloads", {});
    return parsed.isObject() && value.isBool() && (bool) value;
}

juce::String preferencesLockName (const juce::File& folder)
{
    return "com.teqo.update.preferences." + juce::String::toHexString (folder.getFullPathName().hashCode64());
}

bool writeAutomaticDownloads (const juce::File& folder, bool enabled)
{
    const ScopedNamedProcessLock lock (preferencesLockName (folder), preferencesLockMilliseconds);

    if (! lock.isLocked() || ! folder.createDirectory())
        return false;

    const auto file = folder.getChildFile ("preferences.json");
    auto preferences = parseJson (fileText (file));

    if (! preferences.isObject())
        preferences = juce::var (new juce::DynamicObject());

    preferences.getDynamicObject()->setProperty ("automaticDownloads", enabled);

    const auto text = juce::JSON::toString (preferences, false).replace ("\r\n", "\n").replace ("\n", "\r\n");
    return writeTextFileAtomically (file, text).wasOk();
}

//==============================================================================
bool launchDetached (const juce::File& program, const juce::StringArray& arguments)
{
    juce::StringArray argumentTexts { program.getFullPathName(), "--teqo-detach" };
    argumentTexts.addArray (arguments);

    std::vector<char*> argv;
    for (auto& text : argumentTexts)
        argv.push_back (const_cast<char*> (text.toRawUTF8()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;

    if (::posix_spawn_file_actions_init (&actions) != 0)
        return false;

    auto ready = true;

    for (int stream = 0; stream <= 2; ++stream)
        ready = ready && ::posix_spawn_file_actions_addopen (&actions, stream, "/dev/null", O_RDWR, 0) == 0;

    // Nothing of this process (sockets, locks, files) may outlive it in the updater.
    ready = ready && ::posix_spawn_file_actions_addclosefrom_np (&actions, 3) == 0;

    pid_t pid = 0;
    ready = ready && ::posix_spawn (&pid, argv.front(), &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy (&actions);

    if (! ready)
        return false;

    // The updater detaches at once, so this wait is short; one that stays must not hold up
    // the process's exit, so the wait ends when the thread is asked to exit.
    for (;;)
    {
        const auto result = ::waitpid (pid, nullptr, WNOHANG);

        if (result == pid || (result < 0 && errno != EINTR))
            return true;

        if (juce::Thread::currentThreadShouldExit())
            return true;

        juce::Thread::sleep (updaterPollMilliseconds);
    }
}

UpdateHost UpdateHost::current()
{
    UpdateHost host;
    host.componentKind = installedModuleComponent();
    host.registered = hostRegistered();
    host.stateFolder = stateDirectory();
    host.updater = helperSource();
    host.hostExecutable = juce::File ("/proc/self/exe").getLinkedTarget();
    return host;
}

void launchUpdater (const UpdateHost& host, bool checkNow)
{
    if (host.componentKind.isEmpty() || ! host.registered || ! automaticUpdatesEnabled (host.stateFolder))
        return;

    if (checkNow && host.stateFolder.createDirectory())
        writeTextFileAtomically (host.stateFolder.getChildFile ("check-now"), "check");

    if (! host.updater.existsAsFile())
        return;

    launchDetached (host.updater, { "--bootstrap", "--host-executable", host.hostExecutable.getFullPathName() });
}

void reportEvents (const UpdateHost& host)
{
    if (! host.registered || host.componentKind.isEmpty())
        return;

    const auto events = host.stateFolder.getChildFile ("events")
                            .getNumberOfChildFiles (juce::File::findFiles, "*.json");

    if (events > 0 && host.updater.existsAsFile())
        launchDetached (host.updater, { "--report-events" });
}

//==============================================================================
UpdateClient::Operations UpdateClient::Operations::forThisProcess()
{
    Operations operations;
    operations.readAutomaticDownloads = [] { return automaticUpdatesEnabled (stateDirectory()); };
    operations.writeAutomaticDownloads = [] (bool wanted) { return updates::writeAutomaticDownloads (stateDirectory(), wanted); };
    operations.launchUpdater = [] (bool checkNow) { updates::launchUpdater (UpdateHost::current(), checkNow); };
    operations.reportEvents = [] { updates::reportEvents (UpdateHost::current()); };
    return operations;
}

UpdateClient::UpdateClient (Operations operationsToUse)
    : juce::Thread ("TEQO update control"),
      operations (std::move (operationsToUse))
{
    threadStarted = startThread (juce::Thread::Priority::background);
}

UpdateClient::~UpdateClient()
{
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

void UpdateClient::setAutomaticDownloads (bool enabled, std::function<void (bool)> completion)
{
    if (! threadStarted)
    {
        if (completion != nullptr)
            completion (false);

        return;
    }

    {
        const std::scoped_lock lock (mutex);
        queue.push_back ({ enabled, std::move (completion) });
        cachedPreference.store (enabled);
    }

    notify();
}

void UpdateClient::requestCheck()
{
    {
        const std::scoped_lock lock (mutex);
        checkPending = true;
    }

    notify();
}

void UpdateClient::run()
{
    for (;;)
    {
        std::vector<Change> batch;
        bool checkWasPending = false;

        {
            const std::scoped_lock lock (mutex);
            batch.swap (queue);
            checkWasPending = std::exchange (checkPending, false);
        }

        // Changes queued before the exit request are still applied.
        if (threadShouldExit() && batch.empty())
            return;

        if (checkWasPending && ! threadShouldExit() && operations.reportEvents != nullptr)
            operations.reportEvents();

        auto current = operations.readAutomaticDownloads();
        auto lastWritten = false;

        for (size_t index = 0; index < batch.size(); ++index)
        {
            auto& change = batch[index];
            const auto written = operations.writeAutomaticDownloads (change.wanted);
            current = written ? change.wanted : operations.readAutomaticDownloads();
            lastWritten = written;

            {
                const std::scoped_lock lock (mutex);

                if (queue.empty() && index + 1 == batch.size())
                    cachedPreference.store (current);
            }

            if (change.completion != nullptr)
                change.completion (written);
        }

        const auto launch = batch.empty() ? checkWasPending : (lastWritten && batch.back().wanted);
        const auto checkNow = ! batch.empty() && launch;
        bool moreQueued = false;

        {
            const std::scoped_lock lock (mutex);
            moreQueued = ! queue.empty();

            if (! moreQueued)
                cachedPreference.store (current);
            else if (launch)
                checkPending = true;
        }

        if (moreQueued)
            continue;

        if (launch && current && ! threadShouldExit() && operations.launchUpdater != nullptr)
            operations.launchUpdater (checkNow);

        wait (passIntervalMilliseconds);
    }
}

//==============================================================================
UpdateClient& client()
{
    static UpdateClient processClient (UpdateClient::Operations::forThisProcess());
    return processClient;
}

void requestUpdateCheck()
{
    if (hostRegistered())
        client().requestCheck();
}

void setAutomaticUpdatesEnabled (bool enabled, std::function<void (bool)> completion)
{
    client().setAutomaticDownloads (enabled, std::move (completion));
}
} // namespace teqo::updates
