#pragma once
// The one place where the engine notes what it met but cannot do yet (actions, tags, clip
// events...). Each distinct thing is listed once with how often it occurred, so that tools
// can print the list instead of spamming a log every frame.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct UnsupportedEntry {
    std::string what;
    uint64_t count = 0;
};

void ReportUnsupported(std::string_view what);
// Everything reported since the start (or the last clear), in the order first seen.
std::vector<UnsupportedEntry> UnsupportedList();
void ClearUnsupported();

} // namespace core
