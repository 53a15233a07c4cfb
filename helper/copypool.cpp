#include "helper/copypool.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include <sched.h>

namespace helper {

namespace {

constexpr std::chrono::milliseconds WAIT_STEP{1};
// The most copies a thread takes at once.
constexpr std::size_t MOST_TAKEN = 4;

} // namespace

CopyPool::CopyPool(int workers, int ahead)
    : m_ahead(std::max(ahead, 1))
    // Half the copies that may be unfinished: the threads have the other
    // half to work on while a batch is gathered.
    , m_batch(std::clamp(m_ahead / 2, 1, BATCH))
    , m_workers(std::max(workers, 0))
{
    for (int i = 0; i < m_workers; ++i)
        m_threads.emplace_back([this] { run(); });
}

CopyPool::~CopyPool()
{
    Join();
}

int CopyPool::WorkersForThisMachine()
{
    // The processors this program may run on (a program pinned to one, as
    // `taskset -c` does, gets one thread), else all there are.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? CPU_COUNT(&allowed)
                               : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 0, MOST_WORKERS);
}

bool CopyPool::Submit(Work work, const GoOn& goOn)
{
    if (m_stopped)
        return false;
    int unfinished = 0;
    {
        const std::lock_guard lock(m_mutex);
        unfinished = m_unfinished;
    }
    if (unfinished + static_cast<int>(m_gathered.size()) >= m_ahead) {
        handOver();
        // Room for a whole batch, so that the next wait comes a batch later.
        // The copies that no thread has taken yet this thread makes itself,
        // rather than wait for threads that a busy machine may not run.
        while (copyOneHere(m_ahead - m_batch, goOn)) {}
        waitFor(m_ahead - m_batch, goOn);
    }
    if (m_stopped) {
        m_gathered.clear();
        return false;
    }
    m_gathered.push_back(std::move(work));
    if (static_cast<int>(m_gathered.size()) >= m_batch)
        handOver();
    return !m_stopped;
}

bool CopyPool::Drain(const GoOn& goOn)
{
    handOver();
    while (copyOneHere(0, goOn)) {}
    waitFor(0, goOn);
    return !m_stopped;
}

void CopyPool::Stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_unfinished -= static_cast<int>(m_queue.size());
        m_queue.clear();
    }
    m_gathered.clear();
    m_finished.notify_all();
}

void CopyPool::Join()
{
    Stop();
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
    m_threads.clear();
}

void CopyPool::handOver()
{
    if (m_gathered.empty())
        return;
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_stopped) {
            m_unfinished += static_cast<int>(m_gathered.size());
            std::move(m_gathered.begin(), m_gathered.end(), std::back_inserter(m_queue));
            wake = m_idle > 0;
        }
    }
    m_gathered.clear();
    if (wake)
        m_work.notify_all();
}

bool CopyPool::copyOneHere(int wakeAt, const GoOn& goOn)
{
    Work work;
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped || m_queue.empty() || m_unfinished <= wakeAt)
            return false;
        work = std::move(m_queue.front());
        m_queue.pop_front();
    }
    // As a copy on the helper's thread asks: its events let through, a
    // cancel heard.
    const rt::engine::KeepGoing keepGoing = [this, &goOn] {
        if (m_stopped)
            return false;
        if (!goOn()) {
            Stop();
            return false;
        }
        return true;
    };
    work(keepGoing);
    {
        const std::lock_guard lock(m_mutex);
        --m_unfinished;
    }
    return true;
}

void CopyPool::waitFor(int wakeAt, const GoOn& goOn)
{
    std::unique_lock lock(m_mutex);
    const auto done = [&] { return m_unfinished <= wakeAt || (m_stopped && m_unfinished == 0); };
    while (!done()) {
        lock.unlock();
        const bool goingOn = goOn();
        if (!goingOn)
            Stop();
        lock.lock();
        m_waiting = true;
        m_wakeAt = wakeAt;
        m_finished.wait_for(lock, WAIT_STEP, done);
        m_waiting = false;
    }
}

void CopyPool::run()
{
    const rt::engine::KeepGoing keepGoing = [this] { return !m_stopped; };
    std::vector<Work> taken;
    for (;;) {
        taken.clear();
        {
            std::unique_lock lock(m_mutex);
            if (m_queue.empty() && !m_closing) {
                ++m_idle;
                m_work.wait(lock, [this] { return m_closing || !m_queue.empty(); });
                --m_idle;
            }
            if (m_queue.empty())
                return;
            // A share of what waits, so that every thread gets some and each
            // comes back to the lock once per share, not once per copy.
            const std::size_t share =
                std::clamp<std::size_t>(m_queue.size() / static_cast<std::size_t>(m_workers + 1), 1, MOST_TAKEN);
            for (std::size_t i = 0; i < share; ++i) {
                taken.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        for (Work& work : taken) {
            // Once stopped, the copies not started are dropped.
            if (m_stopped)
                break;
            // A copy tells its own failure; an exception must not end the
            // program from here.
            try {
                work(keepGoing);
            } catch (...) {
            }
        }
        bool wake = false;
        {
            const std::lock_guard lock(m_mutex);
            m_unfinished -= static_cast<int>(taken.size());
            wake = m_waiting && (m_unfinished <= m_wakeAt || (m_stopped && m_unfinished == 0));
        }
        if (wake)
            m_finished.notify_one();
    }
}

} // namespace helper
