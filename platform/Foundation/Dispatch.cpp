/*
 * Runs blocks on dispatch queues by two routes. The main queue hands blocks to the main run loop,
 * while global, concurrent and serial queues post jobs to one shared worker pool. A serial queue
 * keeps its own list and has at most one drain job in the pool at a time, so its blocks run one
 * after another in order. runBlock marks the running queue in a thread-local, which lets isCurrent
 * and dispatch_sync see that the caller is already inside that queue. Delayed blocks wait on a
 * main run loop timer and are then passed to their queue.
 */
#include "Foundation/Dispatch.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

#include "Foundation/NSRunLoop.h"

namespace {

// The queue whose block this thread is running through runBlock, or nullptr; main queue blocks
// never set it.
thread_local const DispatchQueue* t_currentQueue = nullptr;

void runBlock(const DispatchQueue* queue, const dispatch_block_t& block)
{
    // Saved and restored rather than cleared, so a nested run leaves the outer queue marked when
    // it returns.
    const DispatchQueue* outer = t_currentQueue;
    t_currentQueue = queue;
    // Every exception is caught and logged, so a throwing block cannot end a worker thread or stop
    // a serial queue's drain partway.
    try {
        block();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dispatch: uncaught exception in a block on %s: %s\n", queue->label().c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "dispatch: uncaught exception in a block on %s\n", queue->label().c_str());
    }
    t_currentQueue = outer;
}

// The worker threads behind every queue but the main one. A new thread starts whenever work
// arrives and none is idle, so a block that waits on another queue (dispatch_sync) never
// starves the pool. Idle threads stay for the life of the process.
class WorkerPool {
public:
    static WorkerPool& shared()
    {
        static WorkerPool* pool = new WorkerPool; // never destroyed: workers may outlive main()
        return *pool;
    }

    void post(std::function<void()> job)
    {
        bool spawn = false;
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            // m_idle counts threads waiting in work(); a thread stays counted until it wakes and
            // takes a job.
            if (m_idle == 0) {
                spawn = true;
                ++m_threads;
            }
        }
        if (spawn)
            std::thread([this] { work(); }).detach();
        else
            m_wake.notify_one();
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            // The predicate covers spurious wakeups and jobs posted before this thread began
            // waiting.
            m_wake.wait(lock, [this] { return !m_jobs.empty(); });
            --m_idle;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // The job runs unlocked so it can post more jobs without deadlocking on m_mutex.
            lock.unlock();
            job();
            // The job and its captures, such as a serial queue's shared_ptr, are destroyed before
            // relocking, so their destructors run without m_mutex held.
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    size_t m_idle = 0;
    size_t m_threads = 0;
};

class MainQueue final : public DispatchQueue {
public:
    MainQueue() : DispatchQueue(Kind::Main, "main") {}
    // Blocks go straight to the run loop without runBlock, which is why isCurrent asks the run
    // loop for the main thread instead of reading t_currentQueue.
    void async(dispatch_block_t block) override { NSRunLoop::mainRunLoop()->performBlock(std::move(block)); }
    bool isCurrent() const override { return NSRunLoop::isMainThread(); }
};

class ConcurrentQueue final : public DispatchQueue {
public:
    ConcurrentQueue(Kind kind, std::string label) : DispatchQueue(kind, std::move(label)) {}
    void async(dispatch_block_t block) override
    {
        WorkerPool::shared().post([this, block = std::move(block)] { runBlock(this, block); });
    }
    bool isCurrent() const override { return t_currentQueue == this; }
};

class SerialQueue final : public DispatchQueue, public std::enable_shared_from_this<SerialQueue> {
public:
    explicit SerialQueue(std::string label) : DispatchQueue(Kind::Serial, std::move(label)) {}

    void async(dispatch_block_t block) override
    {
        bool start = false;
        {
            std::lock_guard lock(m_mutex);
            m_blocks.push_back(std::move(block));
            // Only the async that finds no drain running posts one; later blocks join the list
            // that drain is already working through.
            if (!m_draining) {
                m_draining = true;
                start = true;
            }
        }
        // The drain holds the queue alive until its last block has run.
        if (start)
            WorkerPool::shared().post([self = shared_from_this()] { self->drain(); });
    }

    bool isCurrent() const override { return t_currentQueue == this; }

private:
    void drain()
    {
        for (;;) {
            dispatch_block_t block;
            {
                std::lock_guard lock(m_mutex);
                // m_draining is cleared under the same lock as the empty check, so an async
                // arriving just after sees false and starts a new drain, and no block is left
                // unrun.
                if (m_blocks.empty()) {
                    m_draining = false;
                    return;
                }
                block = std::move(m_blocks.front());
                m_blocks.pop_front();
            }
            // Run outside the lock so the block can call async on its own queue.
            runBlock(this, block);
        }
    }

    std::mutex m_mutex;
    std::deque<dispatch_block_t> m_blocks;
    bool m_draining = false;
};

} // namespace

dispatch_queue_t dispatch_get_main_queue()
{
    // Never destroyed, as the global queues: workers may outlive main().
    static const auto* queue = new dispatch_queue_t(std::make_shared<MainQueue>());
    return *queue;
}

// The second argument is ignored. Any priority not listed below gets the default queue.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long)
{
    // One queue per priority band; all of them share the worker pool. Never destroyed: a
    // worker may still dispatch after the end of main.
    const auto queue = [](const char* label) {
        return new dispatch_queue_t(std::make_shared<ConcurrentQueue>(DispatchQueue::Kind::Global, label));
    };
    static const auto* high = queue("global.high");
    static const auto* normal = queue("global.default");
    static const auto* low = queue("global.low");
    static const auto* background = queue("global.background");
    switch (priority) {
    case DISPATCH_QUEUE_PRIORITY_HIGH:
    case QOS_CLASS_USER_INTERACTIVE:
    case QOS_CLASS_USER_INITIATED:
        return *high;
    case DISPATCH_QUEUE_PRIORITY_LOW:
    case QOS_CLASS_UTILITY:
        return *low;
    case DISPATCH_QUEUE_PRIORITY_BACKGROUND:
    case QOS_CLASS_BACKGROUND:
        return *background;
    default:
        return *normal;
    }
}

dispatch_queue_t dispatch_queue_create(const char* label)
{
    return dispatch_queue_create(label, DISPATCH_QUEUE_SERIAL);
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr)
{
    std::string name = label ? label : "";
    // Any attribute other than DISPATCH_QUEUE_CONCURRENT gives a serial queue.
    if (attr == DISPATCH_QUEUE_CONCURRENT)
        return std::make_shared<ConcurrentQueue>(DispatchQueue::Kind::Concurrent, std::move(name));
    return std::make_shared<SerialQueue>(std::move(name));
}

const char* dispatch_queue_get_label(const dispatch_queue_t& queue)
{
    // The pointer stays valid only while the queue object lives.
    return queue ? queue->label().c_str() : "";
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block)
{
    if (!queue || !block)
        return;
    queue->async(std::move(block));
}

void dispatch_sync(const dispatch_queue_t& queue, dispatch_block_t block)
{
    if (!queue || !block)
        return;
    // On the current queue the block runs inline: queuing it and waiting would deadlock a serial
    // queue, whose drain is stuck in the caller.
    if (queue->isCurrent()) {
        block();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing by reference holds because this call waits below until the block is done.
    // Exceptions are swallowed so set_value always runs and the wait cannot hang.
    queue->async([&block, &done] {
        try {
            block();
        } catch (...) {
        }
        done.set_value();
    });
    finished.wait();
}

dispatch_time_t dispatch_time(dispatch_time_t base, int64_t deltaNs)
{
    if (base == DISPATCH_TIME_FOREVER)
        return DISPATCH_TIME_FOREVER;
    // DISPATCH_TIME_NOW becomes the run loop's clock in rounded nanoseconds, so a now() of 2.5 s
    // gives 2,500,000,000 plus deltaNs.
    int64_t start = base == DISPATCH_TIME_NOW ? static_cast<int64_t>(NSRunLoop::mainRunLoop()->now() * 1e9 + 0.5)
                                              : static_cast<int64_t>(base);
    int64_t when = start + deltaNs;
    // 0 means "now" to every reader; the earliest real time is 1 ns.
    return when < 1 ? 1 : static_cast<dispatch_time_t>(when);
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block)
{
    if (!queue || !block || when == DISPATCH_TIME_FOREVER)
        return;
    auto loop = NSRunLoop::mainRunLoop();
    // Nanoseconds back to run loop seconds: 3,000,000,000 fires at 3.0.
    double fireAt = when == DISPATCH_TIME_NOW ? loop->now() : static_cast<double>(when) / 1e9;
    if (queue->kind() == DispatchQueue::Kind::Main) {
        loop->scheduleAt(fireAt, std::move(block));
        return;
    }
    // The timer fires on the main run loop and forwards the block to the queue; the captured
    // shared_ptr keeps the queue alive until then.
    loop->scheduleAt(fireAt, [queue, block = std::move(block)]() mutable { queue->async(std::move(block)); });
}
