#include "processor/capture/TakeFiles.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// A take file's name without its clash number, and that number: " (3)" is 3, none is 1.
std::pair<juce::String, int> stemAndClashNumber (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    const auto number = name.fromLastOccurrenceOf (" (", false, false).dropLastCharacters (1);

    if (name.endsWithChar (')') && name.contains (" (") && number.isNotEmpty() && number.containsOnly ("0123456789"))
        return { name.upToLastOccurrenceOf (" (", false, false), number.getIntValue() };

    return { name, 1 };
}

juce::Time march14()
{
    return juce::Time (2026, 2, 14, 9, 26, 53, 0, true);
}

TEST (TakeFileNames, FollowTheProductPattern)
{
    EXPECT_EQ (teqo::takeFileStem (march14(), false, "Warm Tenor", {}), "Teqo_2026_03_14_09_26_53_recording");
    EXPECT_EQ (teqo::takeFileStem (march14(), true, "Warm Tenor", {}), "Teqo_2026_03_14_09_26_53_Warm_Tenor");
    EXPECT_EQ (teqo::takeFileStem (march14(), false, {}, "0123456789abcdef0123456789abcdef"),
               "Teqo_2026_03_14_09_26_53_recording_0123456789abcdef0123456789abcdef");
}

TEST (TakeFileNames, AVoiceNameCanNeverLeaveItsFolder)
{
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "Warm Tenor", "Warm_Tenor" },
        { "../../.ssh/evil", "____.ssh_evil" },
        { "..\\..\\x", "____x" },
        { "a/b", "a_b" },
        { "tab\tname", "tab_name" },
        { "Dots...", "Dots_." },
    };

    for (const auto& [voice, expected] : cases)
    {
        const auto part = teqo::fileNamePart (voice);
        EXPECT_EQ (part, expected) << voice;
        EXPECT_FALSE (part.contains ("..")) << voice;
        EXPECT_FALSE (part.containsAnyOf ("/\\")) << voice;
    }
}

TEST (TakeFiles, AResultOfAnyVoiceIsWrittenInsideProcessed)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    processor->prepareToPlay (48000.0, 512);
    processor->processedBuffer.setSize (2, 4800);
    processor->processedBuffer.clear();
    processor->voice = "../../../../tmp/escaped voice";

    const juce::File written (processor->doDumpBuffer (true));
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_EQ (written.getParentDirectory().getFileName(), "Processed");
    EXPECT_EQ (written.getParentDirectory().getParentDirectory().getFileName(), "Teqo");
    EXPECT_TRUE (written.getFileName().endsWith ("tmp_escaped_voice.wav")) << written.getFileName();
}

TEST (TakeFiles, ANameClashGetsANumberInBrackets)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, false);
    processor->prepareToPlay (48000.0, 512);
    processor->recordBufferLen = 480;

    // Two takes within one second: the second takes the next number in brackets. Earlier takes
    // of the same second hold the numbers before them, so the pair may be " (4)" then " (5)".
    // The clock may cross a second between the two, so the test retries until both land in one.
    juce::String lastPair;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const juce::File first (processor->doDumpBuffer (false));
        const juce::File second (processor->doDumpBuffer (false));
        ASSERT_TRUE (first.existsAsFile());
        ASSERT_TRUE (second.existsAsFile());

        const auto [firstStem, firstNumber] = stemAndClashNumber (first);
        const auto [secondStem, secondNumber] = stemAndClashNumber (second);
        lastPair = first.getFileName() + " then " + second.getFileName();

        if (firstStem == secondStem)
        {
            EXPECT_EQ (secondNumber, firstNumber + 1) << lastPair;
            EXPECT_GE (secondNumber, 2) << lastPair;
            return;
        }
    }

    FAIL() << "no clash within a second in five attempts; last: " << lastPair;
}

TEST (TakeFiles, AnEmptyTakeWritesNothing)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    EXPECT_EQ (processor->doDumpBuffer (false), "");
    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                      .getChildFile ("Teqo/User Recordings").getNumberOfChildFiles (juce::File::findFiles) > 0);
}

TEST (TakeFiles, AWorkerNameCarriesAnId)
{
    auto worker = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, true);
    worker->recordBufferLen = 10;
    const juce::File written (worker->doDumpBuffer (false));
    EXPECT_TRUE (written.getFileNameWithoutExtension().matchesWildcard ("Teqo_????_??_??_??_??_??_recording_*", false));
    EXPECT_EQ (written.getFileNameWithoutExtension().fromLastOccurrenceOf ("_", false, false).length(), 32);
}

struct FolderCase
{
    const char* name;
    bool fileInTheWay;
    int exitStatus;
};

TEST (ProductFolder, TheStandaloneProgramEndsWithItsStatusAndThePlugInGetsNoPath)
{
    const std::vector<FolderCase> cases { { "a file named Teqo", true, 42 }, { "documents is a file", false, 43 } };
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (const auto& c : cases)
    {
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        documents.deleteRecursively();

        if (c.fileInTheWay)
            ASSERT_TRUE (documents.createDirectory() && documents.getChildFile ("Teqo").replaceWithText ("x"));
        else
            ASSERT_TRUE (documents.replaceWithText ("x")); // nothing can be created below it

        EXPECT_EQ (teqo::getTeqoPath (false), "") << c.name;
        EXPECT_EXIT (teqo::getTeqoPath (true), testing::ExitedWithCode (c.exitStatus), "") << c.name;
        documents.deleteRecursively();
    }
}
} // namespace
