#pragma once
// The engine's memory budget: once the process has grown by more than the budget since the
// movie started, the movie's scripts are stopped as a runaway script is.

#include <cstddef>

namespace core {

// The resident memory of the process in bytes; 0 where it cannot be read.
size_t ResidentBytes();

// Generous: no movie of the era needs a tenth of it, and a runaway script reaches it within
// seconds.
constexpr size_t kMovieMemoryBudget = size_t(1) << 30;

// What a movie may add to the process; kMovieMemoryBudget unless a test sets another.
void SetMemoryBudget(size_t bytes);
size_t MemoryBudget();
// A movie starts: the process's present size is where its budget is counted from.
void StartMemoryBudget();
// True when the process has grown past the budget. Asks the system at most once a
// millisecond (a system call); in between it answers as it last did.
bool MemoryBudgetExceeded();

} // namespace core
