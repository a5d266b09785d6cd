#include "engine/core/Unsupported.h"

#include <mutex>
#include <unordered_map>

namespace core {

namespace {

// The program has one list; the mutex keeps a second engine thread (a future loader) safe.
struct Registry {
    std::mutex mutex;
    std::vector<UnsupportedEntry> entries;
    std::unordered_map<std::string, size_t> index;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

void ReportUnsupported(std::string_view what) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto [it, inserted] = r.index.try_emplace(std::string(what), r.entries.size());
    if (inserted)
        r.entries.push_back({it->first, 0});
    ++r.entries[it->second].count;
}

std::vector<UnsupportedEntry> UnsupportedList() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.entries;
}

void ClearUnsupported() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.entries.clear();
    r.index.clear();
}

} // namespace core
