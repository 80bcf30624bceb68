#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// The per-test HOME keeps the product's files away from the real user's folders.
TEST (TemporaryHome, IsAnEmptyFolderThatJuceSeesAsHome)
{
    const auto home = teqo::test::temporaryHome();
    ASSERT_TRUE (home.isDirectory());
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), home);
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (MessageLoop, WaitsForAPostedCallAndGivesUpAfterTheTimeOut)
{
    bool called = false;
    juce::MessageManager::callAsync ([&called] { called = true; });
    EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&called] { return called; }, 2000));

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (teqo::test::runMessageLoopUntil ([] { return false; }, 50));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 50u);
}
