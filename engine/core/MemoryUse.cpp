/*
 * Measures the process's resident memory and compares its growth since the movie started against
 * the budget. StartMemoryBudget records the starting size; MemoryBudgetExceeded reads the size
 * again at most once a millisecond and keeps its last answer in between. SetMemoryBudget and
 * StartMemoryBudget both clear that answer, so the next question reads the system again.
 */
#include "engine/core/MemoryUse.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace core {

namespace {

// Movies are driven from one thread; the budget is the process's, like the memory.
size_t budget = kMovieMemoryBudget;
size_t residentAtStart = 0;
bool exceeded = false;
// Left at the clock's epoch, the interval since is far above a millisecond, so the next question
// always reads the system.
std::chrono::steady_clock::time_point lastAsked;

} // namespace

size_t ResidentBytes() {
    // statm: sizes in pages, the resident set second.
    static const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    static const long pageSize = sysconf(_SC_PAGESIZE);
    if (fd < 0 || pageSize <= 0)
        return 0;
    char text[128];
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = 0;
    char* end = nullptr;
    // Parses and discards the first field; `end` then points just past it, where the resident page
    // count begins.
    std::strtoull(text, &end, 10); // total size
    const unsigned long long pages = std::strtoull(end, nullptr, 10);
    return static_cast<size_t>(pages) * static_cast<size_t>(pageSize);
}

void SetMemoryBudget(size_t bytes) {
    budget = bytes;
    exceeded = false;
    lastAsked = {};
}

size_t MemoryBudget() {
    return budget;
}

void StartMemoryBudget() {
    residentAtStart = ResidentBytes();
    exceeded = false;
    lastAsked = {};
}

bool MemoryBudgetExceeded() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastAsked < std::chrono::milliseconds(1))
        return exceeded;
    lastAsked = now;
    exceeded = ResidentBytes() > residentAtStart + budget;
    return exceeded;
}

} // namespace core
