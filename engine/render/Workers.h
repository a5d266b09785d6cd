#pragma once
// A small pool of drawing threads. A job is cut into parts (bands of rows) that the threads,
// the caller among them, take one by one; Run returns when every part is done. Parts must
// not depend on each other, so that the picture is the same whichever thread draws a part.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace render {

class Workers {
public:
    // threads: how many draw at once, the caller included; 1 runs everything in the caller.
    explicit Workers(int threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int Threads() const { return int(threads_.size()) + 1; }
    void Run(int parts, const std::function<void(int part)>& job);

    // Runs rows(from, to) over the rows 0..count-1 in bands, on the threads when there are
    // enough pixels (count times width) to pay for waking them. workers may be null.
    static void Rows(Workers* workers, int count, int width,
                     const std::function<void(int from, int to)>& rows);

    // The threads worth starting on this machine: one per core, at most four.
    static int DefaultThreads();

private:
    void Loop();
    // Takes parts of the current job until none are left.
    void Drain();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int parts_ = 0, next_ = 0, finished_ = 0;
    unsigned long long generation_ = 0;
    bool quit_ = false;
};

} // namespace render
