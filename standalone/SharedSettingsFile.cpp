#include "standalone/SharedSettingsFile.h"
#include "utilities/AtomicFile.h"
#include "utilities/BoundedParsing.h"
#include "utilities/NamedProcessLock.h"

namespace teqo
{
namespace
{
constexpr int lockMilliseconds = 3000;
// A settings file is two levels deep; device setups and filter states kept in it a few more.
constexpr int maxDepth = 32;
constexpr auto fileTag = "PROPERTIES";
constexpr auto valueTag = "VALUE";

// The properties of a settings file in the framework's XML format, read as the framework reads
// them but through the bounded parser; none when the file is missing or unreadable.
juce::StringPairArray readSettings (const juce::File& file, bool ignoreCase)
{
    juce::StringPairArray properties (ignoreCase);
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return properties;

    const auto document = parseXml (textFromUtf8 (bytes.getData(), bytes.getSize()), maxDepth);

    if (document == nullptr || ! document->hasTagName (fileTag))
        return properties;

    for (auto* entry : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = entry->getStringAttribute ("name");

        if (name.isNotEmpty())
            properties.set (name, entry->getFirstChildElement() != nullptr
                                      ? entry->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                      : entry->getStringAttribute ("val"));
    }

    return properties;
}

// The framework's XML settings format: a value that is itself an XML element is kept as a child.
juce::String settingsDocument (const juce::StringPairArray& properties)
{
    juce::XmlElement document (fileTag);

    for (int i = 0; i < properties.size(); ++i)
    {
        auto* entry = document.createNewChildElement (valueTag);
        entry->setAttribute ("name", properties.getAllKeys()[i]);

        if (auto element = parseXml (properties.getAllValues()[i], maxDepth))
            entry->addChildElement (element.release());
        else
            entry->setAttribute ("val", properties.getAllValues()[i]);
    }

    return document.toString();
}
} // namespace

SharedSettingsFile::SharedSettingsFile (const juce::PropertiesFile::Options& optionsToUse)
    : juce::PropertySet (optionsToUse.ignoreCaseOfKeyNames),
      options (optionsToUse),
      file (optionsToUse.getDefaultFile())
{
    // The file is read and written in the framework's XML format, by this class alone.
    jassert (options.storageFormat == juce::PropertiesFile::storeAsXML);
    const juce::ScopedValueSetter<bool> loading (loadingFile, true);
    getAllProperties() = readSettings (file, options.ignoreCaseOfKeyNames);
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

void SharedSettingsFile::claim (const juce::StringArray& keys)
{
    for (const auto& key : keys)
        lastSaved.remove (juce::StringRef (key));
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
    const auto onDisk = readSettings (file, options.ignoreCaseOfKeyNames);
    auto merged = onDisk;
    const auto current = getAllProperties();

    for (const auto& key : lastSaved.getAllKeys())
        if (! current.containsKey (key))
            merged.remove (juce::StringRef (key));

    for (const auto& key : current.getAllKeys())
        if (! lastSaved.containsKey (key) || lastSaved[key] != current[key])
            merged.set (key, current[key]);

    if (merged == onDisk)
    {
        lastSaved = current;
        return true;
    }

    if (! writeTextFileAtomically (file, settingsDocument (merged)).wasOk())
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
