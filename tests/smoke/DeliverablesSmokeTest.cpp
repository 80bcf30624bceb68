#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace
{
// The bundle folder around the built binary (TEQO.vst3/Contents/x86_64-linux/TEQO.so).
juce::File builtBundle()
{
    return juce::File (TEQO_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, builtBundle().getFullPathName());

    if (descriptions.isEmpty())
    {
        error = "No plug-in found in " + builtBundle().getFullPathName();
        return nullptr;
    }

    return format.createInstanceFromDescription (*descriptions.getFirst(), 48000.0, 512, error);
}
} // namespace

TEST (Vst3Bundle, LoadsWithItsNameBusesAndParameters)
{
    juce::String error;
    auto plugin = loadBuiltPlugin (error);
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), "TEQO");
    EXPECT_EQ (plugin->getPluginDescription().manufacturerName, "TEQO");
    EXPECT_EQ (plugin->getPluginDescription().version, "2.0.3");
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    // A VST3 host sees hashed parameter ids; the names and the value texts are what it shows.
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* parameter : plugin->getParameters())
        byName[parameter->getName (64)] = parameter;

    for (const auto* name : { "Timing", "Transpose", "Blend" })
        ASSERT_EQ (byName.count (name), 1u) << name;

    EXPECT_EQ (byName["Blend"]->getDefaultValue(), 1.0f);
    EXPECT_EQ (byName["Blend"]->getText (0.5f, 16), "50.0");
    EXPECT_EQ (byName["Blend"]->getLabel(), "%");
    EXPECT_EQ (byName["Timing"]->getDefaultValue(), 0.0f);
}

TEST (Vst3Bundle, ProcessesAudioBlocks)
{
    juce::String error;
    auto plugin = loadBuiltPlugin (error);
    ASSERT_NE (plugin, nullptr) << error;

    constexpr int blockSize = 512;
    plugin->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < 16; ++block)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int sample = 0; sample < blockSize; ++sample)
                buffer.setSample (channel, sample, std::sin ((float) (block * blockSize + sample) * 0.05f) * 0.5f);

        plugin->processBlock (buffer, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int sample = 0; sample < blockSize; ++sample)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, sample)));
    }

    plugin->releaseResources();
}

TEST (Vst3Bundle, OpensAndClosesItsEditorInAHostWindow)
{
    TEQO_REQUIRE_DISPLAY();

    juce::String error;
    auto plugin = loadBuiltPlugin (error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());

    juce::Component window;
    window.setBounds (0, 0, 1100, 900);
    window.addToDesktop (0);
    window.setVisible (true);

    // Twice: the second editor opens after the first one closed, as hosts do when a window is
    // closed and opened again.
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;
        EXPECT_EQ (editor->getWidth(), 975) << "round " << round;
        EXPECT_EQ (editor->getHeight(), 825) << "round " << round;

        window.addAndMakeVisible (*editor);
        EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return editor->isShowing(); }, 10000)) << "round " << round;

        window.removeChildComponent (editor.get());
    }

    window.removeFromDesktop();
}

namespace
{
// The folders that the web engine keeps in the user's data and cache folders.
juce::StringArray webEngineFolders (const juce::File& home)
{
    juce::StringArray names;

    for (const auto& root : { home.getChildFile (".cache"), home.getChildFile (".local/share") })
        for (const auto& entry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findDirectories))
            names.add (root.getFileName() + "/" + entry.getFile().getFileName());

    names.sort (false);
    return names;
}
} // namespace

// A host that opens and closes the editor all day must not collect folders: the engine's data
// and cache live in one pair of folders per user, not one pair per page.
TEST (Vst3Bundle, ItsPagesShareOneDataFolderPerUser)
{
    TEQO_REQUIRE_DISPLAY();

    // The engine's process inherits this process's folders: this test's own.
    const auto home = teqo::test::temporaryHome();
    const auto* const outerCache = std::getenv ("XDG_CACHE_HOME");
    const auto hadCache = outerCache != nullptr;
    const std::string savedCache = hadCache ? outerCache : "";
    ::setenv ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);

    juce::String error;
    auto plugin = loadBuiltPlugin (error);
    ASSERT_NE (plugin, nullptr) << error;

    juce::Component window;
    window.setBounds (0, 0, 1100, 900);
    window.addToDesktop (0);
    window.setVisible (true);

    juce::StringArray afterFirst;

    for (int round = 0; round < 10; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;
        window.addAndMakeVisible (*editor);

        // The engine has made its folders once the page started loading.
        EXPECT_TRUE (teqo::test::runMessageLoopUntil ([&] { return editor->isShowing() && webEngineFolders (home).size() >= 2; }, 20000))
            << "round " << round;

        window.removeChildComponent (editor.get());
        editor.reset();

        if (round == 0)
            afterFirst = webEngineFolders (home);
    }

    window.removeFromDesktop();
    plugin.reset();

    if (hadCache)
        ::setenv ("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else
        ::unsetenv ("XDG_CACHE_HOME");

    const auto folders = webEngineFolders (home).joinIntoString (", ");
    EXPECT_EQ (folders, afterFirst.joinIntoString (", "));
    EXPECT_FALSE (folders.contains ("juce_linux_subprocess")) << folders;
}

TEST (StandaloneProgram, StartsWithAWindowAndQuitsCleanly)
{
    TEQO_REQUIRE_DISPLAY();

    pid_t pid = 0;
    char* arguments[] = { const_cast<char*> (TEQO_STANDALONE_PROGRAM), nullptr };
    ASSERT_EQ (::posix_spawn (&pid, TEQO_STANDALONE_PROGRAM, nullptr, nullptr, arguments, environ), 0);

    const auto isRunning = [pid] { return ::waitpid (pid, nullptr, WNOHANG) == 0; };
    const auto hasWindow = []
    {
        juce::ChildProcess lister;
        return lister.start ("xwininfo -root -tree") && lister.readAllProcessOutput().contains ("getTEQO");
    };

    EXPECT_TRUE (teqo::test::runMessageLoopUntil (hasWindow, 30000)) << "no getTEQO window appeared";
    teqo::test::runMessageLoopFor (3000);
    ASSERT_TRUE (isRunning()) << "the program ended by itself";

    // A polite request to quit, as the desktop sends it: the program must end on its own.
    ::kill (pid, SIGTERM);
    int status = 0;
    const auto finished = teqo::test::runMessageLoopUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 20000);

    if (! finished)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        FAIL() << "the program did not quit within 20 seconds";
    }

    EXPECT_TRUE (WIFEXITED (status)) << "ended by signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
