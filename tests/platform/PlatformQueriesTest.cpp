#include "platform/PlatformQueries.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace
{
//==============================================================================
// One key event of a sequence: a press (expecting a repeat or not) or a release.
struct KeyEvent
{
    bool press;
    int keyCode;
    bool expectRepeat = false;
};

struct KeyRepeatCase
{
    const char* name;
    std::vector<KeyEvent> events;
};

void PrintTo (const KeyRepeatCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<KeyRepeatCase> keyRepeatCases {
    { "FirstPressIsNoRepeat", { { true, 'A', false } } },
    { "HeldKeyRepeats", { { true, 'A', false }, { true, 'A', true }, { true, 'A', true } } },
    { "ReleaseEndsTheRepeat", { { true, 'A', false }, { true, 'A', true }, { false, 'A' }, { true, 'A', false } } },
    { "OtherKeyIsNoRepeat", { { true, 'A', false }, { true, 'B', false }, { true, 'A', true } } },
    { "ReleaseOfAnotherKeyKeepsTheRepeat", { { true, 'A', false }, { true, 'B', false }, { false, 'B' }, { true, 'A', true } } },
    { "ReleaseWithoutPressIsHarmless", { { false, 'A' }, { true, 'A', false } } },
};

class KeyRepeat : public testing::TestWithParam<KeyRepeatCase> {};

TEST_P (KeyRepeat, AnswersEachPress)
{
    teqo::KeyRepeatTracker tracker;
    int index = 0;

    for (const auto& event : GetParam().events)
    {
        if (event.press)
            EXPECT_EQ (tracker.notePress (event.keyCode), event.expectRepeat) << "event " << index;
        else
            tracker.noteRelease (event.keyCode);

        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P (Sequences, KeyRepeat, testing::ValuesIn (keyRepeatCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (KeyRepeatTracker, ForgetsKeysTheKeyboardNoLongerHolds)
{
    teqo::KeyRepeatTracker tracker;
    tracker.notePress ('A');
    tracker.notePress ('B');

    tracker.forgetReleasedKeys ([] (int keyCode) { return keyCode == 'B'; });

    EXPECT_FALSE (tracker.notePress ('A'));
    EXPECT_TRUE (tracker.notePress ('B'));
}

//==============================================================================
// A permission service whose state and answer the test sets; it records each prompt.
class FakeMicrophoneAccess final : public teqo::MicrophoneAccess
{
public:
    explicit FakeMicrophoneAccess (teqo::MicrophoneAuthorisation initialState) : state (initialState) {}

    teqo::MicrophoneAuthorisation authorisation() override { return state; }

    void requestAccess (std::function<void (bool)> answer) override
    {
        ++prompts;
        pendingAnswer = std::move (answer);
    }

    teqo::MicrophoneAuthorisation state;
    int prompts = 0;
    std::function<void (bool)> pendingAnswer;
};

struct PermissionMicrophoneCase
{
    const char* name;
    teqo::MicrophoneAuthorisation state;
    bool expectPrompt;
    bool expectedAnswer;
};

void PrintTo (const PermissionMicrophoneCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<PermissionMicrophoneCase> microphoneCases {
    { "NoPermissionSystem", teqo::MicrophoneAuthorisation::noPermissionSystem, false, true },
    { "Authorised", teqo::MicrophoneAuthorisation::authorised, false, true },
    { "Denied", teqo::MicrophoneAuthorisation::denied, false, false },
    { "Restricted", teqo::MicrophoneAuthorisation::restricted, false, false },
    { "NotDeterminedGranted", teqo::MicrophoneAuthorisation::notDetermined, true, true },
    { "NotDeterminedRefused", teqo::MicrophoneAuthorisation::notDetermined, true, false },
};

class MicrophonePermission : public testing::TestWithParam<PermissionMicrophoneCase> {};

TEST_P (MicrophonePermission, AnswersOnTheMessageThread)
{
    const auto& test = GetParam();
    FakeMicrophoneAccess access (test.state);
    std::optional<bool> answer;
    bool answeredOnMessageThread = false;

    teqo::requestComputerMicrophonePermission (access, [&] (bool allowed)
    {
        answer = allowed;
        answeredOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    });

    EXPECT_EQ (access.prompts, test.expectPrompt ? 1 : 0);

    if (test.expectPrompt)
    {
        // The system answers on a thread of its own; the completion waits for the message loop.
        EXPECT_FALSE (answer.has_value());
        std::thread systemThread ([&] { access.pendingAnswer (test.expectedAnswer); });
        systemThread.join();
        EXPECT_FALSE (answer.has_value());
        ASSERT_TRUE (teqo::test::runMessageLoopUntil ([&] { return answer.has_value(); }));
    }

    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (*answer, test.expectedAnswer);
    EXPECT_TRUE (answeredOnMessageThread);
}

INSTANTIATE_TEST_SUITE_P (States, MicrophonePermission, testing::ValuesIn (microphoneCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (MicrophonePermission, ThisPlatformAllowsAtOnceAndHasNoSettingsAddress)
{
    std::optional<bool> answer;
    teqo::requestComputerMicrophonePermission ([&] (bool allowed) { answer = allowed; });

    EXPECT_EQ (answer, std::optional<bool> (true));
    EXPECT_TRUE (teqo::computerMicrophoneSettingsUrl().isEmpty());
}
} // namespace
