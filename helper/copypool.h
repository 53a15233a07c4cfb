#pragma once

// A few threads that carry out copies beside the helper's own, so that an
// order of many small files copies several at once. The helper's thread
// decides each item's target and sends its report, in order; the pool only
// runs the copies. At most `ahead` copies are unfinished at any time. The
// helper's thread waits for room, and for the end, while letting its events
// through, so a cancel is heard as before; a stop makes the copies under way
// stop at their next question (leaving nothing behind, as the engine does)
// and drops the ones not started.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "rt/files/copyengine.h"

namespace helper {

class CopyPool {
public:
    // One copy, asked between its pieces whether to go on.
    using Work = std::function<void(const rt::engine::KeepGoing& keepGoing)>;
    // Called on the helper's thread while it waits (about every millisecond);
    // answering false stops the pool.
    using GoOn = std::function<bool()>;

    CopyPool(int workers, int ahead);
    // Stops what is under way and joins the threads.
    ~CopyPool();
    CopyPool(const CopyPool&) = delete;
    CopyPool& operator=(const CopyPool&) = delete;

    // Threads for this machine: one less than its processors, 1 to 4.
    static int WorkersForThisMachine();

    // Hands over one copy, first waiting while `ahead` copies are
    // unfinished. False, the work dropped, once the pool is stopped.
    bool Submit(Work work, const GoOn& goOn);
    // Waits until every copy handed over has ended (or, once stopped, until
    // the threads are idle). False when the pool is stopped.
    bool Drain(const GoOn& goOn);
    void Stop();

private:
    void run();
    // Waits on the helper's thread until `done` holds, calling goOn between
    // waits of a millisecond; a false answer stops the pool.
    void waitFor(const std::function<bool()>& done, const GoOn& goOn);

    std::mutex m_mutex;
    std::condition_variable m_work;     // for the threads
    std::condition_variable m_finished; // for the helper's thread
    std::deque<Work> m_queue;
    int m_unfinished = 0;
    bool m_closing = false;
    std::atomic<bool> m_stopped{false};
    const int m_ahead;
    std::vector<std::thread> m_threads;
};

} // namespace helper
