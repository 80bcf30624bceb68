#include "standalone/SharedSettingsFile.h"
#include "utilities/NamedProcessLock.h"

namespace teqo
{
namespace
{
constexpr int lockMilliseconds = 3000;

juce::PropertiesFile::Options diskOptions (juce::PropertiesFile::Options options)
{
    // The copy on disk is only read and written here, under the lock, never on its own.
    options.millisecondsBeforeSaving = -1;
    options.processLock = nullptr;
    options.doNotSave = false;
    return options;
}
} // namespace

SharedSettingsFile::SharedSettingsFile (const juce::PropertiesFile::Options& optionsToUse)
    : juce::PropertySet (optionsToUse.ignoreCaseOfKeyNames),
      options (optionsToUse),
      file (optionsToUse.getDefaultFile())
{
    const juce::PropertiesFile disk (file, diskOptions (options));
    const juce::ScopedValueSetter<bool> loading (loadingFile, true);
    addAllPropertiesFrom (disk);
    lastSaved = getAllProperties();
}

SharedSettingsFile::~SharedSettingsFile()
{
    saveIfNeeded();
}

juce::String SharedSettingsFile::lockName (const juce::File& settingsFile)
{
    return "teqo.settings." + juce::String::toHexString (settingsFile.getFullPathName().hashCode64());
}

bool SharedSettingsFile::needsToBeSaved()
{
    return getAllProperties() != lastSaved;
}

bool SharedSettingsFile::saveIfNeeded()
{
    return ! needsToBeSaved() || save();
}

bool SharedSettingsFile::save()
{
    stopTimer();

    if (options.doNotSave)
        return true;

    const ScopedNamedProcessLock fileLock (lockName (file), lockMilliseconds);

    if (! fileLock.isLocked())
        return false;

    // The file as the other copies left it, with this copy's own changes on top.
    juce::PropertiesFile disk (file, diskOptions (options));
    const auto current = getAllProperties();

    for (const auto& key : lastSaved.getAllKeys())
        if (! current.containsKey (key))
            disk.removeValue (key);

    for (const auto& key : current.getAllKeys())
        if (! lastSaved.containsKey (key) || lastSaved[key] != current[key])
            disk.setValue (key, current[key]);

    if (! disk.needsToBeSaved())
    {
        lastSaved = current;
        return true;
    }

    if (! file.getParentDirectory().createDirectory() || ! disk.save())
        return false;

    lastSaved = current;
    return true;
}

void SharedSettingsFile::propertyChanged()
{
    if (loadingFile)
        return;

    if (options.millisecondsBeforeSaving == 0)
        save();
    else if (options.millisecondsBeforeSaving > 0)
        startTimer (options.millisecondsBeforeSaving);
}

void SharedSettingsFile::timerCallback()
{
    save();
}
} // namespace teqo
