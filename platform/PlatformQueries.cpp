#include "platform/PlatformQueries.h"

#include <algorithm>
#include <gio/gio.h>

namespace teqo
{
bool systemPrefersReducedMotion()
{
    JUCE_ASSERT_MESSAGE_THREAD

    static constexpr const char* schemaId = "org.gnome.desktop.interface";
    static constexpr const char* key = "enable-animations";

    // g_settings_new aborts the process for a schema that is not installed, so look first.
    auto* source = g_settings_schema_source_get_default();

    if (source == nullptr)
        return false;

    auto* schema = g_settings_schema_source_lookup (source, schemaId, TRUE);

    if (schema == nullptr)
        return false;

    const auto hasKey = g_settings_schema_has_key (schema, key) != FALSE;
    g_settings_schema_unref (schema);

    if (! hasKey)
        return false;

    auto* settings = g_settings_new (schemaId);
    const auto animationsEnabled = g_settings_get_boolean (settings, key) != FALSE;
    g_object_unref (settings);
    return ! animationsEnabled;
}

//==============================================================================
bool KeyRepeatTracker::notePress (int keyCode)
{
    if (std::find (heldKeys.begin(), heldKeys.end(), keyCode) != heldKeys.end())
        return true;

    heldKeys.push_back (keyCode);
    return false;
}

void KeyRepeatTracker::noteRelease (int keyCode)
{
    std::erase (heldKeys, keyCode);
}

void KeyRepeatTracker::forgetReleasedKeys (const std::function<bool (int)>& isKeyDown)
{
    std::erase_if (heldKeys, [&] (int keyCode) { return ! isKeyDown (keyCode); });
}

namespace
{
KeyRepeatTracker& processKeyTracker()
{
    static KeyRepeatTracker tracker;
    return tracker;
}
} // namespace

bool currentNativeKeyPressIsRepeat (const juce::KeyPress& key)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return processKeyTracker().notePress (key.getKeyCode());
}

void noteNativeKeyStateChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    processKeyTracker().forgetReleasedKeys ([] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); });
}

//==============================================================================
namespace
{
class UnrestrictedMicrophoneAccess final : public MicrophoneAccess
{
public:
    MicrophoneAuthorisation authorisation() override { return MicrophoneAuthorisation::noPermissionSystem; }
    void requestAccess (std::function<void (bool)> answer) override { answer (true); }
};

bool messageLoopRunning()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && ! messageManager->hasStopMessageBeenSent();
}
} // namespace

MicrophoneAccess& systemMicrophoneAccess()
{
    static UnrestrictedMicrophoneAccess access;
    return access;
}

void requestComputerMicrophonePermission (std::function<void (bool)> completion)
{
    requestComputerMicrophonePermission (systemMicrophoneAccess(), std::move (completion));
}

void requestComputerMicrophonePermission (MicrophoneAccess& access, std::function<void (bool)> completion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto answerNow = [&completion] (bool allowed)
    {
        if (completion != nullptr)
            completion (allowed);
    };

    switch (access.authorisation())
    {
        case MicrophoneAuthorisation::noPermissionSystem:
        case MicrophoneAuthorisation::authorised:
            answerNow (true);
            return;

        case MicrophoneAuthorisation::restricted:
        case MicrophoneAuthorisation::denied:
            answerNow (false);
            return;

        case MicrophoneAuthorisation::notDetermined:
            break;
    }

    access.requestAccess ([completion = std::move (completion)] (bool granted)
    {
        if (! messageLoopRunning())
            return;

        juce::MessageManager::callAsync ([completion, granted]
        {
            if (completion != nullptr)
                completion (granted);
        });
    });
}

juce::String computerMicrophoneSettingsUrl()
{
    return {};
}
} // namespace teqo
