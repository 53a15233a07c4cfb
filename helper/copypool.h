#pragma once

// Threads that carry out copies beside the helper's own, so that an order
// of many small files copies while the helper's thread resolves and reports
// the next items. The helper's thread
// decides each item's target and sends its report, in order; the pool only
// runs the copies. At most `ahead` copies are unfinished at any time.
//
// Copies are handed over in batches, and each thread takes several of the
// waiting copies at once, so that the threads and the helper's thread meet
// (a lock, a wake) once per batch, not once per copy: with one meeting per
// small file the pool cost more than it gave (docs/decisions.md, "Items
// copied several at once"). Where it would wait for room, or for the end,
// the helper's thread first makes the copies that no thread has taken yet itself, so the pool is never slower
// than the helper's thread alone, however busy the machine. It waits while
// letting its events through, so a cancel is heard as before; a stop makes the copies under
// way stop at their next question (leaving nothing behind, as the engine
// does) and drops the ones not started. Join then waits for the threads to
// end; nothing of the pool runs after it.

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

    // The most copies handed over in one batch.
    static constexpr int BATCH = 16;
    // Every copy of an order ends in one destination folder, whose lock
    // makes the linking of the copies one at a time. Three threads beside
    // the helper's, which copies too where it would wait: with no lookups of
    // names in that folder on the helper's thread (listednames.h), more
    // threads no longer wait on each other for its lock (docs/decisions.md,
    // "The destination listed once"; the figures are in that file's history).
    static constexpr int MOST_WORKERS = 3;

    // `workers` threads (none: the helper's thread makes every copy, in
    // batches as they are handed over).
    CopyPool(int workers, int ahead);
    // Stops what is under way and joins the threads.
    ~CopyPool();
    CopyPool(const CopyPool&) = delete;
    CopyPool& operator=(const CopyPool&) = delete;

    // Threads for this machine: one less than the processors this program
    // may run on, at most MOST_WORKERS. On one processor none: the helper's
    // thread makes every copy itself, as it does where it would wait, and no
    // copy costs a switch between two threads that take turns on it.
    static int WorkersForThisMachine();

    // Takes one copy into the batch being gathered, and hands the batch to
    // the threads once it is full. When `ahead` copies are unfinished
    // (gathered ones included) it first hands the batch over and waits until
    // a batch's worth of them has ended. False, the work dropped, once the
    // pool is stopped.
    bool Submit(Work work, const GoOn& goOn);
    // Hands the gathered batch over and waits until every copy handed over
    // has ended (or, once stopped, until the threads are idle). False when
    // the pool is stopped.
    bool Drain(const GoOn& goOn);
    // Stops the copies under way at their next question and drops the
    // others. From the helper's thread.
    void Stop();
    // Stops, then waits until every thread has ended. From the helper's
    // thread only; safe to call again, and from inside a GoOn.
    void Join();

private:
    void run();
    // Hands the gathered batch to the threads.
    void handOver();
    // Makes one copy that no thread has taken yet on the helper's thread,
    // while more than `wakeAt` copies are unfinished; false when there is
    // none to make.
    bool copyOneHere(int wakeAt, const GoOn& goOn);
    // Waits on the helper's thread until no more than `wakeAt` copies are
    // unfinished (or, once stopped, none is), calling goOn between waits of
    // a millisecond; a false answer stops the pool.
    void waitFor(int wakeAt, const GoOn& goOn);

    std::mutex m_mutex;
    std::condition_variable m_work;     // for the threads
    std::condition_variable m_finished; // for the helper's thread
    std::deque<Work> m_queue;
    std::vector<Work> m_gathered; // the helper's thread's own: not yet handed over
    int m_unfinished = 0;         // handed over and not ended
    int m_idle = 0;               // threads waiting for work
    bool m_waiting = false;       // the helper's thread waits for m_unfinished to fall
    int m_wakeAt = 0;             // ... to this many or fewer
    bool m_closing = false;
    std::atomic<bool> m_stopped{false};
    const int m_ahead;
    const int m_batch;
    const int m_workers;
    std::vector<std::thread> m_threads;
};

} // namespace helper
