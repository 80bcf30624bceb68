#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AudioPluginAudioProcessor;

namespace teqo
{
// The standalone program's session controller: a thin owner of its body, which exists only
// for the main standalone processor. The body (new, open, save, dirty tracking, the
// question about unsaved changes) comes with the sessions subsystem; until one is made the
// controller has none, and quits and opens take the no-body paths. Message thread.
class StandaloneSessions
{
public:
    // The controller's body.
    class Impl
    {
    public:
        virtual ~Impl() = default;

        // Finishes a running capture and asks about unsaved changes; the completion gets
        // true when the program may quit, false when the quit is refused.
        virtual void quit (std::function<void (bool mayQuit)> completion) = 0;

        // Opens a session file; the completion (which may be empty) gets the outcome.
        virtual void open (const juce::File& file, std::function<void (bool opened, const juce::String& message)> completion) = 0;
    };

    // Makes the body for the main processor, its settings (may be null) and the main window.
    using ImplFactory = std::function<std::unique_ptr<Impl> (AudioPluginAudioProcessor&, juce::PropertySet*, juce::DocumentWindow&)>;

    explicit StandaloneSessions (std::unique_ptr<Impl> bodyToOwn);
    ~StandaloneSessions() = default;

    bool hasBody() const noexcept { return body != nullptr; }

    // Asks the body to quit; without a body the quit is allowed at once.
    void quit (std::function<void (bool mayQuit)> completion);

    // Opens a session file through the body; without one it reports failure.
    void open (const juce::File& file, std::function<void (bool opened, const juce::String& message)> completion);

    // The first token of a command line (quotes respected) that names an existing session
    // file by an absolute or home-relative path; empty when none does.
    static juce::String fileFromCommandLine (const juce::String& commandLine);

    // The body factory the sessions subsystem installs; empty until then.
    static ImplFactory& bodyFactory();

    static constexpr const char* fileExtension = ".teqosession";
    static constexpr const char* standaloneOnly = "Sessions are available in standalone only.";

private:
    std::unique_ptr<Impl> body;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSessions)
};
} // namespace teqo
