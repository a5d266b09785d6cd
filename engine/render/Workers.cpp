/*
 * Runs one job at a time, cut into parts, across a fixed pool of threads and the caller. Run
 * publishes the job under the mutex and raises a generation counter to wake the threads. It then
 * takes parts itself through Drain and waits until every part has finished. Part numbers come from
 * a shared counter, so each part runs exactly once. The destructor sets quit and joins the
 * threads.
 */
#include "engine/render/Workers.h"

#include <algorithm>
#include <cstdint>

namespace render {

Workers::Workers(int threads) {
    // One fewer thread is started because the caller also works; the count is clamped to 1 through
    // 16.
    for (int i = 1; i < std::clamp(threads, 1, 16); ++i)
        threads_.emplace_back([this] { Loop(); });
}

Workers::~Workers() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

int Workers::DefaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores, 1u, 4u));
}

void Workers::Rows(Workers* workers, int count, int width,
                   const std::function<void(int, int)>& rows) {
    constexpr int64_t kParallelPixels = 24000;
    constexpr int kMinBandRows = 8;
    if (count <= 0)
        return;
    if (!workers || workers->Threads() < 2 || count < 2 * kMinBandRows ||
        int64_t(count) * width < kParallelPixels) {
        rows(0, count);
        return;
    }
    // Example: 100 rows of width 300 with four threads make 30000 pixels, so min(12, 8) gives 8
    // bands, band k starting at row 100k/8.
    const int parts = std::min(count / kMinBandRows, 2 * workers->Threads());
    workers->Run(parts, [&](int part) {
        rows(int(int64_t(count) * part / parts), int(int64_t(count) * (part + 1) / parts));
    });
}

void Workers::Run(int parts, const std::function<void(int)>& job) {
    if (parts <= 0)
        return;
    // With no threads or a single part, the job runs inline without locking.
    if (threads_.empty() || parts == 1) {
        for (int i = 0; i < parts; ++i)
            job(i);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        parts_ = parts;
        next_ = 0;
        finished_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    Drain();
    std::unique_lock lock(mutex_);
    // The wait is on finished parts, not taken ones, because parts taken by other threads may
    // still be running. Clearing job_ under the lock sends late wakers back to sleep.
    done_.wait(lock, [&] { return finished_ == parts_; });
    job_ = nullptr;
}

void Workers::Drain() {
    std::unique_lock lock(mutex_);
    while (job_ && next_ < parts_) {
        const int part = next_++;
        const std::function<void(int)>* job = job_;
        // The lock is released while a part runs so other threads can take parts at the same time.
        lock.unlock();
        (*job)(part);
        lock.lock();
        if (++finished_ == parts_)
            done_.notify_all();
    }
}

void Workers::Loop() {
    // A thread works only when the generation differs from the last one it saw, so a spurious
    // wakeup does not rerun a job.
    unsigned long long seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_)
                return;
            seen = generation_;
        }
        Drain();
    }
}

} // namespace render
