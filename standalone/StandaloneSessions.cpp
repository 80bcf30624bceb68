// The session controller: the document record, dirty tracking by digest, checkpoints into the
// settings, the published session state and the window title, and the 500 ms tick.

#include "standalone/StandaloneSessions.h"

#include "processor/PluginProcessor.h"
#include "standalone/SharedSettingsFile.h"
#include "standalone/StandaloneSessionsParts.h"
#include "standalone/sessions/ProcessorSessionHost.h"
#include "standalone/sessions/SessionDigest.h"
#include "standalone/sessions/SessionJson.h"
#include "theme/WorkspacePrompt.h"
#include "utilities/FileHash.h"

namespace teqo
{
namespace
{
juce::var parsedSetting (juce::PropertySet* settings, const char* key)
{
    juce::var value;

    if (settings != nullptr)
        sessionJson::parse (settings->getValue (key), value);

    return value;
}

// A stored path is used only when absolute ("/") or home-relative ("~").
bool storedPath (const juce::var& value)
{
    const auto text = value.toString();
    return value.isString() && (text.startsWithChar ('/') || text.startsWithChar ('~'));
}

juce::File pathFile (const juce::String& path)
{
    return juce::File (path);
}

juce::String recentId (const juce::String& path)
{
    const auto utf8 = path.toUTF8();
    return sha256Hex (utf8.getAddress(), utf8.sizeInBytes() - 1);
}
} // namespace

//==============================================================================
StandaloneSessions::StandaloneSessions (std::unique_ptr<Impl> bodyToOwn)
    : body (std::move (bodyToOwn))
{
}

StandaloneSessions::~StandaloneSessions() = default;

void StandaloneSessions::quit (std::function<void (bool)> completion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (body != nullptr)
        body->quit (std::move (completion));
    else if (completion != nullptr)
        completion (true);
}

void StandaloneSessions::open (const juce::File& file, std::function<void (juce::Result)> completion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (body != nullptr)
        body->openFile (file, std::move (completion));
    else if (completion != nullptr)
        completion (juce::Result::fail (standaloneOnly));
}

juce::String StandaloneSessions::fileFromCommandLine (const juce::String& commandLine)
{
    for (const auto& token : juce::StringArray::fromTokens (commandLine, " \n\r\t", "\""))
    {
        const auto path = token.unquoted();

        if (! path.startsWithChar ('/') && ! path.startsWithChar ('~'))
            continue;

        const juce::File file (path);

        if (file.existsAsFile() && file.hasFileExtension (fileExtension))
            return file.getFullPathName();
    }

    return {};
}

juce::File StandaloneSessions::defaultMediaFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("TEQO/Session Media");
}

StandaloneSessions::ImplFactory& StandaloneSessions::bodyFactory()
{
    static ImplFactory factory = [] (AudioPluginAudioProcessor& processor, juce::PropertySet* settings, juce::DocumentWindow& window, Options options)
    {
        return std::make_unique<Impl> (processor, settings, window, std::move (options));
    };

    return factory;
}

//==============================================================================
StandaloneSessions::Impl::Impl (AudioPluginAudioProcessor& processor, juce::PropertySet* settingsToUse,
                                juce::DocumentWindow& mainWindow, Options optionsToUse)
    : Impl (std::make_unique<ProcessorSessionHost> (processor), settingsToUse, mainWindow, std::move (optionsToUse))
{
}

StandaloneSessions::Impl::Impl (std::unique_ptr<SessionHost> hostToUse, juce::PropertySet* settingsToUse,
                                juce::DocumentWindow& mainWindow, Options optionsToUse)
    : host (std::move (hostToUse)),
      settings (settingsToUse),
      window (mainWindow),
      options (std::move (optionsToUse))
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (options.mediaFolder == juce::File())
        options.mediaFolder = StandaloneSessions::defaultMediaFolder();

    readStoredRecord();

    host->addListener (*this);
    host->setSessionCommandHandler ([weak = juce::WeakReference<Impl> (this)] (const juce::var& command)
    {
        if (auto* self = weak.get())
            self->dispatch (command);
    });

    if (options.nativeUi)
        installNativeUi();

    // Without a stored digest, a workspace with takes, clip audio or a backing track is unsaved
    // work; an empty one is clean.
    if (savedDigest.isEmpty())
    {
        const auto content = host->hasClipSource() || host->timeline().takes > 0
                          || host->backingSnapshot()["id"].toString().isNotEmpty();
        dirty = content;
        savedDigest = content ? juce::String (recoveredUnsaved) : currentDigest();
    }

    publish();
    startTimer (tickMilliseconds);

    const auto discarded = discard;

    if (discarded)
        reset (true);

    if (document != juce::File() && ! dirty && document.existsAsFile())
    {
        if (! host->backingLoading())
        {
            start (false, document, {});
        }
        else
        {
            modal = true;
            showBlocker (juce::String (L"Opening session\u2026"));
            deferredAction = [weak = juce::WeakReference<Impl> (this), file = document]
            {
                if (auto* self = weak.get())
                {
                    self->modal = false;
                    self->start (false, file, {});
                }
            };
            publish();
        }
    }
}

StandaloneSessions::Impl::~Impl()
{
    JUCE_ASSERT_MESSAGE_THREAD

    stopTimer();
    host->removeListener (*this);
    host->setSessionCommandHandler ({});

    prompt.reset();
    fileChooser.reset();
    worker.reset();
    blocker.reset();
    deferredAction = {};
    pendingQuit = {};

    // The state this copy ends with, and the record of its session, are what the next start
    // restores, even where another copy has saved its own since this copy last did.
    if (auto* shared = dynamic_cast<SharedSettingsFile*> (settings))
        shared->claim ({ stateKey, documentKey });

    updateDirty();
    checkpoint();

    host->setSessionDocument (juce::var());

    if (options.nativeUi)
        removeNativeUi();

    masterReference.clear();
}

void StandaloneSessions::Impl::readStoredRecord()
{
    const auto record = parsedSetting (settings, documentKey);

    if (storedPath (record["file"]))
        document = pathFile (record["file"].toString());

    savedDigest = record["savedDigest"].isString() ? record["savedDigest"].toString() : juce::String();
    dirty = (bool) record["dirty"];
    discard = (bool) record["discard"];

    const auto stored = parsedSetting (settings, recentKey);

    if (const auto* paths = stored.getArray())
        for (const auto& path : *paths)
            if (storedPath (path) && recent.size() < maxRecent && ! recent.contains (path))
                recent.add (path.toString());
}

//==============================================================================
bool StandaloneSessions::Impl::busy()
{
    return host->recording() || host->replacementStaged() || host->backingLoading();
}

bool StandaloneSessions::Impl::canSave()
{
    return ! busy() && worker == nullptr && ! modal;
}

bool StandaloneSessions::Impl::canReplace()
{
    if (! canSave() || host->exportRunning() || host->processing())
        return false;

    return ! host->timeline().workerBusy;
}

juce::String StandaloneSessions::Impl::sessionName() const
{
    return document == juce::File() ? juce::String (untitled) : document.getFileNameWithoutExtension();
}

juce::String StandaloneSessions::Impl::currentDigest()
{
    host->closeOpenEdit();
    return sessionDigest (host->saveState());
}

juce::int64 StandaloneSessions::Impl::currentTime() const
{
    return options.now != nullptr ? options.now() : juce::Time::currentTimeMillis();
}

juce::Component* StandaloneSessions::Impl::getBlocker() const noexcept
{
    return blocker.get();
}

juce::Component* StandaloneSessions::Impl::getPrompt() const noexcept
{
    return prompt.get();
}

//==============================================================================
void StandaloneSessions::Impl::publish()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::Array<juce::var> entries;

    for (const auto& path : recent)
    {
        const auto file = pathFile (path.toString());
        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("id", recentId (path.toString()));
        entry->setProperty ("name", file.getFileNameWithoutExtension());
        entry->setProperty ("available", file.existsAsFile());
        entries.add (juce::var (entry.release()));
    }

    auto state = std::make_unique<juce::DynamicObject>();
    state->setProperty ("name", sessionName());
    state->setProperty ("dirty", dirty);
    state->setProperty ("busy", worker != nullptr || modal);
    state->setProperty ("canReplace", canReplace());
    state->setProperty ("canSave", canSave());
    state->setProperty ("message", message);
    state->setProperty ("recent", entries);

    host->setSessionDocument (juce::var (state.release()));
    window.setName ("getTEQO - " + sessionName());

    if (options.nativeUi)
        commandManager.commandStatusChanged();
}

void StandaloneSessions::Impl::updateDirty()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (host->backingLoading() && host->backingImporting())
    {
        dirty = true;
        return;
    }

    if (busy() || worker != nullptr || applying)
        return;

    dirty = currentDigest() != savedDigest;
    changed.exchange (false);
}

void StandaloneSessions::Impl::checkpoint()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (settings == nullptr || worker != nullptr || applying)
        return;

    if (! busy())
    {
        host->closeOpenEdit();
        settings->setValue (stateKey, host->saveState().toBase64Encoding());
    }
    else if (! discard)
    {
        return;
    }

    auto record = std::make_unique<juce::DynamicObject>();
    record->setProperty ("file", document == juce::File() ? juce::String() : document.getFullPathName());
    record->setProperty ("savedDigest", savedDigest);
    record->setProperty ("dirty", dirty);
    record->setProperty ("discard", discard);
    settings->setValue (documentKey, sessionJson::write (juce::var (record.release())));
    settings->setValue (recentKey, sessionJson::write (juce::var (recent)));

    if (auto* shared = dynamic_cast<SharedSettingsFile*> (settings))
        shared->saveIfNeeded();
    else if (auto* file = dynamic_cast<juce::PropertiesFile*> (settings))
        file->saveIfNeeded();

    lastCheckpoint = currentTime();
}

void StandaloneSessions::Impl::reset (bool atStartUp)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::File remaining;

    if (atStartUp)
    {
        if (document.existsAsFile())
            remaining = document;
    }
    else if (! canReplace())
    {
        message = newRefused;
        publish();
        return;
    }

    juce::ValueTree empty (host->stateType());

    for (const auto& [id, value] : host->parameterDefaults())
    {
        juce::ValueTree parameter ("PARAM");
        parameter.setProperty ("id", id, nullptr);
        parameter.setProperty ("value", value, nullptr);
        empty.appendChild (parameter, nullptr);
    }

    {
        const juce::ScopedValueSetter<bool> applyingNow (applying, true);
        host->loadState (StandaloneSessionFile::encode (empty));
    }

    document = remaining;
    savedDigest = currentDigest();
    dirty = false;
    changed.exchange (false);
    message.clear();
    discard = false;

    checkpoint();
    publish();
}

//==============================================================================
void StandaloneSessions::Impl::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    changed.exchange (true);
}

void StandaloneSessions::Impl::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    changed.exchange (true);
}

void StandaloneSessions::Impl::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (deferredAction != nullptr)
    {
        host->pollBacking();

        if (! host->backingLoading())
        {
            const auto action = std::exchange (deferredAction, {});
            action();
            return;
        }
    }

    // An edit or the page's slider gesture that is still open is left alone: closing it here
    // would make every later move of a drag an undo step of its own.
    if (changed.load() && worker == nullptr && ! modal && ! host->editOpen())
        updateDirty();

    fitBlocker();
    publish();

    if (dirty && ! busy() && worker == nullptr && ! modal && ! host->editOpen()
        && currentTime() - lastCheckpoint > checkpointMilliseconds)
        checkpoint();
}
} // namespace teqo
