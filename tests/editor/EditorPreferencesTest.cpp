#include "editor/EditorPreferences.h"
#include "utilities/BoundedParsing.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>

#include <cstdlib>

namespace
{
namespace prefs = teqo::editorPreferences;

constexpr const char* fileVariable = "TEQO_TEST_PREFERENCES_FILE";
constexpr const char* keyVariable = "TEQO_TEST_PREFERENCES_KEY";
constexpr int writesPerProcess = 200;

juce::File preferencesIn (const juce::String& text)
{
    const auto file = prefs::preferencesFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

TEST (EditorPreferences, LiveBesideTheSessionInTheTeqoConfigFolder)
{
    EXPECT_EQ (prefs::preferencesFile(), teqo::test::temporaryHome().getChildFile (".config/Teqo/preferences.dat"));
}

TEST (EditorPreferences, AreReadAsTheEditorReadsThemAtConstruction)
{
    struct Case
    {
        const char* name;
        const char* text; // nullptr: no file
        int sizeId;
        bool advancedMode;
        bool warnBeforeOverdub;
        bool reduceMotion;
    };

    const Case cases[] {
        { "no file", nullptr, 2, false, true, false },
        { "an array", R"([{"sizeID": 3}])", 2, false, true, false },
        { "malformed text", R"({"sizeID": 3)", 2, false, true, false },
        { "a number too long to read", R"({"sizeID": 66666666666666666666666, "advancedMode": true})", 2, false, true, false },
        { "a number as the overdub key keeps the warning", R"({"skipStandaloneOverdubWarning": 1})", 2, false, true, false },
        { "true as the overdub key drops it", R"({"skipStandaloneOverdubWarning": true})", 2, false, false, false },
        { "false keeps it", R"({"skipStandaloneOverdubWarning": false})", 2, false, true, false },
        { "size 9 is no option", R"({"sizeID": 9})", 2, false, true, false },
        { "size 0 is no option", R"({"sizeID": 0})", 2, false, true, false },
        { "a size as text converts", R"({"sizeID": "3"})", 3, false, true, false },
        { "a size past any int", R"({"sizeID": 6666600516.76, "advancedMode": "99999999999999999999999"})", 2, false, true, false },
        { "every key", R"({"sizeID": 4, "advancedMode": true, "reduceVisualizerMotion": true})", 4, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prefs::preferencesFile().deleteFile();

        if (c.text != nullptr)
            preferencesIn (c.text);

        const auto read = prefs::fromObject (prefs::readPreferences (prefs::preferencesFile()));
        EXPECT_EQ (prefs::validSizeId (read.requestedSizeId), c.sizeId);
        EXPECT_EQ (read.advancedMode, c.advancedMode);
        EXPECT_EQ (read.warnBeforeOverdub, c.warnBeforeOverdub);
        EXPECT_EQ (read.reduceVisualizerMotion, c.reduceMotion);
    }
}

TEST (EditorPreferences, NestingPastTheBoundOrBrokenUtf8ReadsAsNone)
{
    const auto deep = juce::String::repeatedString ("{\"a\": ", teqo::maxJsonNesting + 1) + "1"
                    + juce::String::repeatedString ("}", teqo::maxJsonNesting + 1);
    EXPECT_TRUE (prefs::parseObject (deep).isVoid());
    // Brackets inside strings, escaped quotes included, do not count.
    EXPECT_EQ (prefs::parseObject (R"({"a": "\"[[[[", "sizeID": 3})")["sizeID"], juce::var (3));

    const char broken[] { '{', '"', 's', 'i', 'z', 'e', 'I', 'D', '"', ':', '3', ',', '"', 'a', '"', ':', '"', '\xf6', '\xb6', '"', '}' };
    preferencesIn ({});
    ASSERT_TRUE (prefs::preferencesFile().replaceWithData (broken, sizeof (broken)));
    EXPECT_TRUE (prefs::readPreferences (prefs::preferencesFile()).isVoid());
}

TEST (EditorPreferences, AFolderOrAnOversizedFileReadsAsNone)
{
    const auto file = prefs::preferencesFile();
    file.createDirectory();
    EXPECT_TRUE (prefs::readPreferences (file).isVoid());

    file.deleteRecursively();
    preferencesIn (R"({"sizeID": 3, "padding": ")" + juce::String::repeatedString ("x", (int) prefs::largestFileBytes) + "\"}");
    EXPECT_TRUE (prefs::readPreferences (file).isVoid());
}

TEST (EditorPreferences, ASetKeyKeepsEveryOtherKeyAndWritesIndentedJsonWithCrLf)
{
    const auto file = preferencesIn (R"({"sizeID": 3, "somethingElse": {"kept": [1, 2]}, "advancedMode": false})");

    ASSERT_TRUE (prefs::setPreference (file, "advancedMode", true));
    ASSERT_TRUE (prefs::setPreference (file, "reduceVisualizerMotion", true));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));

    const auto stored = prefs::readPreferences (file);
    EXPECT_EQ ((int) stored["sizeID"], 3);
    EXPECT_EQ (juce::JSON::toString (stored["somethingElse"], true), R"({"kept": [1, 2]})");
    EXPECT_TRUE ((bool) stored["advancedMode"]);
    EXPECT_TRUE ((bool) stored["reduceVisualizerMotion"]);
    // Keys keep the order in which they first appeared.
    EXPECT_LT (text.indexOf ("sizeID"), text.indexOf ("advancedMode"));
    EXPECT_LT (text.indexOf ("advancedMode"), text.indexOf ("reduceVisualizerMotion"));
}

TEST (EditorPreferences, ADamagedFileBecomesAnObjectWithTheOneKeySet)
{
    const auto file = preferencesIn ("[1, 2, 3]");
    ASSERT_TRUE (prefs::setPreference (file, "sizeID", 2));
    EXPECT_EQ (juce::JSON::toString (prefs::readPreferences (file), true), R"({"sizeID": 2})");
}

TEST (EditorPreferences, AnUnchangedValueIsNotWrittenAgain)
{
    const auto file = preferencesIn (R"({"sizeID": 2})");
    file.setLastModificationTime (juce::Time (2000, 0, 1, 0, 0));

    ASSERT_TRUE (prefs::setPreference (file, "sizeID", 2));
    EXPECT_EQ (file.getLastModificationTime(), juce::Time (2000, 0, 1, 0, 0));
    EXPECT_EQ (file.loadFileAsString(), R"({"sizeID": 2})");

    // A value of another JSON type is a change: "2" becomes 2.
    preferencesIn (R"({"sizeID": "2"})");
    ASSERT_TRUE (prefs::setPreference (file, "sizeID", 2));
    EXPECT_TRUE (prefs::readPreferences (file)["sizeID"].isInt());
}

TEST (EditorPreferences, SizesFollowTheOptionTableAndTheMinimumHeight)
{
    struct Case
    {
        int id;
        bool standalone;
        int width;
        int height;
    };

    const Case cases[] {
        { 1, false, 829, 752 }, { 2, false, 975, 825 },  { 3, false, 1170, 990 },  { 4, false, 1365, 1155 },
        { 1, true, 829, 832 },  { 2, true, 975, 905 },   { 3, true, 1170, 1070 },  { 4, true, 1365, 1235 },
        { 9, false, 975, 825 }, { 0, true, 975, 905 },
    };

    for (const auto& c : cases)
    {
        const auto size = prefs::editorSize (c.id, c.standalone);
        EXPECT_EQ (size.width, c.width) << c.id << (c.standalone ? " standalone" : " plug-in");
        EXPECT_EQ (size.height, c.height) << c.id << (c.standalone ? " standalone" : " plug-in");
    }

    const auto plugin = prefs::resizeLimits (false);
    const auto standalone = prefs::resizeLimits (true);
    EXPECT_EQ (std::tie (plugin.minimumWidth, plugin.minimumHeight, plugin.maximumWidth, plugin.maximumHeight),
               std::make_tuple (829, 752, 1365, 1155));
    EXPECT_EQ (std::tie (standalone.minimumWidth, standalone.minimumHeight, standalone.maximumWidth, standalone.maximumHeight),
               std::make_tuple (829, 832, 1365, 1235));
}

// Another process setting one key again and again: this test program, started again to run only
// the disabled helper below.
juce::ChildProcess& startWriter (juce::ChildProcess& child, const juce::File& file, const juce::String& key)
{
    ::setenv (fileVariable, file.getFullPathName().toRawUTF8(), 1);
    ::setenv (keyVariable, key.toRawUTF8(), 1);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    child.start (juce::StringArray { self.getFullPathName(), "--gtest_filter=EditorPreferencesHelper.DISABLED_SetOneKeyRepeatedly",
                                     "--gtest_also_run_disabled_tests" },
                 juce::ChildProcess::wantStdOut);
    ::unsetenv (fileVariable);
    ::unsetenv (keyVariable);
    return child;
}

TEST (EditorPreferences, TwoProcessesSettingDifferentKeysAtOnceBothKeepTheirLastValues)
{
    const auto file = preferencesIn (R"({"sizeID": 2})");

    // Each test process has a HOME of its own; the two writers share one runtime folder, where
    // the lock lives, as the processes of one login do.
    const auto runtime = teqo::test::temporaryHome().getChildFile ("runtime");
    ASSERT_TRUE (runtime.createDirectory());
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    const auto* previous = std::getenv ("XDG_RUNTIME_DIR");
    const std::optional<std::string> previousRuntime = previous != nullptr ? std::optional<std::string> (previous) : std::nullopt;
    ::setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess first, second;
    startWriter (first, file, "first");
    startWriter (second, file, "second");

    if (previousRuntime.has_value())
        ::setenv ("XDG_RUNTIME_DIR", previousRuntime->c_str(), 1);
    else
        ::unsetenv ("XDG_RUNTIME_DIR");

    ASSERT_TRUE (first.waitForProcessToFinish (120000));
    ASSERT_TRUE (second.waitForProcessToFinish (120000));
    EXPECT_EQ (first.getExitCode(), 0u);
    EXPECT_EQ (second.getExitCode(), 0u);

    const auto stored = prefs::readPreferences (file);
    EXPECT_EQ ((int) stored["first"], writesPerProcess - 1);
    EXPECT_EQ ((int) stored["second"], writesPerProcess - 1);
    EXPECT_EQ ((int) stored["sizeID"], 2);
}

// The child's side: run only when started by the test above.
TEST (EditorPreferencesHelper, DISABLED_SetOneKeyRepeatedly)
{
    const auto* path = std::getenv (fileVariable);
    const auto* key = std::getenv (keyVariable);
    ASSERT_NE (path, nullptr);
    ASSERT_NE (key, nullptr);

    for (int i = 0; i < writesPerProcess; ++i)
        ASSERT_TRUE (prefs::setPreference (juce::File (path), key, i));
}
} // namespace
