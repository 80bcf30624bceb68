#include "account/BackgroundTasks.h"
#include "account/EditorCallbackPointer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace teqo
{
namespace
{
using namespace std::chrono_literals;

// Tasks that block until released and record the order in which they started.
class TaskGate
{
public:
    std::function<void()> task (int index)
    {
        return [this, index]
        {
            {
                std::unique_lock guard (lock);
                started.push_back (index);
                changed.notify_all();
                changed.wait (guard, [this] { return releasedCount > 0; });
                --releasedCount;
            }
            changed.notify_all();
        };
    }

    bool waitForStarts (std::size_t count, std::chrono::milliseconds timeout = 5000ms)
    {
        std::unique_lock guard (lock);
        return changed.wait_for (guard, timeout, [this, count] { return started.size() >= count; });
    }

    void release (int count)
    {
        {
            const std::lock_guard guard (lock);
            releasedCount += count;
        }
        changed.notify_all();
    }

    std::vector<int> starts()
    {
        const std::lock_guard guard (lock);
        return started;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> started;
    int releasedCount = 0;
};

bool poolExists()
{
    auto& state = detail::backgroundTaskState();
    const std::lock_guard guard (state.lock);
    return state.pool != nullptr;
}

TEST (BackgroundTasksTest, LaunchWithoutOwnerIsRefusedAndTheTaskDestroyed)
{
    auto token = std::make_shared<int> (0);
    std::atomic<bool> ran { false };

    EXPECT_FALSE (launchBackgroundTask ([token, &ran] { ran = true; }));

    EXPECT_EQ (token.use_count(), 1);
    std::this_thread::sleep_for (50ms);
    EXPECT_FALSE (ran.load());
    EXPECT_FALSE (poolExists());
}

TEST (BackgroundTasksTest, FourRunAtOnceAndTheFifthWaitsItsTurn)
{
    TaskGate gate;  // outlives the owner, which awaits the tasks that use it
    const BackgroundTaskOwner owner;

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (launchBackgroundTask (gate.task (i)));

    ASSERT_TRUE (gate.waitForStarts (4));
    EXPECT_FALSE (gate.waitForStarts (5, 150ms));

    gate.release (1);
    ASSERT_TRUE (gate.waitForStarts (5));
    EXPECT_EQ (gate.starts().back(), 4);

    gate.release (4);
}

TEST (BackgroundTasksTest, LastOwnerDropsWaitingTasksAndAwaitsRunningOnes)
{
    TaskGate gate;
    auto owner = std::make_unique<BackgroundTaskOwner>();
    auto waitingToken = std::make_shared<int> (0);
    std::atomic<bool> waitingRan { false };

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (launchBackgroundTask (gate.task (i)));
    ASSERT_TRUE (launchBackgroundTask ([waitingToken, &waitingRan] { waitingRan = true; }));
    ASSERT_TRUE (gate.waitForStarts (4));

    std::atomic<bool> destroyed { false };
    auto destruction = std::async (std::launch::async, [&]
    {
        owner.reset();
        destroyed = true;
    });

    // The queued task goes at once; the destructor waits for the running ones.
    for (int i = 0; i < 4000 && waitingToken.use_count() > 1; ++i)
        std::this_thread::sleep_for (5ms);
    EXPECT_EQ (waitingToken.use_count(), 1);
    std::this_thread::sleep_for (100ms);
    EXPECT_FALSE (destroyed.load());

    gate.release (4);
    ASSERT_EQ (destruction.wait_for (5s), std::future_status::ready);
    EXPECT_TRUE (destroyed.load());
    EXPECT_FALSE (waitingRan.load());
    EXPECT_FALSE (poolExists());
    EXPECT_FALSE (launchBackgroundTask ([] {}));
}

TEST (BackgroundTasksTest, DrainAsksRunningTasksToStop)
{
    auto owner = std::make_unique<BackgroundTaskOwner>();
    std::promise<void> started;
    std::atomic<bool> sawExit { false };

    EXPECT_FALSE (backgroundTaskShouldExit());
    ASSERT_TRUE (launchBackgroundTask ([&]
    {
        started.set_value();
        // A request would pass this as its cancel predicate.
        for (int i = 0; i < 1000 && ! backgroundTaskShouldExit(); ++i)
            std::this_thread::sleep_for (10ms);
        sawExit = backgroundTaskShouldExit();
    }));

    started.get_future().wait();
    owner.reset();
    EXPECT_TRUE (sawExit.load());
}

TEST (BackgroundTasksTest, TaskReleasingTheLastOwnerDoesNotWaitForItself)
{
    auto owner = std::make_shared<BackgroundTaskOwner>();
    std::promise<void> mainReleased;
    std::promise<void> finished;

    ASSERT_TRUE (launchBackgroundTask ([&finished, released = mainReleased.get_future().share(), held = owner]() mutable
    {
        released.wait();
        held.reset();  // the last owner goes on a pool thread
        finished.set_value();
    }));
    owner.reset();
    mainReleased.set_value();

    EXPECT_EQ (finished.get_future().wait_for (5s), std::future_status::ready);
    for (int i = 0; i < 500 && poolExists(); ++i)
        std::this_thread::sleep_for (10ms);
    EXPECT_FALSE (poolExists());

    // The next last owner on an ordinary thread joins that drain, so no drain thread is still
    // deleting the pool while the process exits.
    { const BackgroundTaskOwner next; }
}

TEST (BackgroundTasksTest, DrainOfAPoolReleasedOnItsOwnThreadIsJoinedByTheNextLastOwner)
{
    auto owner = std::make_shared<BackgroundTaskOwner>();
    std::promise<void> mainReleased;
    std::promise<void> released;
    std::atomic<bool> taskReturned { false };

    ASSERT_TRUE (launchBackgroundTask ([&taskReturned, &released, mainDone = mainReleased.get_future().share(), held = owner]() mutable
    {
        mainDone.wait();
        held.reset();  // the last owner goes on a pool thread
        released.set_value();
        std::this_thread::sleep_for (300ms);
        taskReturned = true;
    }));
    owner.reset();
    mainReleased.set_value();
    released.get_future().wait();

    // The next last owner on another thread waits for that drain, and with it for the task.
    {
        const BackgroundTaskOwner next;
    }
    EXPECT_TRUE (taskReturned.load());

    auto& state = detail::backgroundTaskState();
    const std::lock_guard guard (state.lock);
    EXPECT_TRUE (state.drains.empty());
}

TEST (BackgroundTasksTest, NewOwnerAfterRemovalGetsAFreshPool)
{
    {
        const BackgroundTaskOwner first;
        ASSERT_TRUE (launchBackgroundTask ([] {}));
    }
    EXPECT_FALSE (poolExists());

    const BackgroundTaskOwner second;
    std::promise<juce::String> threadName;
    ASSERT_TRUE (launchBackgroundTask ([&threadName]
    {
        auto* thread = juce::Thread::getCurrentThread();
        threadName.set_value (thread != nullptr ? thread->getThreadName() : juce::String());
    }));

    auto name = threadName.get_future();
    ASSERT_EQ (name.wait_for (5s), std::future_status::ready);
    EXPECT_EQ (name.get(), "TEQO background requests");

    auto& state = detail::backgroundTaskState();
    const std::lock_guard guard (state.lock);
    ASSERT_NE (state.pool, nullptr);
    EXPECT_EQ (state.pool->getNumThreads(), 4);
}

TEST (BackgroundTasksTest, PoolStaysWhileAnyOwnerLives)
{
    auto first = std::make_unique<BackgroundTaskOwner>();
    const BackgroundTaskOwner second;
    ASSERT_TRUE (launchBackgroundTask ([] {}));

    first.reset();
    EXPECT_TRUE (poolExists());

    std::promise<void> ran;
    ASSERT_TRUE (launchBackgroundTask ([&ran] { ran.set_value(); }));
    EXPECT_EQ (ran.get_future().wait_for (5s), std::future_status::ready);
}

// An editor stand-in: a component with the alive flag that editors carry.
class TestEditor : public juce::Component
{
public:
    using CallbackPointer = EditorCallbackPointer<TestEditor>;

    ~TestEditor() override { alive.markClosing(); }

    std::shared_ptr<std::atomic<bool>> callbackAliveFlag() const { return alive.shared(); }

    EditorAliveFlag alive;
    int results = 0;
};

TEST (EditorCallbackPointerTest, PointerFromNullYieldsNull)
{
    const TestEditor::CallbackPointer pointer (nullptr);
    EXPECT_EQ (pointer.get(), nullptr);
    EXPECT_FALSE (pointer);
}

TEST (EditorCallbackPointerTest, ResultFromPoolReachesLiveEditorOnMessageThread)
{
    const BackgroundTaskOwner owner;
    TestEditor editor;
    std::atomic<bool> onMessageThread { false };

    ASSERT_TRUE (launchBackgroundTask ([target = TestEditor::CallbackPointer (&editor), &onMessageThread]
    {
        postToEditor (target, [&onMessageThread] (TestEditor& reached)
        {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++reached.results;
        });
    }));

    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return editor.results == 1; }));
    EXPECT_TRUE (onMessageThread.load());
}

TEST (EditorCallbackPointerTest, ResultForClosingEditorIsDropped)
{
    TestEditor editor;
    const TestEditor::CallbackPointer pointer (&editor);
    ASSERT_EQ (pointer.get(), &editor);

    // The destructor's first step: the object still exists, the flag already says gone.
    editor.alive.markClosing();
    EXPECT_EQ (pointer.get(), nullptr);

    postToEditor (pointer, [] (TestEditor& reached) { ++reached.results; });
    test::runMessageLoopFor (50);
    EXPECT_EQ (editor.results, 0);
}

TEST (EditorCallbackPointerTest, ResultAfterEditorDeletionIsDropped)
{
    const BackgroundTaskOwner owner;
    auto editor = std::make_unique<TestEditor>();
    std::promise<void> posted;
    std::promise<void> editorGone;
    auto gone = editorGone.get_future().share();
    std::atomic<int> applied { 0 };

    ASSERT_TRUE (launchBackgroundTask ([target = TestEditor::CallbackPointer (editor.get()), gone, &posted, &applied]
    {
        gone.wait();
        postToEditor (target, [&applied] (TestEditor& reached)
        {
            ++applied;
            ++reached.results;
        });
        posted.set_value();
    }));

    editor.reset();
    editorGone.set_value();
    ASSERT_EQ (posted.get_future().wait_for (std::chrono::seconds (5)), std::future_status::ready);
    test::runMessageLoopFor (50);
    EXPECT_EQ (applied.load(), 0);
}
} // namespace
} // namespace teqo
