#pragma once
// Decides from a movie's own tags whether it runs ActionScript 3 (the AVM2 machine), which the
// engine does not play, so that the corpus runner can count such tests apart and say why.

#include "engine/swf/Decode.h"

namespace corpus {

// DoABC tags, or the ActionScript 3 flag of FileAttributes in a movie of SWF 9 or later.
bool NeedsActionScript3(const swf::Movie& movie);

} // namespace corpus
