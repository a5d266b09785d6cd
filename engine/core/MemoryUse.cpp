#include "engine/core/MemoryUse.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace core {

size_t ResidentBytes() {
    // statm: sizes in pages, the resident set second. One small read, cheap enough to ask
    // every few thousand actions.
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
    std::strtoull(text, &end, 10); // total size
    const unsigned long long pages = std::strtoull(end, nullptr, 10);
    return static_cast<size_t>(pages) * static_cast<size_t>(pageSize);
}

} // namespace core
