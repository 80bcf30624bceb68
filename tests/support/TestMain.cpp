#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
juce::File currentHome;

// Gives each test its own empty HOME, so the product's folders and settings files that a
// test creates never touch the real user's files or leak into the next test.
class TemporaryHomeListener final : public testing::EmptyTestEventListener
{
public:
    void OnTestStart (const testing::TestInfo&) override
    {
        currentHome = juce::File::createTempFile ("teqo-home");
        currentHome.createDirectory();
        ::setenv ("HOME", currentHome.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", currentHome.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", currentHome.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    }

    void OnTestEnd (const testing::TestInfo&) override
    {
        currentHome.deleteRecursively();
        currentHome = juce::File();
    }
};
} // namespace

namespace teqo::test
{
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::File temporaryHome()
{
    return currentHome;
}

bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0
        && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}
} // namespace teqo::test

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append (new TemporaryHomeListener());

    // JUCE starts once for the whole run, on this thread, which becomes the message thread.
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
