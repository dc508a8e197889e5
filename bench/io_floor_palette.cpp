// pixfuse with its colour table left out: every pixel still goes through the
// pixel loop's blocks and a call per pixel in the indexed modes, so this
// build's time is the part of pixfuse's time that the colour table cannot
// change. Put in place before main runs.
#include "color_table.h"

namespace {
// The table counts as full from the first pixel on, so that the RGBA mode
// stops calling, as it does once a real table is full.
int no_map(const RgbaPixel &) {
    palette_count = clut_mode;
    return 0;
}

const ColorLookup NO_LOOKUP = {no_map, map_colors_one_by_one, count_colors_one_by_one};
const bool IN_PLACE = (use_color_lookup(NO_LOOKUP), true);
} // namespace
