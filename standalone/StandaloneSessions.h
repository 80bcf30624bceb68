#pragma once

#include "standalone/sessions/SessionHost.h"
#include "standalone/sessions/StandaloneSessionFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AudioPluginAudioProcessor;

namespace teqo
{
namespace workspacePrompts
{
class Prompt;
}

// The standalone program's document: the whole workspace as one session that is saved to and
// opened from a session file, with dirty tracking, checkpoints into the settings, the File menu
// and the session commands of the page. The outer object owns the controller body, which exists
// only for the program's main processor. Message thread.
class StandaloneSessions
{
public:
    // What the controller is made with besides the processor, the settings and the window.
    struct Options
    {
        // Where opened sessions place their media; empty: "TEQO/Session Media" in the user's
        // application-data folder.
        juce::File mediaFolder;

        // Registers the File menu's commands, installs the menu and its key shortcuts and shows
        // native alert boxes for failed operations; the program sets it.
        bool nativeUi = false;

        // Replaces the built-in question about unsaved changes: the session's name and the reply
        // (0 save, 1 don't save, 2 cancel).
        std::function<void (const juce::String& sessionName, std::function<void (int)> reply)> prompt;

        // Seams for tests, each replacing the real thing when set: every other prompt (the reply
        // is the chosen button's index), the file choosers (an empty file when cancelled), the
        // alert boxes of failed operations and the wall clock in milliseconds since 1970.
        struct FileRequest
        {
            bool save = false;
            juce::String title;
            juce::File start;
            juce::String pattern;
        };
        std::function<void (const juce::MessageBoxOptions&, std::function<void (int)> reply)> ask;
        std::function<void (const FileRequest&, std::function<void (const juce::File&)> reply)> chooseFile;
        std::function<void (const juce::String& title, const juce::String& message)> alert;
        std::function<juce::int64()> now;
    };

    // The controller body.
    class Impl;

    // Makes the body for the main processor, its settings (may be null) and the main window.
    using ImplFactory = std::function<std::unique_ptr<Impl> (AudioPluginAudioProcessor&, juce::PropertySet*,
                                                             juce::DocumentWindow&, Options)>;

    explicit StandaloneSessions (std::unique_ptr<Impl> bodyToOwn);
    ~StandaloneSessions();

    bool hasBody() const noexcept { return body != nullptr; }
    Impl* getBody() const noexcept { return body.get(); }

    // Asks the body to quit; without a body the quit is allowed at once.
    void quit (std::function<void (bool mayQuit)> completion);

    // Opens a session file through the body; without one the completion (which may be empty)
    // gets "Sessions are available in standalone only.".
    void open (const juce::File& file, std::function<void (juce::Result)> completion);

    // The first token of a command line (quotes respected) that names an existing session
    // file by an absolute or home-relative path; empty when none does.
    static juce::String fileFromCommandLine (const juce::String& commandLine);

    // Where opened sessions keep their media unless told otherwise: "TEQO/Session Media" in the
    // user's application-data folder.
    static juce::File defaultMediaFolder();

    // Makes the body; the real controller unless replaced.
    static ImplFactory& bodyFactory();

    static constexpr const char* fileExtension = ".teqosession";
    static constexpr const char* standaloneOnly = "Sessions are available in standalone only.";

private:
    std::unique_ptr<Impl> body;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSessions)
};

// The session controller. Message thread, except for the two processor listener callbacks.
class StandaloneSessions::Impl : public juce::AudioProcessorListener,
                                 public juce::Timer,
                                 public juce::ApplicationCommandTarget,
                                 public juce::MenuBarModel
{
public:
    // The controller of the standalone program's main processor.
    Impl (AudioPluginAudioProcessor& processor, juce::PropertySet* settings, juce::DocumentWindow& window, Options options);

    // The same over any session host (tests).
    Impl (std::unique_ptr<SessionHost> host, juce::PropertySet* settings, juce::DocumentWindow& window, Options options);

    // Stops and awaits a running operation, then checkpoints once more.
    ~Impl() override;

    //==============================================================================
    // Document state

    // Rebuilds the published session state, stores it on the processor and titles the window.
    void publish();

    // Recomputes dirty when it is safe to take the processor's state.
    void updateDirty();

    // Writes the checkpoint into the settings and saves them.
    void checkpoint();

    // Replaces the workspace by an empty session; at start-up the document is kept.
    void reset (bool atStartUp);

    // No operation, prompt or chooser, nothing recording, importing, processing or exporting.
    bool canReplace();

    // The save guard: nothing recording or importing, no replacement staged, no operation,
    // prompt or chooser.
    bool canSave();

    //==============================================================================
    // Operations

    // Starts saving the workspace into `file`, or opening `file`; the completion (may be empty)
    // gets the outcome once the controller's state is updated and published.
    void start (bool save, const juce::File& file, std::function<void (juce::Result)> completion);

    // Opens a file after the checks and the question about unsaved changes.
    void openFile (const juce::File& file, std::function<void (juce::Result)> completion);

    // The program's quit request: true lets it quit.
    void quit (std::function<void (bool mayQuit)> reply);

    //==============================================================================
    // Commands and prompts

    // Runs one session command object ("new", "open", "save", "saveAs", "recent" with "id",
    // "clearRecent").
    void dispatch (const juce::var& command);

    // Asks whether to save a dirty session; true: go on (saved, discarded, nothing to save).
    void confirm (std::function<void (bool goOn)> done);

    // Shows one prompt modally; the reply gets the chosen button's index in the options.
    void showPrompt (const juce::MessageBoxOptions& options, std::function<void (int)> reply);

    // Saves to the current file, or asks for one; `done` may be empty.
    void save (bool saveAs, std::function<void (juce::Result)> done);

    void chooseOpen();
    void makeNew();

    //==============================================================================
    // The framework's interfaces

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void timerCallback() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform (const InvocationInfo& info) override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int itemId, int topLevelMenuIndex) override;

    //==============================================================================
    // What tests and the program look at

    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    bool isOperationRunning() const noexcept { return worker != nullptr; }
    juce::Component* getBlocker() const noexcept;
    juce::Component* getPrompt() const noexcept;
    const juce::File& getMediaFolder() const noexcept { return options.mediaFolder; }

    static constexpr juce::CommandID newSessionCommand = 22017;
    static constexpr juce::CommandID openSessionCommand = 22018;
    static constexpr juce::CommandID saveSessionCommand = 22019;
    static constexpr juce::CommandID saveSessionAsCommand = 22020;
    static constexpr int firstRecentItem = 22272;
    static constexpr int clearRecentItem = 22528;
    static constexpr int maxRecent = 12;
    static constexpr int tickMilliseconds = 500;
    static constexpr juce::int64 checkpointMilliseconds = 30000;

    static constexpr const char* documentKey = "standaloneSessionDocument";
    static constexpr const char* recentKey = "standaloneRecentSessions";
    static constexpr const char* stateKey = "filterState";
    static constexpr const char* untitled = "Untitled session";
    static constexpr const char* newRefused = "Finish recording, importing or processing before starting a new session.";
    static constexpr const char* openRefused = "Finish recording, importing or processing before opening another session.";
    static constexpr const char* recoveredUnsaved = "recovered-unsaved";

    class Worker;
    class Blocker;

private:
    std::unique_ptr<SessionHost> host;
    juce::PropertySet* settings;
    juce::DocumentWindow& window;
    Options options;
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<workspacePrompts::Prompt> prompt;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<Worker> worker;
    std::unique_ptr<Blocker> blocker;
    juce::Array<juce::var> recent;
    juce::File document;
    juce::String queuedOpen;
    juce::String savedDigest;
    juce::String message;
    bool dirty = false;
    bool modal = false;
    bool applying = false;
    bool discard = false;
    std::atomic<bool> changed { false };
    juce::int64 lastCheckpoint = 0;
    std::function<void (bool)> pendingQuit;
    std::function<void()> deferredAction;
    int replyGeneration = 0;

    bool busy();
    juce::String sessionName() const;
    juce::String currentDigest();
    juce::int64 currentTime() const;
    void readStoredRecord();
    void installNativeUi();
    void removeNativeUi();
    void showBlocker (const juce::String& text);
    void fitBlocker();
    void removeBlocker();
    void operationEnded (const juce::String& digest, std::function<void (juce::Result)> completion);
    void finishOperation (const juce::Result& result, const juce::File& file, bool save, const juce::String& digest,
                          std::function<void (juce::Result)> completion, const juce::String& keptDigest = {},
                          const juce::String& notice = {});
    void finishOpenAfterBacking (const juce::File& file, const juce::String& openedDigest, std::function<void (juce::Result)> completion);
    void alertFailure (bool save, const juce::String& text);
    void chooseFile (const Options::FileRequest& request, std::function<void (const juce::File&)> reply);
    void sendCommand (const juce::String& word);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
    JUCE_DECLARE_NON_COPYABLE (Impl)
};
} // namespace teqo
