// The session controller's operations: a save or an open on the session worker, applying an
// opened session, finishing an operation, and the open and quit requests that may come at any
// moment.

#include "standalone/StandaloneSessions.h"

#include "standalone/StandaloneSessionsParts.h"
#include "standalone/sessions/SessionDigest.h"

namespace teqo
{
namespace
{
constexpr const char* changingRefused = "Finish recording, importing or processing before changing sessions.";
constexpr const char* openCancelled = "Open cancelled.";
constexpr const char* cannotStart = "Could not start session file access.";
constexpr const char* threw = "Could not finish this session file. Your current workspace is unchanged.";
constexpr const char* backingNotLoaded = "The session's backing track could not be loaded. Import it again before saving.";
} // namespace

//==============================================================================
StandaloneSessions::Impl::Worker::Worker (bool saveToFile, const juce::File& sessionFile, const juce::File& media,
                                          const juce::Identifier& type, juce::MemoryBlock stateToSave)
    : juce::Thread (threadName),
      save (saveToFile),
      file (sessionFile),
      mediaFolder (media),
      stateType (type),
      state (std::move (stateToSave))
{
}

StandaloneSessions::Impl::Worker::~Worker()
{
    stopThread (-1);
}

void StandaloneSessions::Impl::Worker::run()
{
    const auto keepGoing = [this] { return ! threadShouldExit(); };

    try
    {
        result = save ? StandaloneSessionFile::save (file, state, keepGoing)
                      : StandaloneSessionFile::load (file, mediaFolder, stateType, loaded, keepGoing);
    }
    catch (...)
    {
        result = juce::Result::fail (threw);
    }

    juce::MessageManager::callAsync (std::exchange (done, {}));
}

//==============================================================================
void StandaloneSessions::Impl::start (bool save, const juce::File& file, std::function<void (juce::Result)> completion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (worker != nullptr || busy() || (! save && ! canReplace()))
    {
        if (completion != nullptr)
            completion (juce::Result::fail (changingRefused));

        return;
    }

    updateDirty();
    host->closeOpenEdit();
    const auto state = host->saveState();
    const auto digest = sessionDigest (state);
    message.clear();
    discard = false;
    host->stopPlayback();

    showBlocker (save ? juce::String (L"Saving session\u2026") : juce::String (L"Opening session\u2026"));
    worker = std::make_unique<Worker> (save, file, options.mediaFolder, host->stateType(), save ? state : juce::MemoryBlock());
    worker->done = [weak = juce::WeakReference<Impl> (this), digest, completion]
    {
        if (auto* self = weak.get())
            self->operationEnded (digest, completion);
    };
    publish();

    if (! worker->startThread (juce::Thread::Priority::low))
    {
        worker->result = juce::Result::fail (cannotStart);
        std::exchange (worker->done, {}) ();
    }
}

void StandaloneSessions::Impl::operationEnded (const juce::String& digest, std::function<void (juce::Result)> completion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (worker == nullptr)
        return;

    auto finished = std::move (worker);
    const auto result = finished->result;
    const auto file = finished->file;
    const auto save = finished->save;
    const auto opened = std::move (finished->loaded.state);
    finished.reset();

    if (result.failed() || save)
    {
        finishOperation (result, file, save, digest, std::move (completion));
        return;
    }

    // A take, an import or a job may have begun while the file was read, or a job delivered its
    // result: applying the session now would destroy what carries them.
    if (! canReplace())
    {
        finishOperation (juce::Result::fail (openRefused), file, false, digest, std::move (completion));
        return;
    }

    {
        const juce::ScopedValueSetter<bool> applyingNow (applying, true);
        host->loadState (opened);
    }

    // The session's backing track loads on: the open ends once it has, with the digest of the
    // workspace that holds it.
    if (host->backingLoading())
    {
        modal = true;
        deferredAction = [weak = juce::WeakReference<Impl> (this), file, openedDigest = sessionDigest (opened), completion]
        {
            if (auto* self = weak.get())
                self->finishOpenAfterBacking (file, openedDigest, completion);
        };
        publish();
        return;
    }

    finishOperation (juce::Result::ok(), file, false, digest, std::move (completion));
}

void StandaloneSessions::Impl::finishOpenAfterBacking (const juce::File& file, const juce::String& openedDigest,
                                                       std::function<void (juce::Result)> completion)
{
    const auto backing = host->backingSnapshot();

    if (backing["id"].toString().isNotEmpty())
    {
        finishOperation (juce::Result::ok(), file, false, {}, std::move (completion));
        return;
    }

    // The track did not load. A clean session without it would drop it at the next save without
    // a word: the session stays dirty against what was opened, and says why.
    const auto loaderMessage = backing["message"].toString();
    finishOperation (juce::Result::ok(), file, false, {}, std::move (completion), openedDigest,
                     loaderMessage.isNotEmpty() ? loaderMessage : juce::String (backingNotLoaded));
}

void StandaloneSessions::Impl::finishOperation (const juce::Result& result, const juce::File& file, bool save,
                                                const juce::String& digest, std::function<void (juce::Result)> completion,
                                                const juce::String& keptDigest, const juce::String& notice)
{
    JUCE_ASSERT_MESSAGE_THREAD

    modal = false;
    removeBlocker();

    if (result.failed())
    {
        message = result.getErrorMessage();

        if (pendingQuit == nullptr)
            alertFailure (save, message);
    }
    else
    {
        document = file;
        savedDigest = save ? digest : keptDigest.isNotEmpty() ? keptDigest : currentDigest();
        updateDirty();

        const auto path = file.getFullPathName();
        recent.removeAllInstancesOf (path);
        recent.insert (0, path);

        while (recent.size() > maxRecent)
            recent.removeLast();

        message = notice;
        checkpoint();
    }

    publish();

    const juce::WeakReference<Impl> weak (this);

    if (completion != nullptr)
        completion (result);

    if (weak.get() == nullptr)
        return;

    if (pendingQuit != nullptr)
        quit (std::exchange (pendingQuit, {}));
    else if (queuedOpen.isNotEmpty())
        openFile (juce::File (std::exchange (queuedOpen, {})), {});
}

//==============================================================================
void StandaloneSessions::Impl::openFile (const juce::File& file, std::function<void (juce::Result)> completion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (worker != nullptr && completion == nullptr && pendingQuit == nullptr)
    {
        queuedOpen = file.getFullPathName();
        return;
    }

    if (! canReplace())
    {
        message = openRefused;
        publish();

        if (completion != nullptr)
            completion (juce::Result::fail (openRefused));

        return;
    }

    confirm ([weak = juce::WeakReference<Impl> (this), file, completion] (bool goOn)
    {
        auto* self = weak.get();

        if (self == nullptr)
            return;

        if (goOn)
            self->start (false, file, completion);
        else if (completion != nullptr)
            completion (juce::Result::fail (openCancelled));
    });
}

void StandaloneSessions::Impl::quit (std::function<void (bool)> reply)
{
    JUCE_ASSERT_MESSAGE_THREAD

    queuedOpen.clear();

    if (worker != nullptr)
    {
        pendingQuit = std::move (reply);
        worker->signalThreadShouldExit();
        return;
    }

    if (modal)
    {
        if (reply != nullptr)
            reply (false);

        return;
    }

    // The finished take belongs to the session that the question offers to save.
    if (host->capturing())
        host->finishCapture();

    confirm ([weak = juce::WeakReference<Impl> (this), reply] (bool goOn)
    {
        auto* self = weak.get();

        if (self == nullptr)
            return;

        if (goOn)
        {
            self->updateDirty();
            self->discard = self->dirty;
            self->checkpoint();
        }

        if (reply != nullptr)
            reply (goOn);
    });
}
} // namespace teqo
