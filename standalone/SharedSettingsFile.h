#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <set>

namespace teqo
{
// A settings file that several running copies of the program share. Each copy writes only
// the keys it changed itself, re-reading the file under a lock named after it, so a timed
// save of one copy never puts its stale values over what another copy just saved.
// Message thread.
class SharedSettingsFile final : public juce::PropertySet,
                                 private juce::Timer
{
public:
    // Reads the file, if it exists, with the framework's settings format and options.
    explicit SharedSettingsFile (const juce::PropertiesFile::Options& options);

    // Saves what is still unsaved.
    ~SharedSettingsFile() override;

    // Writes this copy's changed keys now; false when the lock or the file fails, in which
    // case they stay unsaved.
    bool save();

    // Saves when something is unsaved; true when nothing failed.
    bool saveIfNeeded();

    bool needsToBeSaved();

    // This copy's values of these keys go into the file at its next save even where it saved
    // them before and another copy has saved its own since.
    void claim (const juce::StringArray& keys);

    const juce::File& getFile() const noexcept { return file; }

    // The cross-process lock name of a settings file.
    static juce::String lockName (const juce::File& settingsFile);

private:
    void propertyChanged() override;
    void timerCallback() override;

    const juce::PropertiesFile::Options options;
    const juce::File file;
    juce::StringPairArray lastSaved;
    bool loadingFile = false;

    JUCE_DECLARE_NON_COPYABLE (SharedSettingsFile)
};
} // namespace teqo
