#pragma once
// Which SWF versions see a property. Flash Player installs every built-in in every movie and
// hides the later ones with the version bits of ASSetPropFlags; a movie may clear those bits
// to reach them. The rules are tables: the bits and the versions they stand for, and the
// built-ins that carry them.

#include <cstdint>
#include <span>

namespace core::avm1 {

class Runtime;

// One version bit of ASSetPropFlags and the SWF versions it hides a property from.
struct VersionBit {
    uint16_t bit;
    int hiddenFrom; // first SWF version it hides from
    int hiddenTo;   // last one
};
std::span<const VersionBit> VersionBits();

// Whether a movie of `version` sees a property with these flags.
bool VisibleIn(uint16_t flags, int version);
// The bit that shows a property from SWF `version` on (0 for SWF 5 and older).
uint16_t VersionFlag(int version);

// A built-in property seen from a SWF version on: `owner` is a path from _global
// ("MovieClip.prototype", "flash.geom"); "" is _global itself.
struct BuiltinVersion {
    const char* owner;
    const char* name;
    int version;
};
std::span<const BuiltinVersion> BuiltinVersions();
// Sets the version bits of the installed built-ins from the table.
void ApplyBuiltinVersions(Runtime& rt);

} // namespace core::avm1
