#include "tests/support/TestSupport.h"
#include "tests/theme/ThemeTestSupport.h"
#include "theme/WorkspacePrompt.h"

#include <gtest/gtest.h>

namespace prompts = teqo::workspacePrompts;
namespace theme = teqo::workspaceTheme;

namespace
{
const auto dontSave = juce::String (juce::CharPointer_UTF8 ("Don\xe2\x80\x99t Save"));

TEST (WorkspacePromptLayout, WidthFollowsTheOwner)
{
    struct Case
    {
        std::optional<int> ownerWidth;
        bool touch;
        int width;
    };
    for (const auto& c : { Case { std::nullopt, false, 480 }, Case { std::nullopt, true, 480 }, Case { 300, false, 360 },
                           Case { 300, true, 268 }, Case { 200, true, 240 }, Case { 450, false, 418 },
                           Case { 1000, false, 480 }, Case { 1000, true, 480 } })
        EXPECT_EQ (prompts::promptWidth (c.ownerWidth, c.touch), c.width) << c.ownerWidth.value_or (-1) << " " << c.touch;
}

TEST (WorkspacePromptLayout, HeightGrowsWithTitleAndMessage)
{
    EXPECT_EQ (prompts::promptHeaderHeight (21.2f), 66);
    EXPECT_EQ (prompts::promptHeight (21.2f, 15.0f, false), 66 + 15 + 110);
    EXPECT_EQ (prompts::promptHeight (21.2f, 15.0f, true), 66 + 15 + 110 + 4);
    EXPECT_EQ (prompts::promptHeight (42.4f, 45.1f, false), 87 + 46 + 110);
}

TEST (WorkspacePromptLayout, ButtonsSitAtTheBottomRight)
{
    const auto places = prompts::promptButtonPlaces (480, 200, false);
    EXPECT_EQ (places.first, juce::Rectangle<int> (356, 136, 100, 40));
    EXPECT_EQ (places.last, juce::Rectangle<int> (248, 136, 100, 40));
    EXPECT_EQ (places.middle, juce::Rectangle<int> (24, 136, 116, 40));

    const auto touch = prompts::promptButtonPlaces (240, 200, true);
    EXPECT_EQ (touch.first, juce::Rectangle<int> (116, 132, 100, 44));
    EXPECT_EQ (touch.middle.getWidth(), 0);
    EXPECT_EQ (prompts::promptButtonPlaces (360, 200, false).middle.getWidth(), 96);
}

TEST (WorkspacePromptLayout, ButtonCountsAndAnswers)
{
    struct Case
    {
        int texts, buttons;
    };
    for (const auto& c : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 }, Case { 3, 3 }, Case { 4, 2 }, Case { 6, 2 } })
        EXPECT_EQ (prompts::promptButtonCount (c.texts), c.buttons) << c.texts;

    struct Answer
    {
        int result, texts, index;
    };
    for (const auto& a : { Answer { 1, 3, 0 }, Answer { 2, 3, 1 }, Answer { 0, 3, 2 }, Answer { 1, 2, 0 },
                           Answer { 0, 2, 1 }, Answer { 2, 2, 1 }, Answer { 2, 4, 3 }, Answer { 0, 1, 0 } })
        EXPECT_EQ (prompts::answerIndex (a.result, a.texts), a.index) << a.result << " of " << a.texts;
}

//==============================================================================
// An owner that keeps its prompt in a slot and records the answers it is given.
struct PromptOwner final : public juce::Component
{
    PromptOwner() { setSize (300, 200); }

    void ask (const juce::StringArray& texts, bool destructive, const juce::String& focusText, bool touch = false)
    {
        auto options = juce::MessageBoxOptions().withTitle ("Unsaved changes").withMessage ("Save the session first?");
        for (const auto& text : texts)
            options = options.withButton (text);
        prompts::ask (*this, slot, std::make_unique<prompts::Prompt> (options, *this, touch, destructive), focusText,
                      [this] (int result) { answers.push_back (result); });
    }

    std::unique_ptr<prompts::Prompt> slot;
    std::vector<int> answers;
};

class WorkspacePromptShown : public testing::Test
{
protected:
    void SetUp() override
    {
        TEQO_REQUIRE_DISPLAY();
        owner = std::make_unique<PromptOwner>();
    }

    bool answered() { return teqo::test::runMessageLoopUntil ([this] { return ! owner->answers.empty(); }, 3000); }

    void press (const juce::KeyPress& key)
    {
        ASSERT_NE (owner->slot, nullptr);
        ASSERT_NE (owner->slot->getPeer(), nullptr);
        owner->slot->getPeer()->handleKeyPress (key);
    }

    std::unique_ptr<PromptOwner> owner;
};

TEST_F (WorkspacePromptShown, EachButtonClickGivesItsValue)
{
    for (const auto& [text, value] : std::initializer_list<std::pair<juce::String, int>> { { "Save", 1 },
                                                                                          { dontSave, 2 },
                                                                                          { "Cancel", 0 } })
    {
        owner->answers.clear();
        owner->ask ({ "Save", dontSave, "Cancel" }, false, "Save");
        ASSERT_NE (owner->slot->getButton (text), nullptr);
        owner->slot->getButton (text)->triggerClick();
        ASSERT_TRUE (answered()) << text;
        EXPECT_EQ (owner->answers.front(), value) << text;
        EXPECT_EQ (owner->slot, nullptr);
    }
}

TEST_F (WorkspacePromptShown, KeysAndTheCloseRequest)
{
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        int value;
    };
    for (const auto& c : { Case { "return", juce::KeyPress (juce::KeyPress::returnKey), 1 },
                           Case { "escape", juce::KeyPress (juce::KeyPress::escapeKey), 0 },
                           Case { "command-d", juce::KeyPress ('d', juce::ModifierKeys::commandModifier, 0), 2 } })
    {
        owner->answers.clear();
        owner->ask ({ "Save", dontSave, "Cancel" }, false, "Save");
        press (c.key);
        ASSERT_TRUE (answered()) << c.name;
        EXPECT_EQ (owner->answers, std::vector<int> { c.value }) << c.name;
    }

    owner->answers.clear();
    owner->ask ({ "Replace", "Cancel" }, false, "Replace");
    owner->slot->userTriedToCloseWindow();
    ASSERT_TRUE (answered());
    EXPECT_EQ (owner->answers, std::vector<int> { 0 });
}

TEST_F (WorkspacePromptShown, DestructivePromptDefaultsToCancel)
{
    owner->ask ({ "Delete", "Cancel" }, true, "Cancel");
    // The display's focus is shared with every other test's windows, so the test asks the prompt
    // where focus goes when its window gains it rather than waiting for the window to gain it.
    const auto traverser = owner->slot->createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getDefaultComponent (owner->slot.get()), owner->slot->getButton ("Cancel"));

    press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (answered());
    EXPECT_EQ (owner->answers, std::vector<int> { 0 });
}

TEST_F (WorkspacePromptShown, TabMovesLeftToRight)
{
    owner->ask ({ "Save", dontSave, "Cancel" }, false, dontSave);
    auto* prompt = owner->slot.get();

    // On screen: middle at the left, then the last text, then the first.
    EXPECT_LT (prompt->getButton (dontSave)->getX(), prompt->getButton ("Cancel")->getX());
    EXPECT_LT (prompt->getButton ("Cancel")->getX(), prompt->getButton ("Save")->getX());

    // Focus starts on the chosen button and Tab follows the screen, whatever order the alert
    // window keeps its buttons in.
    const auto traverser = prompt->createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getDefaultComponent (prompt), prompt->getButton (dontSave));
    EXPECT_EQ (traverser->getNextComponent (prompt->getButton (dontSave)), prompt->getButton ("Cancel"));
    EXPECT_EQ (traverser->getNextComponent (prompt->getButton ("Cancel")), prompt->getButton ("Save"));
    EXPECT_EQ (traverser->getPreviousComponent (prompt->getButton ("Save")), prompt->getButton ("Cancel"));
}

TEST_F (WorkspacePromptShown, DeletingTheOwnerWhileShownActsOnNothing)
{
    bool called = false;
    {
        auto doomed = std::make_unique<PromptOwner>();
        auto options = juce::MessageBoxOptions().withTitle ("Remove clip").withMessage ("Remove it?").withButton ("Delete").withButton ("Cancel");
        prompts::ask (*doomed, doomed->slot, std::make_unique<prompts::Prompt> (options, *doomed, false, true), "Cancel",
                      [&called] (int) { called = true; });
        doomed->slot->getButton ("Delete")->triggerClick();
    }
    teqo::test::runMessageLoopFor (100);
    EXPECT_FALSE (called);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (WorkspacePromptShown, SizesItselfAfterTheOwner)
{
    owner->ask ({ "Replace", "Cancel" }, false, "Replace");
    auto* prompt = owner->slot.get();
    EXPECT_EQ (prompt->getWidth(), 360);
    EXPECT_EQ (prompt->getButton ("Replace")->getBounds(), juce::Rectangle<int> (236, prompt->getHeight() - 64, 100, 40));

    // A long title without spaces still wraps, and the prompt grows with it.
    const auto shortHeight = prompt->getHeight();
    auto options = juce::MessageBoxOptions().withTitle (juce::String::repeatedString ("Session", 20)).withMessage ("Replace it?").withButton ("Replace").withButton ("Cancel");
    owner->slot = std::make_unique<prompts::Prompt> (options, *owner, false, false);
    EXPECT_GT (owner->slot->getHeight(), shortHeight + 20);

    owner->setSize (1000, 600);
    owner->slot->fitToOwner();
    EXPECT_EQ (owner->slot->getWidth(), 480);
    owner->slot.reset();
    owner->answers.clear();
}

TEST_F (WorkspacePromptShown, OddButtonListsMakeNoDuplicate)
{
    for (const auto& texts : { std::vector<const char*> { "OK" }, std::vector<const char*> { "A", "B", "C", "D" } })
    {
        auto options = juce::MessageBoxOptions().withTitle ("Title").withMessage ("Message");
        for (const auto* text : texts)
            options = options.withButton (text);
        prompts::Prompt prompt (options, *owner, false, false);

        ASSERT_EQ (prompt.getNumButtons(), prompts::promptButtonCount ((int) texts.size()));
        EXPECT_EQ (prompt.getButton (texts.front())->getCommandID(), 1);
        EXPECT_EQ (prompt.getButton (texts.front())->getBounds(),
                   prompts::promptButtonPlaces (prompt.getWidth(), prompt.getHeight(), false).first);
        if (texts.size() > 1)
        {
            EXPECT_EQ (prompt.getButton (texts.back())->getCommandID(), 0);
        }
    }
}

TEST_F (WorkspacePromptShown, PrimaryButtonIsAccentOrRecordWhenDestructive)
{
    for (const auto destructive : { false, true })
    {
        auto options = juce::MessageBoxOptions().withTitle ("Remove clip").withMessage ("Remove it?").withButton ("Delete").withButton ("Cancel").withButton ("Keep");
        prompts::Prompt prompt (options, *owner, false, destructive);
        auto* primary = prompt.getButton ("Delete");
        const auto image = primary->createComponentSnapshot (primary->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getPixelAt (8, primary->getHeight() / 2), destructive ? theme::record : theme::accent);

        // The quiet middle button has no background until it is hovered, focused or pressed.
        auto* middle = prompt.getButton ("Cancel");
        const auto quiet = middle->createComponentSnapshot (middle->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (quiet.getPixelAt (8, middle->getHeight() / 2).getAlpha(), 0);
        auto* last = prompt.getButton ("Keep");
        const auto outlined = last->createComponentSnapshot (last->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (outlined.getPixelAt (8, last->getHeight() / 2), theme::surface);
    }
}
} // namespace
