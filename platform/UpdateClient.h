#pragma once

#include "utilities/NamedProcessLock.h"
#include "utilities/RecursivePriorityMutex.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

// The in-process side of automatic updates. An outside program, TeqoUpdater, downloads and
// installs; this side says whether the running copy is an installed component, registers
// the process as a host of it, keeps the shared automatic-downloads preference and starts
// the updater from one background thread per process.
namespace teqo::updates
{
// Where this machine's components are installed, where host markers live and where the
// update state is kept. One struct, so that tests can describe a machine of their own.
struct Installation
{
    juce::File standalone { "/opt/teqo/getTEQO" };
    juce::File vst3 { "/usr/local/lib/vst3/TEQO.vst3" };
    // The user's own lock folder: a marker where every user may write could be planted or
    // held by another user.
    juce::File markerFolder { userLockFolder() };
    juce::File stateFolder { juce::File ("~/.config/Teqo/Updates") };

    // The install location of a component kind ("Standalone", "VST3"); empty for others.
    juce::File installedComponent (const juce::String& kind) const;

    // The kind installed at the given bundle (the standalone program file or the plug-in's
    // bundle folder); empty when it lies anywhere else.
    juce::String componentAt (const juce::File& bundle) const;

    // The host marker file of a component kind.
    juce::File hostMarker (const juce::String& kind) const;
};

// This machine's installation. Any thread.
const Installation& installation();

// The install location of a component kind on this machine. Any thread.
juce::File installedComponent (const juce::String& kind);

// The bundle that holds the running code: the plug-in's bundle folder inside a plug-in,
// the program file in the standalone program. Any thread.
juce::File runningBundle();

// The component kind of the running code; empty when it is not installed. Any thread.
juce::String installedModuleComponent();

// The updater program that ships with the running code: in the bundle's Contents/Resources
// inside a plug-in, beside the program file otherwise. Any thread.
juce::File helperSource();

// The update state folder (not created here). Any thread.
juce::File stateDirectory();

// Holds a shared lock on the component's host marker for the rest of the process; false
// for an unknown kind, no marker folder, or a marker that is a link, not a regular file of
// this user, hard-linked twice or locked exclusively by someone else. Any thread.
bool retainHostMarker (const juce::String& kind);
bool retainHostMarker (const Installation& machine, const juce::String& kind);

// Registers this process as a host of its installed component, once per process; every
// processor that is not a hidden worker calls it on construction. Any thread.
void registerNativeUpdateHost();

// True once this process holds its component's host marker. Any thread.
bool hostRegistered();

// The automatic-downloads preference of a state folder: on when the file is missing, off
// when it cannot be used. Any thread.
bool automaticUpdatesEnabled (const juce::File& folder);

// Rewrites the preference in a state folder under the folder's cross-process lock, keeping
// the file's other keys; false when the lock, the folder or the file fails. Any thread.
bool writeAutomaticDownloads (const juce::File& folder, bool enabled);

// The name of the cross-process lock that guards a state folder's preference file.
juce::String preferencesLockName (const juce::File& folder);

// Starts a program detached from this process: the path, "--teqo-detach" and the
// arguments, with the standard streams on /dev/null and no other inherited descriptor.
// Waits for it to end, but gives up waiting (leaving it to run) once the calling
// juce::Thread is asked to exit. False when it could not be started. Any thread.
bool launchDetached (const juce::File& program, const juce::StringArray& arguments);

// What the updater needs to know about the running process to be started.
struct UpdateHost
{
    juce::String componentKind; // empty when not installed
    bool registered = false;
    juce::File stateFolder;
    juce::File updater;
    juce::File hostExecutable;

    // The running process, as registration found it. Any thread.
    static UpdateHost current();
};

// Starts the updater for an installed, registered host with automatic downloads on,
// writing the "check-now" marker first when asked. Update-control thread.
void launchUpdater (const UpdateHost& host, bool checkNow);

// Starts the updater to report waiting update events, when there are any. Update-control
// thread.
void reportEvents (const UpdateHost& host);

//==============================================================================
// The update-control thread of the process.
class UpdateClient final : public juce::Thread
{
public:
    // The file and process work of the thread, replaceable by tests.
    struct Operations
    {
        std::function<bool()> readAutomaticDownloads;
        std::function<bool (bool wanted)> writeAutomaticDownloads;
        std::function<void (bool checkNow)> launchUpdater;
        std::function<void()> reportEvents;

        // The operations on this process's real state folder and updater.
        static Operations forThisProcess();
    };

    struct Change
    {
        bool wanted = false;
        std::function<void (bool written)> completion;
    };

    // Creates the client and starts its thread at background priority.
    explicit UpdateClient (Operations operationsToUse);

    // Asks the thread to exit and waits for it; a running updater is no longer waited for.
    ~UpdateClient() override;

    // Queues a preference change; the completion runs on this thread, or at once with false
    // when the thread is not running. Any thread.
    void setAutomaticDownloads (bool enabled, std::function<void (bool written)> completion);

    // Asks for an update check (reports events, then starts the updater). Any thread.
    void requestCheck();

    // The preference as the user interface shows it. Any thread.
    bool cachedAutomaticDownloads() const noexcept { return cachedPreference.load(); }

    bool isRunning() const noexcept { return threadStarted; }

private:
    void run() override;

    const Operations operations;
    RecursivePriorityMutex mutex;
    std::vector<Change> queue;
    std::atomic<bool> cachedPreference { true };
    bool checkPending = false;
    bool threadStarted = false;

    JUCE_DECLARE_NON_COPYABLE (UpdateClient)
};

// The process's update client, created and started on first use. Any thread.
UpdateClient& client();

// Asks the process's client for an update check when this process is a registered host;
// an editor calls it when it opens. Any thread.
void requestUpdateCheck();

// Queues a change of the automatic-downloads preference on the process's client.
// Any thread.
void setAutomaticUpdatesEnabled (bool enabled, std::function<void (bool written)> completion);
} // namespace teqo::updates
