#include "standalone/SharedSettingsFile.h"
#include "utilities/AtomicFile.h"
#include "utilities/BoundedParsing.h"
#include "utilities/NamedProcessLock.h"

namespace teqo
{
namespace
{
constexpr int lockMilliseconds = 3000;
// Device setups and filter states are a few levels deep.
constexpr int maxValueDepth = 32;

// The framework's XML settings format: a value that is itself an XML element is kept as a child.
juce::String settingsDocument (const juce::StringPairArray& properties)
{
    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < properties.size(); ++i)
    {
        auto* entry = document.createNewChildElement ("VALUE");
        entry->setAttribute ("name", properties.getAllKeys()[i]);

        if (auto element = parseXml (properties.getAllValues()[i], maxValueDepth))
            entry->addChildElement (element.release());
        else
            entry->setAttribute ("val", properties.getAllValues()[i]);
    }

    return document.toString();
}

juce::PropertiesFile::Options diskOptions (juce::PropertiesFile::Options options)
{
    // The copy on disk is only read here, under the lock, and written by save() through the
    // checked writer: the framework's own save (also run by its destructor) never writes it.
    options.millisecondsBeforeSaving = -1;
    options.processLock = nullptr;
    options.doNotSave = true;
    return options;
}
} // namespace

SharedSettingsFile::SharedSettingsFile (const juce::PropertiesFile::Options& optionsToUse)
    : juce::PropertySet (optionsToUse.ignoreCaseOfKeyNames),
      options (optionsToUse),
      file (optionsToUse.getDefaultFile())
{
    // Saving writes the XML format itself, through the checked writer.
    jassert (options.storageFormat == juce::PropertiesFile::storeAsXML);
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

    if (! writeTextFileAtomically (file, settingsDocument (disk.getAllProperties())).wasOk())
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
