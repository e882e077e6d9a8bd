// A thin outline around the cells of the overview picture that the active Core
// View window shows (the visualizer's viewer range), drawn over the picture
// after the visualizer has rendered it.
#pragma once

#include "visual/pixel_map.h"

namespace halvorn {

class TSimulatorCoreVisualizer;

// Orange: unlike every fixed warrior colour and the red of instruction pointers.
constexpr TPixel CoreRangeOutlineColor{0, 160, 255, 0};

// Draws the outline into the visualizer's pixel map, in the spacing around the
// selected cells: a side of a selected cell is drawn where its grid neighbour is
// not selected. Nothing when an end of the range lies outside the core. Clips
// to the map; allocates nothing. Call it under the same lock as Draw.
void DrawCoreRangeOutline(TSimulatorCoreVisualizer& ParaVisualizer, TPixel ParaColor = CoreRangeOutlineColor);

}  // namespace halvorn
