#pragma once
// How much memory the process holds, for the engine's memory budget: a movie's scripts stop
// once the process has grown by more than the budget since the movie started.

#include <cstddef>

namespace core {

// The resident memory of the process in bytes; 0 where it cannot be read.
size_t ResidentBytes();

// What a movie may add to the process's memory before its scripts are stopped. Generous:
// no movie of the era needs a tenth of it, and a runaway script reaches it within seconds.
constexpr size_t kMovieMemoryBudget = size_t(1) << 30;

} // namespace core
