#include "standalone/SharedSettingsFile.h"
#include "standalone/StandaloneApp.h"
#include "tests/support/ChildTestProcess.h"
#include "tests/support/TestSupport.h"
#include "utilities/NamedProcessLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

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

TEST (StandaloneSettings, AnElementValueIsStoredAsTheFrameworkStoresIt)
{
    const juce::String setup ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Out &amp; more\"/>");
    {
        teqo::SharedSettingsFile settings (options());
        settings.setValue ("audioSetup", setup);
        settings.setValue ("windowX", "<not an element");
        ASSERT_TRUE (settings.save());
    }

    EXPECT_EQ (valueOnDisk ("audioSetup"), setup);
    EXPECT_EQ (valueOnDisk ("windowX"), "<not an element");
    EXPECT_TRUE (juce::parseXML (options().getDefaultFile())->getChildByAttribute ("name", "audioSetup")->getChildByName ("DEVICESETUP")
                 != nullptr);
}

TEST (StandaloneSettings, AFileTheParserWouldLoopOnOrSinkInReadsAsEmpty)
{
    const auto file = options().getDefaultFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    for (const auto& text : { juce::String ("<PROPERTIES><VALUE name=\"windowX\" val=\"5\"/><?x?>text</PROPERTIES>"),
                              "<PROPERTIES><VALUE name=\"windowX\" val=\"5\"/>" + juce::String::repeatedString ("<a>", 100000)
                                  + "</PROPERTIES>" })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        teqo::SharedSettingsFile settings (options());
        EXPECT_FALSE (settings.containsKey ("windowX"));

        settings.setValue ("windowX", 7);
        ASSERT_TRUE (settings.save());
        EXPECT_EQ (valueOnDisk ("windowX"), "7") << "saved in the framework's format again";
    }
}

TEST (StandaloneSettings, AnotherUserHoldingTheLockNameBlocksNoSave)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "Only root can act as another user.";

    // Where a lock shared by every user would live, made and held by another user.
    const auto settingsFile = options().getDefaultFile();
    const auto shared = juce::File ("/var/tmp").getChildFile (teqo::SharedSettingsFile::lockName (settingsFile))
                            .getFullPathName().toStdString();
    const teqo::test::OtherUserProcess other ([&]
    {
        const auto descriptor = ::open (shared.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        return descriptor >= 0 && ::fcntl (descriptor, F_SETLK, &region) == 0;
    });
    ASSERT_TRUE (other.held());

    teqo::SharedSettingsFile settings (options());
    settings.setValue ("windowX", 77);
    EXPECT_TRUE (settings.save());
    EXPECT_EQ (valueOnDisk ("windowX"), "77");
    ::unlink (shared.c_str());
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
