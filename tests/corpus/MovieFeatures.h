#pragma once
// Decides from a movie's own tags whether it needs something the engine does not offer yet
// (ActionScript beyond the simple frame actions, filters, blend modes,
// video, sound), so that the corpus runner can skip it and say why.

#include "engine/swf/Decode.h"

#include <string>

namespace corpus {

// The reasons found, joined with ", "; empty when the movie needs nothing missing.
std::string LaterFeatures(const swf::Movie& movie);

} // namespace corpus
