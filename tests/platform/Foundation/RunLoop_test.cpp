// The main run loop, dispatch and timers on a manual clock.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Dispatch.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "Foundation/RunLoopEventSource.h"
#include "support/ManualClockFixture.h"

namespace {

int64_t seconds(double s) { return static_cast<int64_t>(s * NSEC_PER_SEC); }

// Every test here drives the loop through the fixture's manual clock, so deadlines are met at
// exact times.
class RunLoopTest : public ManualClockFixture {};

TEST_F(RunLoopTest, MainQueueRunsInOrderOnlyWhenTheLoopTurnsAndWorkQueuedByWorkRunsInTheSamePump)
{
    std::vector<std::string> order;
    dispatch_async(dispatch_get_main_queue(), [&] {
        order.push_back("a");
        // "c" is queued from inside "a", after "b" was already queued, so it lands behind "b" yet
        // must still run within the same pump.
        dispatch_async(dispatch_get_main_queue(), [&] { order.push_back("c"); });
    });
    dispatch_async(dispatch_get_main_queue(), [&] { order.push_back("b"); });
    EXPECT_TRUE(order.empty()) << "main-queue work must wait for the loop, not run inline";
    loop->pump();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RunLoopTest, DispatchAfterFiresWhenTheClockReachesItsTimeAndNotBefore)
{
    std::vector<double> firedAt;
    // Records the loop's time when the block runs, so the check covers when it fired and not only
    // whether it fired.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, seconds(1.0)), dispatch_get_main_queue(), [&] { firedAt.push_back(loop->now()); });
    // Nine steps reach 0.9 s, just short of the deadline.
    for (int i = 0; i < 9; ++i)
        runFor(0.1);
    EXPECT_TRUE(firedAt.empty()) << "fired at " << loop->now();
    runFor(0.1); // ten steps of 0.1 s land exactly on 1.0 s
    ASSERT_EQ(firedAt.size(), 1u);
    EXPECT_DOUBLE_EQ(firedAt[0], 1.0);
    // Five more seconds must not fire a dispatch_after block a second time.
    runFor(5.0);
    EXPECT_EQ(firedAt.size(), 1u);
}

TEST_F(RunLoopTest, OneLongStepFiresTimersInTimeOrderAtTheirOwnTimesWithMainQueueWorkInBetween)
{
    std::vector<std::string> events;
    // Stamps each event with the time in tenths of a second, rounded to nearest: 0.5 s becomes 5
    // and 1.5 s becomes 15.
    auto note = [&](const std::string& what) { events.push_back(what + "@" + std::to_string(static_cast<int>(loop->now() * 10 + 0.5))); };
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, seconds(1.5)), dispatch_get_main_queue(), [&] { note("late"); });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, seconds(0.5)), dispatch_get_main_queue(), [&] {
        note("early");
        dispatch_async(dispatch_get_main_queue(), [&] { note("follow-up"); });
    });
    // Same time: scheduling order decides.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, seconds(0.5)), dispatch_get_main_queue(), [&] { note("early-second"); });
    // A single 2 s step must still stop at 0.5 s and at 1.5 s. The follow-up queued by "early"
    // runs before the second 0.5 s block, so main-queue work is drained between timers due at the
    // same instant.
    runFor(2.0);
    EXPECT_EQ(events, (std::vector<std::string>{"early@5", "follow-up@5", "early-second@5", "late@15"}));
}

TEST_F(RunLoopTest, RepeatingTimerFiresOncePerIntervalUntilInvalidatedFromItsOwnBlock)
{
    int fired = 0;
    // The block invalidates its own timer on the fifth call, which falls at 2.5 s.
    auto timer = NSTimer::scheduledTimerWithTimeInterval_repeats_block(0.5, true, [&](const std::shared_ptr<NSTimer>& t) {
        if (++fired == 5)
            t->invalidate();
    });
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 0.5);
    runFor(0.4);
    EXPECT_EQ(fired, 0);
    runFor(1.6); // 0.5, 1.0, 1.5, 2.0
    EXPECT_EQ(fired, 4);
    EXPECT_TRUE(timer->isValid());
    // The fifth firing at 2.5 s invalidates the timer, and the remaining 7.5 s must add no more
    // calls.
    runFor(10.0);
    EXPECT_EQ(fired, 5);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, OneShotTimerFiresOnceAndBecomesInvalid)
{
    int fired = 0;
    // A one-shot 2 s timer is still valid at 1 s, fires exactly at 2 s and then becomes invalid.
    auto timer = NSTimer::scheduledTimerWithTimeInterval_repeats_block(2.0, false, [&](const std::shared_ptr<NSTimer>&) { ++fired; });
    runFor(1.0);
    EXPECT_TRUE(timer->isValid());
    runFor(1.0);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
    runFor(4.0);
    EXPECT_EQ(fired, 1);
}

TEST_F(RunLoopTest, InvalidatedTimerNeverFiresAndIsReleasedWithWhatItsBlockCaptured)
{
    // captured is shared with the block's copy. After the reset the block holds the only
    // reference, so watch expires exactly when the block is destroyed.
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    std::weak_ptr<NSTimer> weakTimer;
    {
        auto timer = NSTimer::scheduledTimerWithTimeInterval_repeats_block(
            1.0, true, [captured](const std::shared_ptr<NSTimer>&) { ++*captured; });
        weakTimer = timer;
        captured.reset();
        runFor(1.0);
        // lock() is not null here, because the scheduled timer still holds the block.
        EXPECT_EQ(*watch.lock(), 1);
        timer->invalidate();
        timer->invalidate(); // twice is harmless
    }
    // The local handle went out of scope above. Turning the loop on must make it drop its own
    // references to the invalid timer.
    runFor(5.0);
    EXPECT_TRUE(weakTimer.expired()) << "the run loop must let go of an invalidated timer";
    EXPECT_TRUE(watch.expired()) << "the block (and what it captured) must go with it";
}

TEST_F(RunLoopTest, TheRunLoopKeepsAScheduledTimerAliveWithoutOtherOwners)
{
    int fired = 0;
    // The returned handle is discarded, so only the run loop keeps the timer. Three firings in 3 s
    // show that it stays scheduled.
    NSTimer::scheduledTimerWithTimeInterval_repeats_block(1.0, true, [&](const std::shared_ptr<NSTimer>&) { ++fired; });
    runFor(3.0);
    EXPECT_EQ(fired, 3);
}

TEST_F(RunLoopTest, GlobalQueueWorkComesBackToTheMainThread)
{
    std::atomic<bool> ranOffMain{false};
    bool deliveredOnMain = false;
    std::string result;
    // ranOffMain is atomic because it is written on a worker thread. The result travels back by
    // value in computed, so the main block never reads the worker block's locals after that block
    // has returned.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
        ranOffMain = !NSRunLoop::isMainThread();
        std::string computed = "done";
        dispatch_async(dispatch_get_main_queue(), [&, computed] {
            deliveredOnMain = NSRunLoop::isMainThread();
            result = computed;
        });
    });
    // spin_until turns the main loop until the predicate holds. deliveredOnMain and result are
    // only written and read on the main thread.
    ASSERT_TRUE(loop->spin_until([&] { return !result.empty(); }));
    EXPECT_TRUE(ranOffMain);
    EXPECT_TRUE(deliveredOnMain);
    EXPECT_EQ(result, "done");
}

TEST_F(RunLoopTest, SerialQueueRunsOneBlockAtATimeInOrder)
{
    auto queue = dispatch_queue_create("test.serial");
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 50; ++i) {
        // running counts the blocks inside the body. A fetch_add that does not start from 0 means
        // two blocks overlapped.
        dispatch_async(queue, [&, i] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            // order is written without a lock, relying on the queue to run one block at a time. It
            // is read only after dispatch_sync returns.
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    // An empty synchronous block is queued behind all 50, so its return means every earlier block
    // has finished.
    dispatch_sync(queue, [] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(RunLoopTest, DispatchSyncDoesNotDeadlockOnTheQueueItIsAlreadyOn)
{
    bool ran = false;
    // Called from the main thread, the block must run right away instead of waiting for a loop
    // that only this thread could turn.
    dispatch_sync(dispatch_get_main_queue(), [&] { ran = true; });
    EXPECT_TRUE(ran);

    auto queue = dispatch_queue_create("test.nested");
    std::atomic<bool> inner{false};
    // The inner call targets the queue the outer block is already running on; waiting for that
    // queue to drain would never end.
    dispatch_sync(queue, [&] { dispatch_sync(queue, [&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST_F(RunLoopTest, DispatchSyncFromAWorkerToMainWaitsForTheMainLoop)
{
    std::atomic<bool> workerDone{false};
    bool ranOnMain = false;
    // The worker blocks in dispatch_sync until the main loop runs the block. Spinning the loop
    // below is what lets it through.
    std::thread worker([&] {
        dispatch_sync(dispatch_get_main_queue(), [&] { ranOnMain = NSRunLoop::isMainThread(); });
        workerDone = true;
    });
    ASSERT_TRUE(loop->spin_until([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(RunLoopTest, DelayedWorkForAGlobalQueueWaitsForTheManualClock)
{
    std::atomic<bool> ran{false};
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, seconds(2.0)), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [&] { ran = true; });
    // Real waiting does not move the manual clock, so spin_until's short limit must run out while
    // the block is still pending.
    EXPECT_FALSE(loop->spin_until([&] { return ran.load(); }, 0.05)) << "must not run before the clock reaches 2.0 s";
    runFor(2.0);
    EXPECT_TRUE(loop->spin_until([&] { return ran.load(); }));
}

TEST_F(RunLoopTest, RunUntilDateOnAManualClockAdvancesIt)
{
    int fired = 0;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, seconds(0.1)), dispatch_get_main_queue(), [&] { ++fired; });
    // On a manual clock, runUntilDate moves the clock itself to the date and fires the 0.1 s block
    // on the way.
    loop->runUntilDate(1.0);
    EXPECT_EQ(fired, 1);
    EXPECT_DOUBLE_EQ(loop->now(), 1.0);
}

TEST_F(RunLoopTest, AClockSwapKeepsEachPendingTimersRemainingDelay)
{
    int fired = 0;
    // The old clock stands at 10 s, so the deadline is 11 s on it. After the swap the block must
    // fire 1 s into the fresh clock, as the advances below check.
    runFor(10.0);
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, seconds(1.0)), dispatch_get_main_queue(), [&] { ++fired; });
    auto fresh = std::make_shared<ManualClock>();
    loop->setClock(fresh);
    // advance alone fires due work here; no runFor is involved.
    fresh->advance(0.9);
    EXPECT_EQ(fired, 0);
    fresh->advance(0.1);
    EXPECT_EQ(fired, 1);
    // Hands the fresh clock to the fixture's own member, so whatever the fixture does with clock
    // afterwards acts on the clock the loop now reads.
    clock = fresh;
}

TEST_F(RunLoopTest, ABlockThatThrowsDoesNotStopTheLoop)
{
    bool after = false;
    // The throw must be contained to its own block, so the second block still runs in the same
    // pump.
    dispatch_async(dispatch_get_main_queue(), [] { throw std::runtime_error("boom"); });
    dispatch_async(dispatch_get_main_queue(), [&] { after = true; });
    loop->pump();
    EXPECT_TRUE(after);
}

// Observers of the end of each turn: what the UI's layout pass stands on.
class EndOfTurnObserverTest : public RunLoopTest {
protected:
    // Removes every observer this test added before the base tear-down. The observers capture the
    // test's locals by reference and must not be called after the test returns.
    void TearDown() override
    {
        for (auto id : m_observers)
            loop->removeEndOfTurnObserver(id);
        RunLoopTest::TearDown();
    }
    // Keeps the id that addEndOfTurnObserver returns, so TearDown can remove the observer.
    void observe(std::function<void()> observer) { m_observers.push_back(loop->addEndOfTurnObserver(std::move(observer))); }

private:
    // Ids of the observers added through observe(), in the order they were added.
    std::vector<uint64_t> m_observers;
};

TEST_F(EndOfTurnObserverTest, EachTurnEndsWithTheObserverAndWorkQueuedInATurnRunsAfterIt)
{
    std::vector<std::string> order;
    observe([&] { order.push_back("end"); });
    dispatch_async(dispatch_get_main_queue(), [&] {
        order.push_back("a");
        dispatch_async(dispatch_get_main_queue(), [&] { order.push_back("b"); });
    });
    loop->pump();
    // The test's own turn ends before "a" runs; "a"'s turn ends before "b" (queued in it) runs;
    // the pump's last turn ends too.
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(order, (std::vector<std::string>{"end", "a", "end", "b", "end", "end"}));
}

TEST_F(EndOfTurnObserverTest, APumpWithNothingQueuedStillEndsTheCallersTurn)
{
    int ends = 0;
    observe([&] { ++ends; });
    loop->pump();
    // The exact count is left open; at least the caller's own turn must end.
    EXPECT_GE(ends, 1);
}

TEST_F(EndOfTurnObserverTest, WorkTheObserverQueuesRunsInTheSamePump)
{
    bool queued = false;
    bool ran = false;
    observe([&] {
        // queued stops the observer from queuing again at every end of turn, which would keep the
        // pump going.
        if (!queued) {
            queued = true;
            dispatch_async(dispatch_get_main_queue(), [&] { ran = true; });
        }
    });
    loop->pump();
    // The block queued by the observer at the pump's end still runs before pump returns.
    EXPECT_TRUE(ran);
}

TEST_F(EndOfTurnObserverTest, TimersFiredWhileTheClockStepsEachEndTheirTurn)
{
    std::vector<std::string> order;
    // Stamps each end of turn with the loop time in tenths of a second.
    observe([&] { order.push_back("end@" + std::to_string(static_cast<int>(loop->now() * 10 + 0.5))); });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, seconds(0.5)), dispatch_get_main_queue(), [&] { order.push_back("timer"); });
    runFor(1.0);
    ASSERT_GE(order.size(), 2u);
    auto timer = std::find(order.begin(), order.end(), "timer");
    ASSERT_NE(timer, order.end());
    ASSERT_NE(timer + 1, order.end());
    EXPECT_EQ(*(timer + 1), "end@5") << "the timer's turn ends at the timer's own time";
    // The step's final turn ends at 1.0 s.
    EXPECT_EQ(order.back(), "end@10");
}

TEST_F(EndOfTurnObserverTest, AnObserverThatTurnsTheLoopIsNotCalledAgainFromInside)
{
    int depth = 0;
    int deepest = 0;
    int calls = 0;
    // Only on the first call does the observer queue work and pump the loop from inside itself.
    // deepest staying 1 shows that turns ending inside that nested pump do not call it again while
    // it is running.
    observe([&] {
        ++calls;
        ++depth;
        deepest = std::max(deepest, depth);
        if (calls == 1) {
            dispatch_async(dispatch_get_main_queue(), [] {});
            loop->pump();
        }
        --depth;
    });
    loop->pump();
    EXPECT_EQ(deepest, 1);
}

TEST_F(EndOfTurnObserverTest, ARemovedObserverIsNotCalledAndAThrowingOneDoesNotStopTheOthers)
{
    int removedCalls = 0;
    int laterCalls = 0;
    // Added directly, not through observe(), so TearDown does not try to remove it a third time.
    auto removed = loop->addEndOfTurnObserver([&] { ++removedCalls; });
    observe([] { throw std::runtime_error("boom"); });
    observe([&] { ++laterCalls; });
    loop->removeEndOfTurnObserver(removed);
    loop->removeEndOfTurnObserver(removed); // twice is harmless
    loop->pump();
    EXPECT_EQ(removedCalls, 0);
    // The middle observer throws, and laterCalls shows the one after it still runs.
    EXPECT_GE(laterCalls, 1);
}

TEST(RunLoopRealClock, RealClockTimerFiresWhileSpinning)
{
    // The real program's path: the monotonic clock and waiting for the next timer.
    auto loop = NSRunLoop::mainRunLoop();
    bool fired = false;
    auto timer = NSTimer::scheduledTimerWithTimeInterval_repeats_block(0.01, false, [&](const std::shared_ptr<NSTimer>&) { fired = true; });
    // Real clock: waits up to 10 s for a 10 ms one-shot timer.
    EXPECT_TRUE(loop->spin_until([&] { return fired; }, 10.0));
}

TEST(RunLoopRealClock, RunReturnsOnceStoppedFromAnotherThread)
{
    auto loop = NSRunLoop::mainRunLoop();
    bool ranBeforeStop = false;
    dispatch_async(dispatch_get_main_queue(), [&] { ranBeforeStop = true; });
    // A stop while the loop is not running must not make the following run() return at once.
    loop->stop(); // not running: no lasting effect
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [loop] {
        dispatch_sync(dispatch_get_main_queue(), [] {}); // returns once run() is turning the loop
        // Stopping from the worker thread ends run() on the main thread.
        loop->stop();
    });
    loop->run();
    // The block queued before run() is run during it.
    EXPECT_TRUE(ranBeforeStop);
}

// Stands for a toolkit's loop: it records what the run loop asks of it, and its wait ends only
// through wake(), so a block queued without waking it would leave the loop asleep.
class RecordingEventSource : public RunLoopEventSource {
public:
    // Counts the run loop's requests to handle events that are ready.
    void dispatchReady() override { ++dispatches; }
    // Blocks until wake() sets m_woken. The predicate form returns at once if a wake came before
    // the wait began, and clearing the flag afterwards makes each wake end only one wait.
    void waitAndDispatch(double) override
    {
        std::unique_lock lock(m_mutex);
        ++waits;
        // Bounded only so that a missing wake fails the test instead of hanging it.
        if (!m_wake.wait_for(lock, std::chrono::seconds(30), [&] { return m_woken; }))
            ++waitsNotWoken;
        m_woken = false;
    }
    // Sets the flag under the mutex before notifying, so a waiter checking the predicate cannot
    // miss it.
    void wake() override
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
        m_wake.notify_all();
    }

    std::atomic<int> dispatches = 0;
    std::atomic<int> waits = 0;
    // Waits that ended at the 30 s limit instead of through wake().
    std::atomic<int> waitsNotWoken = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
};

TEST(RunLoopRealClock, AnEventSourceIsDispatchedOnEveryPumpAndWokenByWorkFromOtherThreads)
{
    auto loop = NSRunLoop::mainRunLoop();
    auto source = std::make_shared<RecordingEventSource>();
    // The loop now sleeps and dispatches through the recording source instead of its own wait.
    loop->setEventSource(source);
    loop->pump();
    // One pump must dispatch the source at least once.
    EXPECT_GT(source->dispatches.load(), 0);

    bool ran = false;
    // The main-queue block is queued while the main thread may be asleep in waitAndDispatch, and
    // only wake() can end that wait.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [loop, &ran] {
        dispatch_sync(dispatch_get_main_queue(), [&ran] { ran = true; }); // queued while the loop may sleep in the source
        loop->stop();
    });
    loop->run();
    // Detaches the source, so the loop stops using it once the test is over.
    loop->setEventSource(nullptr);
    EXPECT_TRUE(ran);
    // Every wait ended through wake() and none at the time limit.
    EXPECT_EQ(source->waitsNotWoken.load(), 0);
}

} // namespace
