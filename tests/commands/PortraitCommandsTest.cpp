#include "commands/PortraitCommands.h"

#include "commands/WorkspaceCommands.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/workspace/RecipeTestValues.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace teqo::test
{
namespace
{
juce::Image anImage()
{
    return juce::Image (juce::Image::ARGB, 2, 2, true);
}

// The clip view, the portrait cache and the built-in artwork, recording what is shown and fetched.
class RecordingPortraits final : public ResultPortraitEditor
{
public:
    struct Fetch
    {
        juce::String name, url;
        juce::StringArray roots;
        std::function<void (const juce::Image&)> onImage;
    };

    juce::String shownResultName() const override { return shownName; }

    void showResultVoice (const juce::String& name, const juce::Image& image) override
    {
        shownName = name;
        shownImage = image;
        ++shows;
    }

    juce::String& lastResultPortraitUrl() override { return lastUrl; }
    juce::Image cachedPortrait (const juce::String& url) override { return byUrl[url]; }
    juce::Image portraitForVoice (const juce::String& name) override { return byVoice[name]; }

    void requestPortrait (const juce::String& name, const juce::String& url, const juce::StringArray& roots,
                          std::function<void (const juce::Image&)> onImage) override
    {
        fetches.push_back ({ name, url, roots, std::move (onImage) });
    }

    juce::Image featureResultArtwork (const juce::String& name) override { return artwork[name]; }

    juce::String shownName;
    juce::Image shownImage;
    int shows = 0;
    juce::String lastUrl;
    std::map<juce::String, juce::Image> byUrl, byVoice, artwork;
    std::vector<Fetch> fetches;
};

constexpr auto portraitUrl = "https://media.teqo.test/portraits/nova.png";

class PortraitCommands : public ::testing::Test
{
protected:
    PortraitCommands()
    {
        editor.portraits = &portraits;
        // No result settings: the result is named after the processor's voice, up to " - ".
        editor.processor.voiceName = "Nova - SM7B";
    }

    void send (const char* action, const juce::String& name, const juce::String& url)
    {
        auto command = value (R"({"version": 1})");
        command.getDynamicObject()->setProperty ("action", action);
        command.getDynamicObject()->setProperty ("name", name);
        command.getDynamicObject()->setProperty ("url", url);
        handleWorkspaceCommand (editor, command, workspaceCommandTable());
    }

    FakeCommandEditor editor;
    RecordingPortraits portraits;
};

TEST_F (PortraitCommands, APortraitForAnotherResultOrWithoutNameDoesNothing)
{
    send ("resultPortrait", "Alto", portraitUrl);
    send ("resultPortrait", "", portraitUrl);
    send ("preloadResultPortrait", "", portraitUrl);

    EXPECT_EQ (portraits.shows, 0);
    EXPECT_TRUE (portraits.fetches.empty());
    EXPECT_EQ (portraits.lastUrl, "");
    EXPECT_TRUE (editor.publishes.empty());
}

TEST_F (PortraitCommands, WithoutAnAddressTheResultShowsItsBuiltInArtworkAndNothingIsFetched)
{
    const auto choir = anImage();
    portraits.artwork["Choir Builder"] = choir;

    send ("resultPortrait", "Nova", "");
    EXPECT_EQ (portraits.shownName, "Nova");
    EXPECT_FALSE (portraits.shownImage.isValid());

    editor.processor.voiceName = "Choir Builder";
    send ("resultPortrait", "Choir Builder", "");
    EXPECT_EQ (portraits.shownImage, choir);

    send ("preloadResultPortrait", "Alto", "");
    EXPECT_EQ (portraits.shows, 2);
    EXPECT_TRUE (portraits.fetches.empty());
    EXPECT_TRUE (editor.publishes.empty());
}

TEST_F (PortraitCommands, TheResultShowsTheBestImageAtHandAndFetchesItsPortrait)
{
    const auto ofVoice = anImage(), ofUrl = anImage(), builtIn = anImage();
    const struct
    {
        const char* name;
        bool voice, url, artwork;
        juce::Image expected;
    } cases[] = {
        { "voicePortraitFirst", true, true, true, ofVoice },
        { "thenTheAddresssImage", false, true, true, ofUrl },
        { "thenTheArtwork", false, false, true, builtIn },
        { "elseNone", false, false, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingPortraits fresh;
        editor.portraits = &fresh;
        editor.publishes.clear();
        fresh.byVoice["Nova"] = c.voice ? ofVoice : juce::Image();
        fresh.byUrl[portraitUrl] = c.url ? ofUrl : juce::Image();
        fresh.artwork["Nova"] = c.artwork ? builtIn : juce::Image();

        send ("resultPortrait", "Nova", portraitUrl);

        EXPECT_EQ (fresh.shownName, "Nova");
        EXPECT_EQ (fresh.shownImage, c.expected);
        EXPECT_EQ (fresh.lastUrl, portraitUrl);
        ASSERT_EQ (fresh.fetches.size(), 1u);
        EXPECT_EQ (fresh.fetches[0].url, portraitUrl);
        EXPECT_EQ (fresh.fetches[0].roots, editor.pageFake.roots);
        EXPECT_EQ (editor.forcedPublishes(), 1);
    }
}

TEST_F (PortraitCommands, ARepeatedPortraitIsLeftAloneOnceItsImageIsCached)
{
    send ("resultPortrait", "Nova", portraitUrl);
    send ("resultPortrait", "Nova", portraitUrl);
    EXPECT_EQ (portraits.fetches.size(), 2u) << "nothing cached yet: fetched again";

    portraits.byUrl[portraitUrl] = anImage();
    const auto shows = portraits.shows;
    send ("resultPortrait", "Nova", portraitUrl);

    EXPECT_EQ (portraits.fetches.size(), 2u);
    EXPECT_EQ (portraits.shows, shows);
    EXPECT_EQ (editor.forcedPublishes(), 2);

    // Another address of the same voice is a new portrait.
    send ("resultPortrait", "Nova", "https://media.teqo.test/portraits/nova-2.png");
    EXPECT_EQ (portraits.fetches.size(), 3u);
}

TEST_F (PortraitCommands, APreloadFetchesAnyVoiceWithoutShowingIt)
{
    editor.page = nullptr;
    send ("preloadResultPortrait", "Alto", "https://media.teqo.test/portraits/alto.png");

    ASSERT_EQ (portraits.fetches.size(), 1u);
    EXPECT_EQ (portraits.fetches[0].name, "Alto");
    EXPECT_TRUE (portraits.fetches[0].roots.isEmpty()) << "no page, no roots";
    EXPECT_EQ (portraits.shows, 0);
    EXPECT_EQ (portraits.lastUrl, "");
    EXPECT_EQ (editor.forcedPublishes(), 1);
}

TEST_F (PortraitCommands, AFetchedPortraitIsShownWhileItsVoiceIsStillTheResult)
{
    const auto fetched = anImage();
    send ("resultPortrait", "Nova", portraitUrl);
    send ("preloadResultPortrait", "Alto", portraitUrl);
    ASSERT_EQ (portraits.fetches.size(), 2u);

    portraits.fetches[1].onImage (fetched);
    EXPECT_EQ (portraits.shownName, "Nova") << "a preloaded voice that is not the result is not shown";

    portraits.fetches[0].onImage ({});
    EXPECT_FALSE (portraits.shownImage.isValid()) << "no image, nothing shown";

    portraits.fetches[0].onImage (fetched);
    EXPECT_EQ (portraits.shownImage, fetched);

    const auto shows = portraits.shows;
    editor.processor.voiceName = "Alto";
    portraits.fetches[0].onImage (fetched);
    editor.aliveFlag.reset();
    portraits.fetches[1].onImage (fetched);
    EXPECT_EQ (portraits.shows, shows) << "the result changed, then the editor went";
}
} // namespace
} // namespace teqo::test
