// The session controller's user side: the command vocabulary of the page and the File menu, the
// question about unsaved changes, the file choosers, the File menu and the busy overlay.

#include "standalone/StandaloneSessions.h"

#include "standalone/StandaloneSessionsParts.h"
#include "theme/WorkspacePopupMenuStyle.h"
#include "theme/WorkspacePrompt.h"
#include "theme/WorkspaceTheme.h"

namespace teqo
{
namespace
{
constexpr const char* saveRefused = "Finish recording or importing before saving.";
constexpr const char* saveCancelled = "Save cancelled.";
constexpr const char* pattern = "*.teqosession";

juce::var commandObject (const juce::String& word)
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("command", word);
    return juce::var (object.get());
}

juce::String textOf (const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}
} // namespace

//==============================================================================
void StandaloneSessions::Impl::dispatch (const juce::var& command)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto word = textOf (command["command"]);

    if (word == "new")
    {
        makeNew();
    }
    else if (word == "open")
    {
        chooseOpen();
    }
    else if (word == "save" || word == "saveAs")
    {
        save (word == "saveAs", {});
    }
    else if (word == "recent")
    {
        const auto id = textOf (command["id"]);
        const auto published = host->sessionDocument()["recent"];
        const auto* entries = published.getArray();

        for (int i = 0; entries != nullptr && i < recent.size() && i < entries->size(); ++i)
        {
            if (textOf ((*entries)[i]["id"]) == id)
            {
                openFile (juce::File (recent[i].toString()), {});
                return;
            }
        }
    }
    else if (word == "clearRecent")
    {
        if (worker != nullptr || modal)
            return;

        recent.clear();
        checkpoint();
        publish();
    }
}

void StandaloneSessions::Impl::makeNew()
{
    if (! canReplace())
    {
        message = newRefused;
        publish();
        return;
    }

    confirm ([weak = juce::WeakReference<Impl> (this)] (bool goOn)
    {
        if (auto* self = weak.get(); self != nullptr && goOn)
            self->reset (false);
    });
}

void StandaloneSessions::Impl::chooseOpen()
{
    if (! canReplace())
    {
        // A running operation or an open question shows itself; otherwise the page may have sent
        // the command before it saw Open disabled, and says why nothing opens.
        if (worker == nullptr && ! modal)
        {
            message = openRefused;
            publish();
        }

        return;
    }

    modal = true;
    publish();

    chooseFile ({ false, "Open TEQO session", document, pattern }, [weak = juce::WeakReference<Impl> (this)] (const juce::File& chosen)
    {
        auto* self = weak.get();

        if (self == nullptr)
            return;

        self->modal = false;
        self->publish();

        if (chosen != juce::File())
            self->openFile (chosen, {});
    });
}

//==============================================================================
void StandaloneSessions::Impl::confirm (std::function<void (bool)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    updateDirty();

    if (! dirty)
    {
        done (true);
        return;
    }

    modal = true;
    publish();

    const auto name = sessionName();

    auto reply = [weak = juce::WeakReference<Impl> (this), done] (int index)
    {
        auto* self = weak.get();

        if (self == nullptr)
            return;

        self->modal = false;

        if (index == 0)
        {
            self->save (false, [weak, done] (juce::Result saved)
            {
                if (weak.get() != nullptr)
                    done (saved.wasOk());
            });
            return;
        }

        self->publish();
        done (index == 1);
    };

    if (options.prompt != nullptr)
    {
        options.prompt (name, std::move (reply));
        return;
    }

    showPrompt (juce::MessageBoxOptions()
                    .withIconType (juce::MessageBoxIconType::QuestionIcon)
                    .withTitle (juce::String (L"Save changes to \u201c") + name + juce::String (L"\u201d?"))
                    .withMessage ("Your changes will be lost if you don't save.")
                    .withButton ("Save")
                    .withButton (juce::String (L"Don\u2019t Save"))
                    .withButton ("Cancel")
                    .withAssociatedComponent (&window),
                std::move (reply));
}

void StandaloneSessions::Impl::showPrompt (const juce::MessageBoxOptions& promptOptions, std::function<void (int)> reply)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (options.ask != nullptr)
    {
        options.ask (promptOptions, std::move (reply));
        return;
    }

    // A new prompt replaces the old one, which is never answered.
    const auto generation = ++replyGeneration;
    prompt = std::make_unique<workspacePrompts::Prompt> (promptOptions, window, false, false);
    auto* shown = prompt.get();
    const auto buttons = promptOptions.getNumButtons();

    shown->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [weak = juce::WeakReference<Impl> (this), generation, buttons, reply] (int result)
                                {
                                    auto* self = weak.get();

                                    if (self == nullptr || self->prompt == nullptr || self->replyGeneration != generation)
                                        return;

                                    self->prompt.reset();
                                    reply (workspacePrompts::answerIndex (result, buttons));
                                }),
                            false);
    shown->focusButton (promptOptions.getButtonText (0));
}

void StandaloneSessions::Impl::chooseFile (const Options::FileRequest& request, std::function<void (const juce::File&)> reply)
{
    if (options.chooseFile != nullptr)
    {
        options.chooseFile (request, std::move (reply));
        return;
    }

    // A new chooser replaces the old one.
    fileChooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.pattern);
    const auto flags = juce::FileBrowserComponent::canSelectFiles
                     | (request.save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode);

    fileChooser->launchAsync (flags, [weak = juce::WeakReference<Impl> (this), reply] (const juce::FileChooser& chooser)
    {
        if (weak.get() != nullptr)
            reply (chooser.getResult());
    });
}

void StandaloneSessions::Impl::alertFailure (bool save, const juce::String& text)
{
    const auto title = save ? "Session was not saved" : "Session could not be opened";

    if (options.alert != nullptr)
    {
        options.alert (title, text);
        return;
    }

    if (! options.nativeUi)
        return;

    // Nothing waits for the answer.
    juce::NativeMessageBox::showAsync (juce::MessageBoxOptions()
                                           .withIconType (juce::MessageBoxIconType::WarningIcon)
                                           .withTitle (title)
                                           .withMessage (text)
                                           .withButton ("OK")
                                           .withAssociatedComponent (&window),
                                       nullptr);
}

//==============================================================================
void StandaloneSessions::Impl::save (bool saveAs, std::function<void (juce::Result)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! canSave())
    {
        if (done != nullptr)
            done (juce::Result::fail (saveRefused));

        return;
    }

    if (! saveAs && document != juce::File())
    {
        start (true, document, std::move (done));
        return;
    }

    modal = true;
    publish();

    const auto startFile = document != juce::File()
                             ? document
                             : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (juce::String (untitled) + fileExtension);

    chooseFile ({ true, "Save TEQO session", startFile, pattern }, [weak = juce::WeakReference<Impl> (this), done] (const juce::File& chosen)
    {
        auto* self = weak.get();

        if (self == nullptr)
            return;

        const auto file = chosen == juce::File() ? juce::File() : chosen.withFileExtension (fileExtension);

        const auto proceed = [weak, file, done]
        {
            if (auto* controller = weak.get())
            {
                controller->modal = false;
                controller->start (true, file, done);
            }
        };

        const auto cancel = [weak, done]
        {
            if (auto* controller = weak.get())
            {
                controller->modal = false;
                controller->publish();
            }

            if (done != nullptr)
                done (juce::Result::fail (saveCancelled));
        };

        if (file != juce::File() && file.existsAsFile())
        {
            self->showPrompt (juce::MessageBoxOptions()
                                  .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                  .withTitle (juce::String (L"Replace \u201c") + file.getFileName() + juce::String (L"\u201d?"))
                                  .withMessage ("A session with this name already exists.")
                                  .withButton ("Replace")
                                  .withButton ("Cancel")
                                  .withAssociatedComponent (&self->window),
                              [proceed, cancel] (int index) { index == 0 ? proceed() : cancel(); });
            return;
        }

        if (file != juce::File())
            proceed();
        else
            cancel();
    });
}

//==============================================================================
juce::ApplicationCommandTarget* StandaloneSessions::Impl::getNextCommandTarget()
{
    return nullptr;
}

void StandaloneSessions::Impl::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ newSessionCommand, openSessionCommand, saveSessionCommand, saveSessionAsCommand });
}

void StandaloneSessions::Impl::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto command = juce::ModifierKeys::commandModifier;

    switch (id)
    {
        case newSessionCommand:
            info.setInfo ("New Session", {}, "Session", 0);
            info.addDefaultKeypress ('n', command);
            info.setActive (canReplace());
            break;
        case openSessionCommand:
            info.setInfo (juce::String (L"Open Session\u2026"), {}, "Session", 0);
            info.addDefaultKeypress ('o', command);
            info.setActive (canReplace());
            break;
        case saveSessionCommand:
            info.setInfo ("Save Session", {}, "Session", 0);
            info.addDefaultKeypress ('s', command);
            info.setActive (canSave());
            break;
        case saveSessionAsCommand:
            info.setInfo (juce::String (L"Save Session As\u2026"), {}, "Session", 0);
            info.addDefaultKeypress ('s', command | juce::ModifierKeys::shiftModifier);
            info.setActive (canSave());
            break;
        default:
            break;
    }
}

bool StandaloneSessions::Impl::perform (const InvocationInfo& info)
{
    sendCommand (info.commandID == newSessionCommand    ? "new"
                 : info.commandID == openSessionCommand ? "open"
                 : info.commandID == saveSessionCommand ? "save"
                                                        : "saveAs");
    return true;
}

void StandaloneSessions::Impl::sendCommand (const juce::String& word)
{
    dispatch (commandObject (word));
}

juce::StringArray StandaloneSessions::Impl::getMenuBarNames()
{
    return { "File" };
}

juce::PopupMenu StandaloneSessions::Impl::getMenuForIndex (int, const juce::String&)
{
    juce::PopupMenu recentMenu;
    recentMenu.setLookAndFeel (&workspacePopupMenuStyle());
    const auto replaceable = canReplace();

    for (int i = 0; i < recent.size(); ++i)
    {
        const juce::File file (recent[i].toString());
        recentMenu.addItem (firstRecentItem + i, file.getFileNameWithoutExtension(), replaceable && file.existsAsFile(), false);
    }

    recentMenu.addSeparator();
    recentMenu.addItem (clearRecentItem, "Clear Recent Sessions", ! recent.isEmpty() && worker == nullptr && ! modal, false);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&workspacePopupMenuStyle());
    menu.addCommandItem (&commandManager, newSessionCommand);
    menu.addCommandItem (&commandManager, openSessionCommand);
    menu.addSubMenu ("Open Recent", recentMenu);
    menu.addSeparator();
    menu.addCommandItem (&commandManager, saveSessionCommand);
    menu.addCommandItem (&commandManager, saveSessionAsCommand);
    return menu;
}

void StandaloneSessions::Impl::menuItemSelected (int itemId, int)
{
    if (itemId >= firstRecentItem && itemId < firstRecentItem + recent.size())
        openFile (juce::File (recent[itemId - firstRecentItem].toString()), {});
    else if (itemId == clearRecentItem)
        dispatch (commandObject ("clearRecent"));
}

void StandaloneSessions::Impl::installNativeUi()
{
    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);
    setApplicationCommandManagerToWatch (&commandManager);
    window.addKeyListener (commandManager.getKeyMappings());

    // The menu bar takes its height from the window, not from the editor inside it.
    auto* content = window.getContentComponent();
    const auto width = content != nullptr ? content->getWidth() : 0;
    const auto height = content != nullptr ? content->getHeight() : 0;
    window.setMenuBar (this);

    if (content != nullptr)
        window.setContentComponentSize (width, height);
}

void StandaloneSessions::Impl::removeNativeUi()
{
    window.removeKeyListener (commandManager.getKeyMappings());

    if (auto* bar = dynamic_cast<juce::MenuBarComponent*> (window.getMenuBarComponent()); bar != nullptr && bar->getModel() == this)
        window.setMenuBar (nullptr);

    setApplicationCommandManagerToWatch (nullptr);
    commandManager.setFirstCommandTarget (nullptr);
}

//==============================================================================
void StandaloneSessions::Impl::showBlocker (const juce::String& text)
{
    blocker = std::make_unique<Blocker> (text);
    blocker->cover (window);
}

void StandaloneSessions::Impl::fitBlocker()
{
    if (blocker != nullptr)
        blocker->cover (window);
}

void StandaloneSessions::Impl::removeBlocker()
{
    blocker.reset();
}

StandaloneSessions::Impl::Blocker::Blocker (const juce::String& text) : message (text)
{
    setTitle (text);
    setWantsKeyboardFocus (true);
    setOpaque (false);
}

void StandaloneSessions::Impl::Blocker::paint (juce::Graphics& g)
{
    g.fillAll (workspaceTheme::background.withAlpha ((juce::uint8) 0xf0));
    g.setColour (workspaceTheme::ink);
    g.setFont (workspaceTheme::font (16.0f));
    g.drawText (message, getLocalBounds(), juce::Justification::centred, true);
}

void StandaloneSessions::Impl::Blocker::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}

void StandaloneSessions::Impl::Blocker::cover (juce::DocumentWindow& programWindow)
{
    auto* peer = programWindow.getPeer();

    if (programWindow.isShowing() && peer != nullptr)
    {
        auto* native = peer->getNativeHandle();

        if (isOnDesktop() && attachedTo != native)
            removeFromDesktop();

        const auto attach = ! isOnDesktop();

        if (attach)
        {
            if (auto* parent = getParentComponent())
                parent->removeChildComponent (this);

            addToDesktop (juce::ComponentPeer::windowIsTemporary, native);
            attachedTo = native;
        }

        setBounds (programWindow.getLocalBounds());
        setVisible (true);

        if (attach)
            toFront (true);

        return;
    }

    if (isOnDesktop())
        removeFromDesktop();

    attachedTo = nullptr;
    const auto add = getParentComponent() != &programWindow;

    // Over the programWindow's own children, the content and its title bar alike.
    if (add)
        static_cast<juce::Component&> (programWindow).addChildComponent (this);

    setBounds (programWindow.getLocalBounds());
    setVisible (true);

    if (add)
        toFront (true);
}
} // namespace teqo
