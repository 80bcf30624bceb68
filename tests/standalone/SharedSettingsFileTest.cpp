#include "standalone/SharedSettingsFile.h"
#include "standalone/StandaloneApp.h"
#include "tests/support/TestSupport.h"
#include "utilities/NamedProcessLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
juce::PropertiesFile::Options options()
{
    return teqo::StandaloneApp::settingsOptions();
}

juce::String valueOnDisk (const juce::String& key)
{
    juce::PropertiesFile disk (options());
    return disk.getValue (key, "<missing>");
}

TEST (StandaloneSettings, LiveInTheConfigFolderUnderTheProgramsName)
{
    EXPECT_EQ (options().getDefaultFile(), teqo::test::temporaryHome().getChildFile (".config/getTEQO.settings"));
}

TEST (StandaloneSettings, ACopysTimedSaveLeavesAnotherCopysNewerKeysAlone)
{
    // Two running copies of the program (here in one process, which the lock must also handle).
    teqo::SharedSettingsFile first (options());
    teqo::SharedSettingsFile second (options());

    first.setValue ("filterState", "state of the copy that quit");
    ASSERT_TRUE (first.save());

    second.setValue ("windowX", 120);
    ASSERT_TRUE (second.save());

    EXPECT_EQ (valueOnDisk ("filterState"), "state of the copy that quit");
    EXPECT_EQ (valueOnDisk ("windowX"), "120");
}

TEST (StandaloneSettings, KeepsForeignKeysAndRemovesOnlyItsOwn)
{
    {
        juce::PropertiesFile seed (options());
        seed.setValue ("audioSetup", "seeded");
        seed.setValue ("sessionRecent", "kept");
        ASSERT_TRUE (seed.save());
    }

    teqo::SharedSettingsFile settings (options());
    EXPECT_EQ (settings.getValue ("audioSetup"), "seeded");
    EXPECT_FALSE (settings.needsToBeSaved());

    settings.removeValue ("audioSetup");
    ASSERT_TRUE (settings.saveIfNeeded());

    EXPECT_EQ (valueOnDisk ("audioSetup"), "<missing>");
    EXPECT_EQ (valueOnDisk ("sessionRecent"), "kept");
}

TEST (StandaloneSettings, SavesByItselfAfterTheDelay)
{
    auto timed = options();
    timed.millisecondsBeforeSaving = 50;
    teqo::SharedSettingsFile settings (timed);

    settings.setValue ("windowY", 44);
    EXPECT_EQ (valueOnDisk ("windowY"), "<missing>");
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([] { return valueOnDisk ("windowY") == "44"; }, 3000));
}

TEST (StandaloneSettings, AFileHeldLockedIsNotWrittenAndStaysUnsaved)
{
    teqo::SharedSettingsFile settings (options());
    settings.setValue ("windowX", 5);

    bool saved = true;
    {
        const teqo::ScopedNamedProcessLock held (teqo::SharedSettingsFile::lockName (settings.getFile()), 0);
        ASSERT_TRUE (held.isLocked());
        std::thread saver ([&] { saved = settings.save(); });
        saver.join();
    }

    EXPECT_FALSE (saved);
    EXPECT_TRUE (settings.needsToBeSaved());
    EXPECT_TRUE (settings.save());
}
} // namespace
