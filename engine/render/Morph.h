#pragma once
// A morph shape at one ratio, as the plain shape the path builder reads.

#include "engine/swf/Records.h"

namespace render {

// t runs from 0 (start shape) to 1 (end shape).
swf::DefineShape MorphAt(const swf::DefineMorphShape& morph, double t);

} // namespace render
