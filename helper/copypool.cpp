#include "helper/copypool.h"

#include <algorithm>
#include <chrono>

namespace helper {

namespace {

constexpr int MOST_WORKERS = 4;
constexpr std::chrono::milliseconds WAIT_STEP{1};

} // namespace

CopyPool::CopyPool(int workers, int ahead)
    : m_ahead(std::max(ahead, 1))
{
    for (int i = 0; i < std::max(workers, 1); ++i)
        m_threads.emplace_back([this] { run(); });
}

CopyPool::~CopyPool()
{
    Stop();
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

int CopyPool::WorkersForThisMachine()
{
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 1, MOST_WORKERS);
}

bool CopyPool::Submit(Work work, const GoOn& goOn)
{
    waitFor([this] { return m_unfinished < m_ahead; }, goOn);
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped)
            return false;
        m_queue.push_back(std::move(work));
        ++m_unfinished;
    }
    m_work.notify_one();
    return true;
}

bool CopyPool::Drain(const GoOn& goOn)
{
    waitFor([this] { return m_unfinished == 0; }, goOn);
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
    m_finished.notify_all();
}

void CopyPool::waitFor(const std::function<bool()>& done, const GoOn& goOn)
{
    std::unique_lock lock(m_mutex);
    while (!done() && !(m_stopped && m_unfinished == 0)) {
        lock.unlock();
        const bool goingOn = goOn();
        if (!goingOn)
            Stop();
        lock.lock();
        m_finished.wait_for(lock, WAIT_STEP, [&] { return done() || (m_stopped && m_unfinished == 0); });
    }
}

void CopyPool::run()
{
    const rt::engine::KeepGoing keepGoing = [this] { return !m_stopped; };
    for (;;) {
        Work work;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A copy that fails is dropped, as its result is (the helper reports
        // no failures); an exception must not end the program from here.
        try {
            work(keepGoing);
        } catch (...) {
        }
        {
            const std::lock_guard lock(m_mutex);
            --m_unfinished;
        }
        m_finished.notify_all();
    }
}

} // namespace helper
