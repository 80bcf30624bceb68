#include "tests/workspace/WorkspaceTestValues.h"

#include "workspace/HarmonyStackSettings.h"

#include <gtest/gtest.h>

#include <limits>

namespace teqo::test
{
namespace
{
juce::var presentationFor (const PluginWorkspaceState& state, const juce::var& members)
{
    auto presentation = json ("{}");
    presentation.getDynamicObject()->setProperty ("clipId", state.getClipId());

    if (auto* object = members.getDynamicObject())
        for (auto& member : object->getProperties())
            presentation.getDynamicObject()->setProperty (member.name, member.value);

    return presentation;
}

// An object chain whose innermost "view" value sits at `depth`.
juce::var nestedTo (int depth)
{
    juce::var value ("leaf");

    for (int level = depth; level > 0; --level)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("view", value);
        value = juce::var (object);
    }

    return value;
}

juce::var valueAtDepth (juce::var value, int depth)
{
    for (int level = 0; level < depth; ++level)
        value = value["view"];

    return value;
}

TEST (PresentationStore, KeepsOnlyKnownKeysForTheCurrentClip)
{
    PluginWorkspaceState state;
    state.setPresentation (presentationFor (state, json (R"({"view": "library", "secretThing": 1})")));

    EXPECT_EQ (keysOf (state.getPresentation()), (std::vector<std::string> { "clipId", "view" }));
    EXPECT_EQ (state.getPresentation()["view"].toString(), "library");
}

TEST (PresentationStore, RefusesOtherClipsAndNonObjectsSilently)
{
    PluginWorkspaceState state;
    state.setPresentation (presentationFor (state, json (R"({"view": "first"})")));

    for (auto refused : { json (R"({"clipId": "someoneelse", "view": "second"})"),
                          json (R"({"view": "second"})"),
                          json (R"(["view"])"),
                          juce::var ("view") })
    {
        state.setPresentation (refused);
        EXPECT_EQ (state.getPresentation()["view"].toString(), "first");
    }
}

TEST (PresentationStore, SizeLimitIsMeasuredOnTheIndentedJsonText)
{
    PluginWorkspaceState state;
    auto base = presentationFor (state, json (R"({"view": "", "notice": "kept"})"));
    const auto baseBytes = static_cast<int> (juce::JSON::toString (base).getNumBytesAsUTF8());

    for (auto [extra, accepted] : { std::pair { 0, true }, std::pair { 1, false } })
    {
        PluginWorkspaceState fresh;
        auto presentation = presentationFor (fresh, json (R"({"view": "", "notice": "kept"})"));
        const auto padding = PluginWorkspaceState::maxPresentationBytes - baseBytes + extra;
        presentation.getDynamicObject()->setProperty ("view", juce::String::repeatedString ("a", padding));
        ASSERT_EQ (static_cast<int> (juce::JSON::toString (presentation).getNumBytesAsUTF8()),
                   PluginWorkspaceState::maxPresentationBytes + extra);

        fresh.setPresentation (presentation);
        EXPECT_EQ (fresh.getPresentation()["notice"].toString() == "kept", accepted) << extra;
    }
}

TEST (PresentationFilter, DepthLimitNullsTheValueButKeepsTheKey)
{
    const auto deepest = PluginWorkspaceState::maxPresentationDepth;

    const auto kept = PluginWorkspaceState::filterPresentation (nestedTo (deepest - 1), 0);
    EXPECT_EQ (valueAtDepth (kept, deepest - 1).toString(), "leaf");

    const auto cut = PluginWorkspaceState::filterPresentation (nestedTo (deepest), 0);
    const auto holder = valueAtDepth (cut, deepest - 1);
    ASSERT_TRUE (holder.getDynamicObject() != nullptr);
    EXPECT_TRUE (holder.hasProperty ("view"));
    EXPECT_TRUE (holder["view"].isVoid());

    EXPECT_TRUE (PluginWorkspaceState::filterPresentation (juce::var (1), deepest).isVoid());
}

TEST (PresentationFilter, ArraysAndTextsAreCutAtTheirLimits)
{
    struct Case
    {
        int length;
        int kept;
    };

    for (auto [length, kept] : { Case { 100, 100 }, Case { 101, 100 }, Case { 150, 100 }, Case { 99, 99 } })
    {
        juce::Array<juce::var> numbers;

        for (int i = 0; i < length; ++i)
            numbers.add (i);

        EXPECT_EQ (PluginWorkspaceState::filterPresentation (numbers, 0).size(), kept) << length;
    }

    for (auto [length, kept] : { Case { 2048, 2048 }, Case { 2049, 2048 }, Case { 3000, 2048 }, Case { 5, 5 } })
    {
        // Characters are counted, not bytes.
        const auto text = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), length);
        EXPECT_EQ (PluginWorkspaceState::filterPresentation (text, 0).toString().length(), kept) << length;
    }
}

TEST (PresentationFilter, ScalarsPassAndNonFiniteNumbersBecomeNull)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    EXPECT_EQ (PluginWorkspaceState::filterPresentation (true, 0), juce::var (true));
    EXPECT_EQ (PluginWorkspaceState::filterPresentation (false, 0), juce::var (false));
    EXPECT_EQ (PluginWorkspaceState::filterPresentation (7, 0), juce::var (7));
    EXPECT_EQ (PluginWorkspaceState::filterPresentation (juce::var (juce::int64 (1) << 40), 0),
               juce::var (juce::int64 (1) << 40));
    EXPECT_EQ (PluginWorkspaceState::filterPresentation (2.5, 0), juce::var (2.5));
    EXPECT_TRUE (PluginWorkspaceState::filterPresentation (nan, 0).isVoid());
    EXPECT_TRUE (PluginWorkspaceState::filterPresentation (infinity, 0).isVoid());
    EXPECT_TRUE (PluginWorkspaceState::filterPresentation (-infinity, 0).isVoid());
    EXPECT_TRUE (PluginWorkspaceState::filterPresentation (juce::var(), 0).isVoid());
    EXPECT_TRUE (PluginWorkspaceState::filterPresentation (juce::var::undefined(), 0).isVoid());
    EXPECT_TRUE (PluginWorkspaceState::filterPresentation (juce::MemoryBlock (4, true), 0).isVoid());
}

TEST (PresentationFilter, RecipeKeysGoThroughTheirNormalisers)
{
    auto input = json (R"({"scroll": 3, "clone": {"id": "bad", "name": "x", "duration": 5},
                           "modelReference": {"id": 5, "revision": 2, "extra": 1},
                           "model_reference": {"id": 5, "revision": 2, "extra": 1},
                           "choir": {"ensemble": "nobody", "preset": "studio", "unknownKey": 1},
                           "cleanup": {"breath_reduction_db": 6, "deess_db": 0, "breath_detector": "respiro"},
                           "wizard": {"harmonyStack": {"scale": "Cmaj", "parts": [{"interval": 4, "takes": 1}], "width": 0.5}}})");
    const auto filtered = PluginWorkspaceState::filterPresentation (input, 0);

    EXPECT_EQ (keysOf (filtered),
               (std::vector<std::string> { "scroll", "clone", "modelReference", "model_reference", "choir", "cleanup",
                                           "wizard" }));
    EXPECT_EQ (jsonText (filtered["clone"]), "null");
    EXPECT_EQ (jsonText (filtered["modelReference"]), R"({"id": 5, "revision": 2})");
    // Filtered generically: known keys stay whatever their values.
    EXPECT_EQ (keysOf (filtered["model_reference"]), (std::vector<std::string> {}));
    EXPECT_EQ (jsonText (filtered["choir"]), R"({"ensemble": "nobody", "preset": "studio"})");
    EXPECT_EQ (jsonText (filtered["cleanup"]), R"({"breath_reduction_db": 6, "deess_db": 0, "breath_detector": "respiro"})");
    EXPECT_EQ (jsonText (filtered["wizard"]["harmonyStack"]), jsonText (harmonyStackSettings (validHarmonyStack())));
}

TEST (PresentationFilter, ValidChoirIsNormalisedAtAnyDepth)
{
    auto input = json ("{}");
    auto holder = json ("{}");
    holder.getDynamicObject()->setProperty ("choir", validChoir());
    input.getDynamicObject()->setProperty ("draft", holder);

    const auto filtered = PluginWorkspaceState::filterPresentation (input, 0);
    EXPECT_EQ (filtered["draft"]["choir"]["voices"].size(), 2);
    EXPECT_EQ (filtered["draft"]["choir"]["octaves"].toString(), "auto");
}
} // namespace
} // namespace teqo::test
