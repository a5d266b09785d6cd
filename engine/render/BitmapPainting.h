#pragma once
// The renderer's side of BitmapData.draw and BitmapData.applyFilter: the script layer calls
// these through core::avm1::Painter(), which InstallBitmapPainter fills in.

namespace render {

void InstallBitmapPainter();

} // namespace render
